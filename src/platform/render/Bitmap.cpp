/*
 * Moves RGBA8 pixels between memory, files and encoded bytes through stb. Both ways of reading ask
 * stb for four channels and end in the same helper, which copies the pixels into a Bitmap and
 * frees stb's buffer. Writing goes either to a PNG file or, through a callback, into a string.
 * Failures come back as errors.
 */
#include "platform/render/Bitmap.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

namespace quarvel {
namespace {

// Clamping comes first because a value outside 0 to 1 would wrap in the cast: 1.2 gives 255, not
// 50. Rounds to nearest, so 0.5 (127.5) becomes 128.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0f)); }

// Takes ownership of `data`, which must be a non-null stb buffer of four bytes per pixel, whatever
// the source file held.
Result<Bitmap> FromStb(std::uint8_t* data, int w, int h) {
  Bitmap image;
  image.width = w;
  image.height = h;
  image.pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(data);
  return image;
}

}  // namespace

// A negative side counts as 0, which leaves no pixels and makes the image empty.
Bitmap::Bitmap(int w, int h, Color fill) : width(std::max(w, 0)), height(std::max(h, 0)) {
  pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  const std::uint8_t rgba[4] = {ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
  for (std::size_t i = 0; i < pixels.size(); i += 4) std::copy(rgba, rgba + 4, pixels.begin() + i);
}

Color Bitmap::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return colors::kClear;
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {pixels[i] / 255.0f, pixels[i + 1] / 255.0f, pixels[i + 2] / 255.0f, pixels[i + 3] / 255.0f};
}

void Bitmap::SetPixel(int x, int y, Color color) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  // Widened before multiplying so that large images don't overflow int. With width 10, pixel (3,
  // 2) starts at byte (2 * 10 + 3) * 4 = 92.
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  pixels[i] = ToByte(color.r);
  pixels[i + 1] = ToByte(color.g);
  pixels[i + 2] = ToByte(color.b);
  pixels[i + 3] = ToByte(color.a);
}

Result<Bitmap> LoadBitmapFile(const std::filesystem::path& path) {
  int w = 0, h = 0, channels = 0;
  std::uint8_t* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (data == nullptr) {
    return Error(errc::kIo, "cannot read image " + path.string() + ": " + stbi_failure_reason());
  }
  return FromStb(data, w, h);
}

Result<Bitmap> DecodeBitmap(const std::uint8_t* data, std::size_t size) {
  // stb takes the length as an int, so a larger size would be cut short by the cast below.
  if (size > static_cast<std::size_t>(INT32_MAX)) return Error(errc::kInvalidArgument, "image too large");
  int w = 0, h = 0, channels = 0;
  std::uint8_t* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
  if (pixels == nullptr) return Error(errc::kParse, std::string("cannot decode image: ") + stbi_failure_reason());
  return FromStb(pixels, w, h);
}

Status SavePng(const std::filesystem::path& path, const Bitmap& image) {
  if (image.empty()) return Error(errc::kInvalidArgument, "cannot write an empty image to " + path.string());
  std::error_code ec;
  // `ec` keeps this from throwing; a folder that could not be made shows up as the failed write
  // below.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4) == 0) {
    return Error(errc::kIo, "cannot write " + path.string());
  }
  return OkStatus();
}

Result<std::string> EncodeImage(const std::uint8_t* pixels, int width, int height, int channels, bool jpeg,
                                int jpegQuality) {
  if (pixels == nullptr || width <= 0 || height <= 0 || channels < 1 || channels > 4) {
    return Error(errc::kInvalidArgument, "cannot encode an empty image");
  }
  std::string bytes;
  // stb may hand over the output in several pieces, so each is appended. The lambda captures
  // nothing, as it must convert to a plain function pointer; the string travels through `context`.
  const auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  const int written =
      jpeg ? stbi_write_jpg_to_func(append, &bytes, width, height, channels, pixels, std::clamp(jpegQuality, 1, 100))
           : stbi_write_png_to_func(append, &bytes, width, height, channels, pixels, width * channels);
  if (written == 0 || bytes.empty()) return Error(errc::kIo, jpeg ? "cannot encode a JPEG" : "cannot encode a PNG");
  return bytes;
}

}  // namespace quarvel
