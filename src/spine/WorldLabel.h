// Keeps a label beside a point of the scene as one camera sees it: the vertebrae's names next to
// them on the 3D view, following the view as it turns and zooms. The label is anchored at the
// canvas's lower left and moved to the target's screen point (plus `offset` in metres, in the
// world); its Text shows only while the camera is active and the point is in front of it and
// inside its picture. Sits on the label's object, in a canvas that spans the screen.
#pragma once

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "spine/MissingFields.h"

namespace quarvel {

class WorldLabel : public Component {
 public:
  Ref<Transform> target;
  Ref<Camera> view;
  Vector3 offset{0.0f};

  void LateUpdate() override;

 private:
  spine::MissingFields missing_{"WorldLabel"};
};

}  // namespace quarvel
