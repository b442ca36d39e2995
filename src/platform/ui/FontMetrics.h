// Text measurement with the real glyph metrics of a TrueType font (DejaVu Sans by default), used
// by the immediate-mode GUI's CalcSize/CalcMinMaxWidth and by the UI controls. The default font
// is read once on first use and kept for the run; main thread only. The file bytes are exposed
// so the renderer can rasterise the same font it is measured with.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"

namespace quarvel {

class FontMetrics {
 public:
  static constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

  // Reads a TrueType file; an unreadable or malformed file gives an errc::kIo / errc::kParse error.
  [[nodiscard]] static Result<std::shared_ptr<const FontMetrics>> Load(const std::string& path);
  // DejaVu Sans, loaded on first use. When the file is missing an error is logged once and an
  // approximate metric (0.55 em per character) stands in, so measuring never fails.
  [[nodiscard]] static const FontMetrics& Default();

  ~FontMetrics();
  FontMetrics(const FontMetrics&) = delete;
  FontMetrics& operator=(const FontMetrics&) = delete;

  // Width in pixels of the widest line of `text` (UTF-8, lines split at '\n') at `fontSize`
  // pixels per em, kerning included.
  [[nodiscard]] float TextWidth(std::string_view text, float fontSize) const;
  // Advance of one code point at `fontSize`.
  [[nodiscard]] float Advance(char32_t codepoint, float fontSize) const;
  // Distance between baselines of consecutive lines at `fontSize`.
  [[nodiscard]] float LineHeight(float fontSize) const;
  [[nodiscard]] float Ascent(float fontSize) const;
  [[nodiscard]] bool IsApproximate() const { return info_ == nullptr; }
  [[nodiscard]] const std::vector<unsigned char>& fileData() const { return data_; }

 private:
  struct Info;
  FontMetrics();
  [[nodiscard]] float Scale(float fontSize) const;

  std::vector<unsigned char> data_;
  std::unique_ptr<Info> info_;  // none for the approximate stand-in
  int ascent_ = 0;
  int descent_ = 0;
  int lineGap_ = 0;

  static std::shared_ptr<const FontMetrics> default_;
};

// `text` as it fits `maxWidth` pixels on one line at `fontSize` in the default font: whole when it
// fits, else its start and end around "…", cut at whole characters, so both ends of a long
// e-mail stay readable.
[[nodiscard]] std::string EllipsizeMiddle(std::string_view text, float maxWidth, float fontSize);

// The largest font size from `authored` down to `smallest` at which `text` in the default font,
// wrapped between words and at its line breaks, fits `width` x `height` (every word within the
// width, the lines within the height); `smallest` when none does. Font sizes and the box in the
// same units (pixels, or a canvas's units).
[[nodiscard]] int FittingFontSize(std::string_view text, int authored, int smallest, float width, float height);
// Whether `text` laid out that way at `fontSize` fits `width` x `height`.
[[nodiscard]] bool TextFits(std::string_view text, float fontSize, float width, float height);

}  // namespace quarvel
