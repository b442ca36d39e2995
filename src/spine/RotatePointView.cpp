/*
 * Drives the pivot's rotation, the 3D camera's field of view and the screen rectangles of both
 * cameras. Update runs the drag and then the zoom only while canRotate is set; switching the view
 * and changing the size ignore that flag. SetView applies whatever `view` holds, so a change of
 * view sets the field first and then calls it.
 */
#include "spine/RotatePointView.h"

#include <algorithm>

#include "platform/engine/Input.h"
#include "platform/engine/Transform.h"
#include "platform/reflect/Register.h"
#include "spine/SpineMath.h"

namespace quarvel {

namespace {

constexpr float kMinFieldOfView = 20.0f;
constexpr float kMaxFieldOfView = 100.0f;

}  // namespace

void RotatePointView::Awake() { mainCamera = Camera::main(); }

void RotatePointView::Start() {
  canRotate = true;
  view = cameraViews::Virtual;
  if (missing_.Check(static_cast<bool>(superiorView), "superiorView")) {
    // ChangeCameraSize multiplies this value, so it has to be stored before that call can give a
    // size other than 0.
    originalOrthoSize = superiorView->orthographicSize;
  }
  SetView();
}

void RotatePointView::OnDestroy() {
  view = cameraViews::Real;
  SetView();
}

void RotatePointView::Update() {
  if (!canRotate) return;
  Drag();
  Zoom();
}

void RotatePointView::Drag() {
  const Vector3 pointer = Input::mousePosition();
  if (Input::GetMouseButtonDown(0)) hitPosition = pointer;
  if (Input::GetMouseButton(0)) {
    currentPosition = pointer;
    // Measured from the press, not from the last frame, so the angle is worked out afresh while
    // the button is held. At a rate of 0.5, a pointer 40 pixels along x and 10 along y from the
    // press gives (20, 5): 20 degrees about Y and 5 about X.
    mouseDistance = (currentPosition - hitPosition) * rotationRate;
    newRotation = {oldRotation.x + mouseDistance.y, oldRotation.y + mouseDistance.x, 0.0f};
    transform()->SetLocalEulerAngles({newRotation.x, newRotation.y, 0.0f});
  }
  // The angles reached become the base of the next drag; without this it would start again from
  // the old pose.
  if (Input::GetMouseButtonUp(0)) oldRotation = {newRotation.x, newRotation.y, 0.0f};
}

void RotatePointView::Zoom() {
  // Silent, because Start has already reported a camera that was missing then.
  if (!superiorView) return;
  if (Input::touchCount() == 2) {
    const float change = spine::PinchDistanceChange(Input::GetTouch(0), Input::GetTouch(1));
    // Fingers that close in by 50 pixels widen the field by 10 degrees, for example from 60 to 70.
    superiorView->fieldOfView = std::clamp(superiorView->fieldOfView + change * 0.2f, kMinFieldOfView, kMaxFieldOfView);
  }
  const float wheel = Input::GetAxis("Mouse ScrollWheel");
  // The wheel works the other way round: a value of 0.1 narrows the field by 2 degrees.
  if (wheel != 0.0f) {
    superiorView->fieldOfView =
        std::clamp(superiorView->fieldOfView + wheel * -0.2f * 100.0f, kMinFieldOfView, kMaxFieldOfView);
  }
}

void RotatePointView::ChangeCameraSize(float value) {
  if (!missing_.Check(static_cast<bool>(superiorView), "superiorView")) return;
  // Scales the size stored at start, not the current one, so repeated calls do not compound and a
  // value of 1 restores it.
  superiorView->orthographicSize = originalOrthoSize * value;
}

void RotatePointView::SwithView() {
  // NextView and ViewRectsFor work on the enum's plain numbers, so the enum's values and their
  // cases must change together.
  view = static_cast<cameraViews>(spine::NextView(static_cast<int>(view)));
  SetView();
}

void RotatePointView::SetView() {
  const auto rects = spine::ViewRectsFor(static_cast<int>(view));
  if (!rects) return;
  // Checked every time: on destroy either camera may already be gone.
  if (mainCamera) mainCamera->rect = rects->main;
  if (superiorView) superiorView->rect = rects->superior;
}

namespace {

const bool kRegistered =
    reflect::RegisterEnum<RotatePointView::cameraViews>({{"Real", RotatePointView::cameraViews::Real},
                                                         {"Virtual", RotatePointView::cameraViews::Virtual},
                                                         {"Mixed", RotatePointView::cameraViews::Mixed}}) &&
    reflect::Register<RotatePointView>("RotatePointView")
        .Base<Component>()
        .Field("superiorView", &RotatePointView::superiorView)
        .Field("rotationRate", &RotatePointView::rotationRate)
        .Method("CanRotate", &RotatePointView::CanRotate)
        .Method("SwitchStatus", &RotatePointView::SwitchStatus)
        .Method("ChangeCameraSize", &RotatePointView::ChangeCameraSize)
        .Method("SwithView", &RotatePointView::SwithView)
        .Method("SetView", &RotatePointView::SetView);

}  // namespace

}  // namespace quarvel
