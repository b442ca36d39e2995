// An opacity slider for a model: starts at the alpha of the first mesh renderer on `skin` or
// below it (depth first) and from then on gives that renderer's own material the slider's value
// as alpha. Main thread only.
#pragma once

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Slider.h"

namespace quarvel {

class OpacityControl : public Component {
 public:
  Ref<SceneObject> skin;
  Ref<Slider> slider;

  void Start() override;

 private:
  void ChangeAlpha(float value);
  Ref<MeshRenderer> renderer_;
};

}  // namespace quarvel
