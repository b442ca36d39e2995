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
// A label that no longer fits its box takes the largest smaller font at which every word fits
// its width and its wrapped lines its height.
TEST(FittingFontSize, ShrinksUntilWordsAndLinesFit) {
  const FontMetrics& font = FontMetrics::Default();
  const std::string title = "Manequim Oral Menor";
  const float word = font.TextWidth("Manequim", 40.0f);
  const float line = font.LineHeight(40.0f);
  const struct {
    const char* name;
    float width, height;
    bool authored;  // fits at the authored 40
  } kCases[] = {
      {"wide and tall enough", 1000.0f, line + 1.0f, true},
      {"two lines of room", word + 1.0f, line * 3.0f + 1.0f, true},
      {"one line, too narrow", word + 1.0f, line + 1.0f, false},
      {"the longest word too wide", word * 0.8f, line * 3.0f + 1.0f, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const int size = FittingFontSize(title, 40, 24, c.width, c.height);
    EXPECT_EQ(size == 40, c.authored) << size;
    if (size > 24) {
      EXPECT_TRUE(TextFits(title, static_cast<float>(size), c.width, c.height));
    }
    if (size < 40) {
      EXPECT_FALSE(TextFits(title, static_cast<float>(size + 1), c.width, c.height)) << "the largest that fits";
    }
  }
  EXPECT_EQ(FittingFontSize(title, 40, 24, 10.0f, 10.0f), 24) << "nothing fits: the smallest";
}

}  // namespace quarvel
