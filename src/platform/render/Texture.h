// Textures: an RGBA image the renderer uploads on first use and again after each change, or the
// pixels of a camera frame the texture shares rather than copies. Assets are shared through
// shared_ptr. Main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/render/Bitmap.h"

namespace quarvel {

// Pixels held by someone else (a camera frame): 3 bytes a pixel in blue, green, red order, rows
// top to bottom without padding. `pixels` keeps its owner alive and must not change while held.
struct BgrPixels {
  std::shared_ptr<const std::uint8_t> pixels;
  int width = 0;
  int height = 0;
  [[nodiscard]] bool empty() const { return !pixels || width <= 0 || height <= 0; }
};

class Texture2D : public Object {
 public:
  std::string name;

  Texture2D() = default;
  explicit Texture2D(Bitmap image) : image_(std::move(image)) {}
  [[nodiscard]] static Result<std::shared_ptr<Texture2D>> Load(const std::filesystem::path& path);

  [[nodiscard]] int width() const { return bgr_.empty() ? image_.width : bgr_.width; }
  [[nodiscard]] int height() const { return bgr_.empty() ? image_.height : bgr_.height; }
  // The RGBA image; empty while the texture shows shared BGR pixels.
  [[nodiscard]] const Bitmap& image() const { return image_; }
  [[nodiscard]] const BgrPixels& bgrPixels() const { return bgr_; }
  void SetImage(Bitmap image) {
    image_ = std::move(image);
    bgr_ = {};
    ++version_;
  }
  // Shows `pixels` without copying them; the renderer uploads them once per call.
  void SetBgrPixels(BgrPixels pixels) {
    bgr_ = std::move(pixels);
    image_ = {};
    ++version_;
  }
  // The colour at column x, row y counted from the top, whichever form the texture holds;
  // transparent black outside it.
  [[nodiscard]] Color PixelAt(int x, int y) const {
    if (bgr_.empty()) return image_.PixelAt(x, y);
    if (x < 0 || y < 0 || x >= bgr_.width || y >= bgr_.height) return colors::kClear;
    const std::uint8_t* p = bgr_.pixels.get() + (static_cast<std::size_t>(y) * bgr_.width + x) * 3;
    return {static_cast<float>(p[2]) / 255.0f, static_cast<float>(p[1]) / 255.0f, static_cast<float>(p[0]) / 255.0f,
            1.0f};
  }
  [[nodiscard]] std::uint64_t version() const { return version_; }

 private:
  Bitmap image_;
  BgrPixels bgr_;
  std::uint64_t version_ = 1;
};

}  // namespace quarvel

// Materials had their home here; code that includes this header for them still gets them.
#include "platform/render/Material.h"  // IWYU pragma: export
