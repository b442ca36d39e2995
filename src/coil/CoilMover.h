// CoilMover: lets the user move the live coil by hand. A drag that starts off the controls moves
// it across the view at its depth; the arrow keys move it up, down, left and right, Page Up and
// Page Down away and nearer, and the comma and full stop turn it. Main thread only.
#pragma once

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/Camera.h"

namespace quarvel {

class CoilMover : public Component {
 public:
  Ref<Camera> viewCamera;  // none: the main camera
  float metresPerSecond = 0.1f;
  float degreesPerSecond = 60.0f;

  void Update() override;

 private:
  bool dragging_ = false;
  Vector3 grabOffset_{0.0f};
  float grabDepth_ = 0.0f;
};

}  // namespace quarvel
