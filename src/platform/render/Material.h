// Materials: colour with alpha, kind, texture, and the attenuation of x-ray materials. Shared through shared_ptr;
// renderers copy a material before changing it. Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/render/Texture.h"

namespace quarvel {

// XRay: drawn as a radiograph, its thickness along each view ray weighted by
// `attenuationPerCm` (the linear attenuation coefficient) and shown as 1 - exp(-sum).
// TransparentVertexColor draws vertex colours with the material's alpha, blended (a coloured
// model that fades).
enum class MaterialKind { Opaque = 0, Transparent = 1, VertexColor = 2, XRay = 3, TransparentVertexColor = 4 };

class Material : public Object {
 public:
  std::string name;
  Color color = colors::kWhite;
  MaterialKind kind = MaterialKind::Opaque;
  Ref<Texture2D> mainTexture;
  float attenuationPerCm = 0.5f;  // XRay only: mu in 1/cm (bone 0.4 to 1, water 0.2, metal far above)

  // A new material with the same values (a renderer's own instance).
  [[nodiscard]] std::shared_ptr<Material> Copy() const;
  [[nodiscard]] bool IsTransparent() const {
    return kind == MaterialKind::Transparent || kind == MaterialKind::TransparentVertexColor;
  }
  [[nodiscard]] bool DrawsVertexColors() const {
    return kind == MaterialKind::VertexColor || kind == MaterialKind::TransparentVertexColor;
  }
  [[nodiscard]] bool IsXRay() const { return kind == MaterialKind::XRay; }
};

}  // namespace quarvel
