// Two-finger pinch zoom of the split X-ray views: the orthographic size of the view under the
// first finger grows as the fingers close in and shrinks as they part, within
// minOrthoSize..maxOrthoSize. Sits on the X-ray group's object; reads touches every frame.
#pragma once

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/Camera.h"
#include "spine/MissingFields.h"

namespace quarvel {

class PinchToZoom : public Component {
 public:
  float orthographicZoomSpeed = 0.001f;  // size per pixel of change in finger distance
  float minOrthoSize = 0.1f;
  float maxOrthoSize = 0.3f;
  Ref<Camera> cameraLat;
  Ref<Camera> cameraSup;
  // Where the first finger was, in cameraLat's viewport, when the second one last touched down.
  Vector3 touchStart{0.0f};

  void Update() override;

 private:
  // The camera the current pinch zooms, chosen when its second finger touched down.
  [[nodiscard]] Ref<Camera> TargetFor(const Vector3& firstFingerScreen) const;

  Ref<Camera> target_;
  bool boundsReported_ = false;
  spine::MissingFields missing_{"PinchToZoom"};
};

}  // namespace quarvel
