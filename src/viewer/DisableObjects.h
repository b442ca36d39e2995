// Hides the listed objects once before the first frame, logging each one. Main thread only.
#pragma once

#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"

namespace quarvel {

class DisableObjects : public Component {
 public:
  std::vector<Ref<SceneObject>> listObjects;
  void Start() override;
};

}  // namespace quarvel
