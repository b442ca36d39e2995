// Shortening a one-line text in the middle to a width: both ends stay readable, whole characters
// only, and the result really fits.
#include <gtest/gtest.h>

#include "platform/ui/FontMetrics.h"
#include "platform/ui/Utf8.h"

namespace quarvel {
namespace {

TEST(EllipsizeMiddle, KeepsBothEndsOfWhatDoesNotFit) {
  const FontMetrics& font = FontMetrics::Default();
  const std::string email = "maria.aparecida.fernandes@clinicavittaodontologia.example";
  const float full = font.TextWidth(email, 34.0f);
  const struct {
    const char* name;
    float width;
  } kCases[] = {{"a little short", full - 10.0f}, {"half", full / 2.0f}, {"a few characters", 120.0f}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string shown = EllipsizeMiddle(email, c.width, 34.0f);
    EXPECT_LE(font.TextWidth(shown, 34.0f), c.width);
    const std::size_t cut = shown.find("\u2026");
    ASSERT_NE(cut, std::string::npos) << shown;
    EXPECT_TRUE(email.starts_with(shown.substr(0, cut))) << shown;
    EXPECT_TRUE(email.ends_with(shown.substr(cut + 3))) << shown;
    EXPECT_GT(cut, 0u) << "the start shows";
    EXPECT_LT(cut + 3, shown.size()) << "the end shows";
  }
  EXPECT_EQ(EllipsizeMiddle(email, full, 34.0f), email) << "what fits stays whole";
  EXPECT_EQ(utf8::Sanitize(EllipsizeMiddle("ãããããããããããããããããããããã", 100.0f, 34.0f)),
            EllipsizeMiddle("ãããããããããããããããããããããã", 100.0f, 34.0f))
      << "cut between characters, never inside one";
}

}  // namespace
}  // namespace quarvel
