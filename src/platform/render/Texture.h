// Textures: an RGBA image the renderer uploads on first use and again after each change.
// Assets are shared through shared_ptr. Main thread.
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

class Texture2D : public Object {
 public:
  std::string name;

  Texture2D() = default;
  explicit Texture2D(Bitmap image) : image_(std::move(image)) {}
  [[nodiscard]] static Result<std::shared_ptr<Texture2D>> Load(const std::filesystem::path& path);

  [[nodiscard]] int width() const { return image_.width; }
  [[nodiscard]] int height() const { return image_.height; }
  [[nodiscard]] const Bitmap& image() const { return image_; }
  void SetImage(Bitmap image) {
    image_ = std::move(image);
    ++version_;
  }
  [[nodiscard]] std::uint64_t version() const { return version_; }

 private:
  Bitmap image_;
  std::uint64_t version_ = 1;
};

}  // namespace quarvel

// Materials had their home here; code that includes this header for them still gets them.
#include "platform/render/Material.h"  // IWYU pragma: export
