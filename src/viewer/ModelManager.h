// Fades one model with a slider (0 to 1): its renderer's own material takes the value as alpha
// (the model's authored material must draw transparency), and the `disableModels` objects hide at
// 0. Bound to a slider in the authored scene; main thread only.
#pragma once

#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"

namespace quarvel {

class ModelManager : public Component {
 public:
  Ref<SceneObject> model;
  std::vector<Ref<SceneObject>> disableModels;

  void TransparentControl(float value);
};

}  // namespace quarvel
