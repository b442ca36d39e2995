#include "spine/PinchToZoom.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/engine/Input.h"
#include "platform/reflect/Register.h"
#include "spine/SpineMath.h"

namespace quarvel {

Ref<Camera> PinchToZoom::TargetFor(const Vector3& firstFingerScreen) const {
  // The view whose rectangle holds the finger; in portrait both views have x 0..1 in the lateral
  // viewport, so the x rule alone would send a pinch on the superior half to the lateral view.
  const Vector2 point(firstFingerScreen.x, firstFingerScreen.y);
  if (cameraLat && cameraLat->pixelRect().Contains(point)) return cameraLat;
  if (cameraSup && cameraSup->pixelRect().Contains(point)) return cameraSup;
  return touchStart.x <= 1.0f ? cameraLat : cameraSup;
}

void PinchToZoom::Update() {
  if (Input::touchCount() != 2) return;
  const Touch first = Input::GetTouch(0);
  const Touch second = Input::GetTouch(1);
  if (!missing_.Check(static_cast<bool>(cameraLat), "cameraLat")) return;
  if (second.phase == TouchPhase::Began) {
    const Vector3 screen(first.position, 0.0f);
    touchStart = cameraLat->ScreenToViewportPoint(screen);
    target_ = TargetFor(screen);
  }
  Ref<Camera> target = target_ ? target_ : (touchStart.x <= 1.0f ? cameraLat : cameraSup);
  if (!missing_.Check(static_cast<bool>(target), "cameraSup")) return;
  if (!target->orthographic) return;

  spine::ZoomBounds bounds;
  if (auto checked = spine::CheckedZoomBounds(minOrthoSize, maxOrthoSize)) {
    bounds = *checked;
  } else if (!boundsReported_) {
    // std::clamp with its bounds the wrong way round is undefined: keep the defaults.
    boundsReported_ = true;
    Log::Error("PinchToZoom: minOrthoSize {} is above maxOrthoSize {}; zooming within {} to {}",
               FloatToString(minOrthoSize), FloatToString(maxOrthoSize), FloatToString(bounds.min),
               FloatToString(bounds.max));
  }
  const float size = target->orthographicSize + spine::PinchDistanceChange(first, second) * orthographicZoomSpeed;
  target->orthographicSize = std::clamp(size, bounds.min, bounds.max);
}

namespace {

const bool kRegistered = reflect::Register<PinchToZoom>("PinchToZoom")
                             .Base<Component>()
                             .Field("orthographicZoomSpeed", &PinchToZoom::orthographicZoomSpeed)
                             .Field("minOrthoSize", &PinchToZoom::minOrthoSize)
                             .Field("maxOrthoSize", &PinchToZoom::maxOrthoSize)
                             .Field("cameraLat", &PinchToZoom::cameraLat)
                             .Field("cameraSup", &PinchToZoom::cameraSup)
                             .Field("touchStart", &PinchToZoom::touchStart);

}  // namespace

}  // namespace quarvel
