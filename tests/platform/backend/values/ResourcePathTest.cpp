// Document and collection paths as callers and the admin tool type them.
#include <gtest/gtest.h>

#include "platform/backend/Documents.h"

namespace quarvel {
namespace {

TEST(ResourcePath, SegmentsAreNamesNeverEmptyOrFolderSteps) {
  const struct {
    const char* text;
    bool valid;
  } kCases[] = {
      {"user_sheets/ana@clinicavitta.example", true},
      {"a/b/c/", true},
      {"user_sheets/a.b", true},
      {"", false},
      {"a//b", false},
      {"user_sheets/.", false},
      {"user_sheets/..", false},
      {"../user_sheets/x", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ResourcePath::Parse(c.text).Ok(), c.valid);
  }
}

}  // namespace
}  // namespace quarvel
