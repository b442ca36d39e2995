// CPU-side RGBA8 bitmaps: PNG files read and written through stb, and the pixel access the
// screenshot checks use. Plain values; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Math.h"

namespace quarvel {

// Rows run top to bottom, four bytes per pixel (r, g, b, a).
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  Bitmap() = default;
  Bitmap(int w, int h, Color fill = colors::kClear);

  [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
  // The colour at column x, row y counted from the top; transparent black outside the image.
  [[nodiscard]] Color PixelAt(int x, int y) const;
  void SetPixel(int x, int y, Color color);
};

// Decodes a PNG (or any format stb reads) into RGBA8; an error names the file and the reason.
[[nodiscard]] Result<Bitmap> LoadBitmapFile(const std::filesystem::path& path);
[[nodiscard]] Result<Bitmap> DecodeBitmap(const std::uint8_t* data, std::size_t size);
// Writes the image as PNG, creating missing folders.
[[nodiscard]] Status SavePng(const std::filesystem::path& path, const Bitmap& image);
// `width` x `height` pixels of `channels` bytes each (1 grey, 3 RGB, 4 RGBA; rows top to bottom, no
// padding) as the bytes of a PNG file, or of a JPEG file of `jpegQuality` (1 to 100) when `jpeg`.
[[nodiscard]] Result<std::string> EncodeImage(const std::uint8_t* pixels, int width, int height, int channels,
                                              bool jpeg, int jpegQuality = 90);

}  // namespace quarvel
