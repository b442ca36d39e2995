// Fades a group of models with a slider (0 to 1): below 1 the models take the transparent
// material with the slider's value as alpha, at 1 the opaque one with `maxColorAlpha`; at 0 the
// `disableModels` objects are hidden. Each renderer's own copy of its material is changed, never
// the authored assets. Bound to a slider in the authored scene; main thread only.
#pragma once

#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/Material.h"

namespace quarvel {

class MultiModelManager : public Component {
 public:
  std::vector<Ref<SceneObject>> models;
  std::vector<Ref<SceneObject>> disableModels;
  Ref<Material> opaqueMaterial;
  Ref<Material> transparentMaterial;
  float maxColorAlpha = 1.0f;

  void TransparentControl(float value);
  // Both lists become `list`.
  void LoadObjectList(const std::vector<Ref<SceneObject>>& list);

 private:
  void SetMaterialType(float value);
};

// The alpha of a model's colour for a slider value: the value itself, or `maxColorAlpha` at 1 and
// above.
[[nodiscard]] inline float FadeAlpha(float value, float maxColorAlpha) { return value < 1.0f ? value : maxColorAlpha; }

}  // namespace quarvel
