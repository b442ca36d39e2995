// Lays out the three cameras of the spine X-ray view every frame: the lateral and the superior
// view share the screen (top and bottom in portrait or while P is held, left and right in
// landscape) and the main camera is a small inset at the top left. The readout, when given, takes
// the rest of the inset's strip, right of the inset up to the screen's right edge, so it sits in
// its own band above the lateral view's drawing rather than over the needle. Sits on the X-ray
// group's object; takes the main camera at creation and gives it the whole screen back when
// destroyed.
#pragma once

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/Camera.h"
#include "platform/ui/RectTransform.h"
#include "spine/MissingFields.h"

namespace quarvel {

class XRayColunaCamera : public Component {
 public:
  Ref<Camera> cam;  // the main camera, taken at creation
  Ref<Camera> cameraLateral;
  Ref<Camera> cameraSuperior;
  Ref<RectTransform> readout;  // optional: the readout's band, placed beside the inset

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  spine::MissingFields missing_{"XRayColunaCamera"};
};

}  // namespace quarvel
