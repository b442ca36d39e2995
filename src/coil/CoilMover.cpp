/*
 * Each frame applies the placement on the head, then the keys, then the mouse drag, all to the
 * object's own transform. Movement follows the camera's axes, so the right arrow means right in
 * the view. placedOnHead_ makes the placement a single event, while dragging_, grabDepth_ and
 * grabOffset_ carry a drag from the press into later frames. A drag sets the position last and
 * from the pointer alone, so it overrides key movement.
 */
#include "coil/CoilMover.h"

#include "platform/engine/Input.h"
#include "platform/engine/Time.h"
#include "platform/reflect/Register.h"
#include "platform/ui/EventSystem.h"

namespace quarvel {

void CoilMover::Update() {
  Ref<Camera> camera = viewCamera ? viewCamera : Camera::main();
  Ref<Transform> own = transform();
  if (!camera || !own) return;
  Ref<Transform> view = camera->transform();
  if (!placedOnHead_ && head && head->hasFollowed()) {
    placedOnHead_ = true;
    own->SetPosition(head->transform()->TransformPoint(offsetOnHead));
    own->SetRotation(head->transform()->rotation());
  }

  const float step = metresPerSecond * Time::deltaTime();
  const auto axis = [](KeyCode minus, KeyCode plus) {
    // Opposite keys held together cancel to 0.
    return (Input::GetKey(plus) ? 1.0f : 0.0f) - (Input::GetKey(minus) ? 1.0f : 0.0f);
  };
  // The sum is not normalized: at 0.1 metres per second, Right and Up together move the coil about
  // 0.141 metres per second diagonally.
  const Vector3 move = view->right() * axis(KeyCode::LeftArrow, KeyCode::RightArrow) +
                       view->up() * axis(KeyCode::DownArrow, KeyCode::UpArrow) +
                       view->forward() * axis(KeyCode::PageDown, KeyCode::PageUp);
  if (move != Vector3(0.0f)) own->SetPosition(own->position() + move * step);
  const float turn = axis(KeyCode::Comma, KeyCode::Period) * degreesPerSecond * Time::deltaTime();
  if (turn != 0.0f) own->Rotate(vec3::kForward, turn);

  const Vector3 pointer = Input::mousePosition();
  if (Input::GetMouseButtonDown(0)) {
    EventSystem* events = EventSystem::current();
    const bool overControls = events != nullptr && events->IsPointerOverGameObject();
    const Vector3 screen = camera->WorldToScreenPoint(own->position());
    // A coil at or behind the camera plane has no positive depth to drag at, so it cannot be
    // grabbed.
    dragging_ = !overControls && screen.z > 0.0f;
    if (dragging_) {
      grabDepth_ = screen.z;
      // Keeping the gap between the coil and the pointer's point stops the coil from jumping to
      // the pointer when grabbed.
      grabOffset_ = own->position() - camera->ScreenToWorldPoint(Vector3(pointer.x, pointer.y, grabDepth_));
    }
  }
  if (!Input::GetMouseButton(0)) dragging_ = false;
  if (dragging_) own->SetPosition(camera->ScreenToWorldPoint(Vector3(pointer.x, pointer.y, grabDepth_)) + grabOffset_);
}

namespace {

const bool kRegistered = reflect::Register<CoilMover>("CoilMover")
                             .Base<Component>()
                             .Field("viewCamera", &CoilMover::viewCamera)
                             .Field("head", &CoilMover::head)
                             .Field("offsetOnHead", &CoilMover::offsetOnHead)
                             .Field("metresPerSecond", &CoilMover::metresPerSecond)
                             .Field("degreesPerSecond", &CoilMover::degreesPerSecond);

}  // namespace

}  // namespace quarvel
