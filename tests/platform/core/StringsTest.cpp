// The shared ASCII text helpers: only ASCII letters and blanks are touched, UTF-8 passes through.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Strings.h"

namespace quarvel {
namespace {

TEST(Strings, AsciiLowerTouchesOnlyAsciiLetters) {
  EXPECT_EQ(AsciiLower("Ana.SOUZA@Clínica.Example"), "ana.souza@clínica.example");
  EXPECT_EQ(AsciiLower("ÉÇÃ @[`{Z]"), "ÉÇÃ @[`{z]");  // the neighbours of A-Z stay
  EXPECT_EQ(AsciiLower(std::string("A\0B", 3)), std::string("a\0b", 3));
  EXPECT_EQ(AsciiLower(""), "");
}

TEST(Strings, TrimDropsAsciiBlanksAtTheEndsOnly) {
  const struct {
    const char* text;
    const char* trimmed;
  } kCases[] = {
      {"  120\r\n", "120"},
      {"\t a b \t", "a b"},
      {" \r\n\t ", ""},
      {"", ""},
      {"x", "x"},
      {"\u00A0x\u00A0", "\u00A0x\u00A0"},
      {"\v x \f", "\v x \f"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Trim(c.text), c.trimmed);
  }
}

}  // namespace
}  // namespace quarvel
