#include "spine/XRayColunaCamera.h"

#include "platform/engine/Input.h"
#include "platform/engine/Screen.h"
#include "platform/reflect/Register.h"
#include "spine/SpineMath.h"

namespace quarvel {

void XRayColunaCamera::Awake() { cam = Camera::main(); }

void XRayColunaCamera::Update() {
  const spine::XRayLayout layout = spine::XRayLayoutFor(spine::UsesPortraitLayout(
      Input::deviceOrientation(), Input::GetKey(KeyCode::P), Screen::width(), Screen::height()));
  // Each camera on its own: a missing one does not keep the others from their place.
  if (missing_.Check(static_cast<bool>(cam), "cam (the main camera)")) cam->rect = layout.main;
  if (missing_.Check(static_cast<bool>(cameraLateral), "cameraLateral")) cameraLateral->rect = layout.lateral;
  if (missing_.Check(static_cast<bool>(cameraSuperior), "cameraSuperior")) cameraSuperior->rect = layout.superior;
  if (readout) {
    readout->anchorMin = {layout.main.xMax(), layout.main.y};
    readout->anchorMax = {1.0f, 1.0f};
  }
}

void XRayColunaCamera::OnDestroy() {
  // The camera may go first when the scene is unloaded.
  if (cam) cam->rect = {0.0f, 0.0f, 1.0f, 1.0f};
}

namespace {

const bool kRegistered = reflect::Register<XRayColunaCamera>("XRayColunaCamera")
                             .Base<Component>()
                             .Field("cameraLateral", &XRayColunaCamera::cameraLateral)
                             .Field("cameraSuperior", &XRayColunaCamera::cameraSuperior)
                             .Field("readout", &XRayColunaCamera::readout);

}  // namespace

}  // namespace quarvel
