// A picture that UI images show: the path of its texture file (as authored, relative to the
// assets root) or pixels decoded in memory, with the sprite's size in pixels. A plain asset Object
// shared by Ref between images; the renderer uploads it on first draw and keeps its GPU handle
// here. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace quarvel {

class Sprite : public Object {
 public:
  std::string name;
  std::string texturePath;  // relative to the assets root; empty for in-memory pixels
  int width = 0;            // pixels
  int height = 0;
  // RGBA8 pixels, row by row from the top; none until decoded (by the renderer or an importer).
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;
  // Set by the renderer once the texture is on the GPU; 0 while not uploaded.
  std::uint64_t textureHandle = 0;

  // Width over height, or 1 for a sprite without a known size.
  [[nodiscard]] float aspect() const {
    return width > 0 && height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  }
  [[nodiscard]] static Ref<Sprite> FromFile(std::string path, int pixelWidth = 0, int pixelHeight = 0) {
    auto sprite = MakeRef<Sprite>();
    sprite->name = path;
    sprite->texturePath = std::move(path);
    sprite->width = pixelWidth;
    sprite->height = pixelHeight;
    return sprite;
  }
};

}  // namespace quarvel
