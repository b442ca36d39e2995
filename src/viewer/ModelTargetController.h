// The app's model target: a model target that shows the 2D guide view (the model's outline from
// its reference view) until the physical model is found. Main thread only.
#pragma once

#include "platform/ar/ModelTargetBehaviour.h"

namespace quarvel {

class ModelTargetController : public ModelTargetBehaviour {
 public:
  void Start() override;
};

}  // namespace quarvel
