/*
 * Measures text in pixels from a font's own tables through stb_truetype, and builds ellipsizing
 * and shrink-to-fit helpers on those widths. Load reads a whole file into an object that callers
 * see as const; Default caches one such object, or one without Info, which switches the measuring
 * methods to fixed proportions of the font size. EllipsizeMiddle and TextFits measure with
 * Default, and FittingFontSize repeats TextFits for one size after another.
 */
#include "platform/ui/FontMetrics.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/Log.h"
#include "platform/ui/Utf8.h"

// Internal linkage: the renderer may compile its own copy of the rasteriser.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace quarvel {

struct FontMetrics::Info {
  stbtt_fontinfo font{};
};

std::shared_ptr<const FontMetrics> FontMetrics::default_;

FontMetrics::FontMetrics() = default;
// Defined here, where Info is complete, because destroying the unique_ptr<Info> member needs the
// full type.
FontMetrics::~FontMetrics() = default;

Result<std::shared_ptr<const FontMetrics>> FontMetrics::Load(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Error(errc::kIo, "cannot open font " + path);
  std::shared_ptr<FontMetrics> metrics(new FontMetrics());
  // The stbtt_fontinfo set up below keeps a pointer into these bytes instead of a copy, so data_
  // must not be changed or reallocated while info_ exists.
  metrics->data_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  auto info = std::make_unique<Info>();
  const int offset = stbtt_GetFontOffsetForIndex(metrics->data_.data(), 0);
  if (metrics->data_.empty() || offset < 0 || !stbtt_InitFont(&info->font, metrics->data_.data(), offset)) {
    return Error(errc::kParse, "not a TrueType font: " + path);
  }
  stbtt_GetFontVMetrics(&info->font, &metrics->ascent_, &metrics->descent_, &metrics->lineGap_);
  metrics->info_ = std::move(info);
  return std::shared_ptr<const FontMetrics>(std::move(metrics));
}

const FontMetrics& FontMetrics::Default() {
  if (!default_) {
    auto loaded = Load(kDefaultFontPath);
    if (loaded.Ok()) {
      default_ = loaded.Value();
    } else {
      Log::Error("font metrics: {}; using approximate widths", loaded.GetError().message);
      default_ = std::shared_ptr<const FontMetrics>(new FontMetrics());
    }
  }
  return *default_;
}

// Pixels per font unit: in a font of 2048 units per em, size 16 gives 16 / 2048 = 0.0078.
float FontMetrics::Scale(float fontSize) const {
  return info_ ? stbtt_ScaleForMappingEmToPixels(&info_->font, fontSize) : fontSize;
}

// A lone code point has no neighbour to kern against, so a sum of advances can differ from
// TextWidth of the same characters.
float FontMetrics::Advance(char32_t codepoint, float fontSize) const {
  if (!info_) return 0.55f * fontSize;
  int advance = 0;
  int bearing = 0;
  stbtt_GetCodepointHMetrics(&info_->font, static_cast<int>(codepoint), &advance, &bearing);
  return static_cast<float>(advance) * Scale(fontSize);
}

// Without a font, "abc\nde" at size 10 measures 3 x 5.5 = 16.5, the longer of its lines. Empty
// text gives 0.
float FontMetrics::TextWidth(std::string_view text, float fontSize) const {
  const std::u32string codepoints = utf8::Decode(text);
  const float scale = Scale(fontSize);
  float widest = 0.0f;
  float line = 0.0f;
  char32_t previous = 0;
  for (char32_t cp : codepoints) {
    if (cp == U'\n') {
      widest = std::max(widest, line);
      line = 0.0f;
      // Forgetting the last character keeps kerning from reaching across the line break.
      previous = 0;
      continue;
    }
    if (info_) {
      int advance = 0;
      int bearing = 0;
      stbtt_GetCodepointHMetrics(&info_->font, static_cast<int>(cp), &advance, &bearing);
      float units = static_cast<float>(advance);
      if (previous != 0) {
        units += static_cast<float>(
            stbtt_GetCodepointKernAdvance(&info_->font, static_cast<int>(previous), static_cast<int>(cp)));
      }
      line += units * scale;
    } else {
      line += 0.55f * fontSize;
    }
    previous = cp;
  }
  // The last line has no '\n' after it, so it is compared here.
  return std::max(widest, line);
}

