/*
 * Loads an image file into a shared texture named after the file, so "a/cat.png" becomes "cat"; a
 * bitmap loading error is passed on.
 */
#include "platform/render/Texture.h"

namespace quarvel {

Result<std::shared_ptr<Texture2D>> Texture2D::Load(const std::filesystem::path& path) {
  auto image = LoadBitmapFile(path);
  if (!image) return image.GetError();
  auto texture = std::make_shared<Texture2D>(std::move(image).Value());
  texture->name = path.stem().string();
  return texture;
}

}  // namespace quarvel
