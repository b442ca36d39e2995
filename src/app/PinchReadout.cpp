/*
 * Zooms a camera by the ratio of the finger distance at a pinch's start to the distance now,
 * taking a new start whenever a finger lands.
 */
#include "app/PinchReadout.h"

#include <algorithm>

#include "platform/core/Math.h"
#include "platform/engine/Input.h"
#include "platform/reflect/Register.h"

namespace quarvel {

const bool kPinchReadoutRegistered = reflect::Register<PinchReadout>("PinchReadout")
                                         .Base<Component>()
                                         .Field("zoomCamera", &PinchReadout::zoomCamera)
                                         .Field("label", &PinchReadout::label);

void PinchReadout::Update() {
  if (!zoomCamera || Input::touchCount() < 2) {
    startDistance_ = 0.0f;
    return;
  }
  const Touch a = Input::GetTouch(0);
  const Touch b = Input::GetTouch(1);
  const float distance = glm::distance(a.position, b.position);
  if (startDistance_ <= 0.0f || a.phase == TouchPhase::Began || b.phase == TouchPhase::Began) {
    startDistance_ = distance;
    startSize_ = zoomCamera->orthographicSize;
    return;
  }
  if (distance < 1.0f) return;
  // Computed from the starting size, so frames do not compound: size 5 with fingers going from 100
  // to 200 apart gives 5 * 100 / 200 = 2.5. The check above keeps the divisor away from zero.
  zoomCamera->orthographicSize = std::clamp(startSize_ * startDistance_ / distance, 0.5f, 20.0f);
  Show();
}

void PinchReadout::Show() {
  if (label && zoomCamera) label->text = "Zoom: " + FormatFixed(zoomCamera->orthographicSize, 2);
}

}  // namespace quarvel