float FontMetrics::LineHeight(float fontSize) const {
  if (!info_) return 1.2f * fontSize;
  // Descent is normally negative, below the baseline, so subtracting it adds to the height: 1900 -
  // (-480) + 0 = 2380 units.
  return static_cast<float>(ascent_ - descent_ + lineGap_) * Scale(fontSize);
}

float FontMetrics::Ascent(float fontSize) const {
  if (!info_) return 0.9f * fontSize;
  return static_cast<float>(ascent_) * Scale(fontSize);
}

// With characters 5.5 pixels wide and 30 pixels of room, five fit, so "abcdefgh" becomes "ab…gh".
// When not even one character fits beside it, the ellipsis is returned alone, whatever its width.
std::string EllipsizeMiddle(std::string_view text, float maxWidth, float fontSize) {
  const FontMetrics& font = FontMetrics::Default();
  if (font.TextWidth(text, fontSize) <= maxWidth) return std::string(text);
  const std::u32string chars = utf8::Decode(text);
  const std::u32string ellipsis = U"\u2026";
  // Take characters from both ends in turn while the whole still fits.
  std::size_t head = 0;
  std::size_t tail = 0;
  const auto fits = [&](std::size_t h, std::size_t t) {
    const std::u32string candidate = chars.substr(0, h) + ellipsis + chars.substr(chars.size() - t);
    return font.TextWidth(utf8::Encode(candidate), fontSize) <= maxWidth;
  };
  // At least one character is still unused here, so the grown head and tail cannot overlap and
  // chars.size() - t in fits cannot wrap around.
  while (head + tail < chars.size()) {
    const bool takeHead = head <= tail;
    // When the side whose turn it is has too wide a character, the other side may still have a
    // narrower one; the loop ends once both fail.
    if (takeHead ? fits(head + 1, tail) : fits(head, tail + 1)) {
      (takeHead ? head : tail) += 1;
    } else if (takeHead ? fits(head, tail + 1) : fits(head + 1, tail)) {
      (takeHead ? tail : head) += 1;
    } else {
      break;
    }
  }
  return utf8::Encode(chars.substr(0, head) + ellipsis + chars.substr(chars.size() - tail));
}

bool TextFits(std::string_view text, float size, float width, float height) {
  const FontMetrics& metrics = FontMetrics::Default();
  int lines = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view paragraph = text.substr(start, end - start);
    std::string line;
    std::size_t word = 0;
    ++lines;
    // The <= lets an empty paragraph or a trailing space yield one last empty word; otherwise word
    // ends at size + 1 and the loop stops.
    while (word <= paragraph.size()) {
      const std::size_t space = std::min(paragraph.find(' ', word), paragraph.size());
      const std::string_view next = paragraph.substr(word, space - word);
      // Words are not broken, so one that is too wide fails the whole text at this size.
      if (metrics.TextWidth(next, size) > width) return false;
      std::string candidate = line.empty() ? std::string(next) : line + " " + std::string(next);
      if (!line.empty() && metrics.TextWidth(candidate, size) > width) {
        ++lines;
        candidate = std::string(next);
      }
      line = std::move(candidate);
      word = space + 1;
    }
    // A final '\n' opens no further line: "a\n" counts 1, while "a\n\nb" counts 3.
    start = end + 1;
  }
  return static_cast<float>(lines) * metrics.LineHeight(size) <= height;
}

// From 20 down to 12 this tests 20 to 13 and returns 12 unmeasured. An authored size at or below
// smallest is returned as it is.
int FittingFontSize(std::string_view text, int authored, int smallest, float width, float height) {
  for (int size = authored; size > smallest; --size) {
    if (TextFits(text, static_cast<float>(size), width, height)) return size;
  }
  return std::min(authored, smallest);
}

}  // namespace quarvel
