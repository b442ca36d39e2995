#include "spine/ZoomBelowBand.h"

#include <algorithm>

#include "platform/engine/Transform.h"
#include "platform/reflect/Register.h"

namespace quarvel {

float CoveredTop(const Rect& view, const Rect& band) {
  if (view.height <= 0.0f || band.width <= 0.0f || band.height <= 0.0f) return 0.0f;
  const bool across = band.x < view.xMax() && view.x < band.xMax();
  const bool atTop = band.yMax() >= view.yMax() - 1.0f && band.y < view.yMax();
  if (!across || !atTop) return 0.0f;
  return std::clamp((view.yMax() - std::max(band.y, view.y)) / view.height, 0.0f, 1.0f);
}

void ZoomBelowBand::Start() {
  camera_ = GetComponent<Camera>();
  if (!camera_) return;
  startPosition_ = transform()->localPosition();
  startSize_ = camera_->orthographicSize;
}

void ZoomBelowBand::LateUpdate() {
  if (!camera_ || !camera_->orthographic || !band) return;
  const float covered = band->owner() != nullptr && band->owner()->activeInHierarchy()
                            ? CoveredTop(camera_->pixelRect(), band->ScreenRect())
                            : 0.0f;
  // The free part's middle lies `covered` x size below the camera's centre (the view spans 2 x
  // size): moving the camera by the change of that keeps the middle where it was at the start.
  const Vector3 up = transform()->localRotation() * Vector3(0.0f, 1.0f, 0.0f);
  transform()->SetLocalPosition(startPosition_ + up * ((camera_->orthographicSize - startSize_) * covered));
}

namespace {

const bool kRegistered =
    reflect::Register<ZoomBelowBand>("ZoomBelowBand").Base<Component>().Field("band", &ZoomBelowBand::band);

}  // namespace

}  // namespace quarvel
