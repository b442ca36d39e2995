// Textures (an RGBA image the renderer uploads on first use and again after each change)
// and materials (colour with alpha, kind, texture).
// Assets are shared through shared_ptr; renderers copy a material before changing it. Main thread.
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

// TransparentVertexColor draws vertex colours with the material's alpha, blended (a coloured
// model that fades).
enum class MaterialKind { Opaque = 0, Transparent = 1, VertexColor = 2, TransparentVertexColor = 3 };

class Material : public Object {
 public:
  std::string name;
  Color color = colors::kWhite;
  MaterialKind kind = MaterialKind::Opaque;
  Ref<Texture2D> mainTexture;

  // A new material with the same values (a renderer's own instance).
  [[nodiscard]] std::shared_ptr<Material> Copy() const;
  [[nodiscard]] bool IsTransparent() const {
    return kind == MaterialKind::Transparent || kind == MaterialKind::TransparentVertexColor;
  }
  [[nodiscard]] bool DrawsVertexColors() const {
    return kind == MaterialKind::VertexColor || kind == MaterialKind::TransparentVertexColor;
  }
};

}  // namespace quarvel
