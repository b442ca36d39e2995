/*
 * Turns key and pointer input into changes of one guide transform. Each Update applies the keys
 * first, as steps and then a turn, and the drag after them, so the drag starts from the position
 * the keys left. Both parts carry state between frames: the hold time with the repeats already
 * made, and the dragged view with the last pointer position.
 */
#include "spine/GuiaMover.h"

#include "platform/engine/Input.h"
#include "platform/engine/Time.h"
#include "platform/reflect/Register.h"
#include "platform/ui/EventSystem.h"

namespace quarvel {

namespace {

// Gives -1, 0 or 1; two opposite keys held together cancel out to 0.
float Axis(KeyCode negative, KeyCode positive) {
  return (Input::GetKey(positive) ? 1.0f : 0.0f) - (Input::GetKey(negative) ? 1.0f : 0.0f);
}

}  // namespace

void GuiaMover::Update() {
  if (!missing_.Check(static_cast<bool>(guia), "guia")) return;
  Keys(*guia);
  Drag(*guia);
}

void GuiaMover::Keys(Transform& guide) {
  Steps(guide);
  const float dt = Time::deltaTime();
  const Vector3 turn(Axis(KeyCode::S, KeyCode::W), Axis(KeyCode::A, KeyCode::D), Axis(KeyCode::E, KeyCode::Q));
  // Scaling by frame time keeps the speed independent of frame rate: 20 degrees per second over
  // 0.05 s turns 1 degree.
  if (turn != Vector3(0.0f)) guide.Rotate(turn * (degreesPerSecond * dt));
}

void GuiaMover::Steps(Transform& guide) {
  constexpr KeyCode kStepKeys[] = {KeyCode::LeftArrow, KeyCode::RightArrow, KeyCode::DownArrow,
                                   KeyCode::UpArrow,   KeyCode::PageDown,   KeyCode::PageUp};
  bool pressed = false;
  for (KeyCode key : kStepKeys) pressed = pressed || Input::GetKeyDown(key);
  const Vector3 move(Axis(KeyCode::LeftArrow, KeyCode::RightArrow), Axis(KeyCode::DownArrow, KeyCode::UpArrow),
                     Axis(KeyCode::PageDown, KeyCode::PageUp));
  // Opposite keys held together also land here, so after one is let go the other must wait out the
  // whole repeat delay before it steps.
  if (move == Vector3(0.0f)) {
    heldFor_ = 0.0f;
    repeats_ = 0;
    return;
  }
  int steps = 0;
  if (pressed) {
    // A new press starts the count again, also while another step key is held.
    heldFor_ = 0.0f;
    repeats_ = 0;
    steps = 1;
  } else {
    heldFor_ += Time::deltaTime();
    // An interval of zero or less turns repeating off, which also keeps the division below valid.
    if (repeatInterval > 0.0f && heldFor_ >= repeatDelay) {
      // Counts all repeats due since the press and moves by those not yet made, so a slow frame
      // catches up. With a 0.4 s delay and 0.1 s interval, 0.65 s held makes 3 due; if 1 was made,
      // 2 follow.
      const int due = 1 + static_cast<int>((heldFor_ - repeatDelay) / repeatInterval);
      steps = due - repeats_;
      repeats_ = due;
    }
  }
  if (steps <= 0) return;
  const bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
  const float step = shift ? shiftStepMetres : stepMetres;
  guide.SetLocalPosition(guide.localPosition() + move * (step * static_cast<float>(steps)));
}

void GuiaMover::Drag(Transform& guide) {
  // Two fingers pinch; the drag is the first finger's alone.
  if (Input::touchCount() > 1) {
    // Dropping the view means the finger left after a pinch cannot resume the drag without a new
    // press.
    dragView_ = {};
    return;
  }
  const Vector3 pointer = Input::mousePosition();
  if (Input::GetMouseButtonDown(0)) {
    dragView_ = {};
    EventSystem* events = EventSystem::current();
    const int pointerId = Input::touchCount() > 0 ? Input::GetTouch(0).fingerId : -1;
    // Leaves the view empty, so a press that begins on a control moves nothing until the next
    // press.
    if (events != nullptr && events->IsPointerOverGameObject(pointerId)) return;
    // The view drawn on top at that point: the last one that holds it.
    for (const auto& view : views) {
      if (view && view->isActiveAndEnabled() && view->pixelRect().Contains({pointer.x, pointer.y})) dragView_ = view;
    }
    lastPointer_ = pointer;
    return;
  }
  if (!dragView_ || !Input::GetMouseButton(0)) {
    dragView_ = {};
    return;
  }
  if (pointer == lastPointer_) return;
  // Slide in the view's plane through the guide: the same depth for both points.
  const float depth = dragView_->WorldToViewportPoint(guide.position()).z;
  const Vector3 before = dragView_->ScreenToWorldPoint({lastPointer_.x, lastPointer_.y, depth});
  const Vector3 after = dragView_->ScreenToWorldPoint({pointer.x, pointer.y, depth});
  guide.SetPosition(guide.position() + (after - before));
  lastPointer_ = pointer;
}

namespace {

const bool kRegistered = reflect::Register<GuiaMover>("GuiaMover")
                             .Base<Component>()
                             .Field("guia", &GuiaMover::guia)
                             .Field("views", &GuiaMover::views)
                             .Field("stepMetres", &GuiaMover::stepMetres)
                             .Field("shiftStepMetres", &GuiaMover::shiftStepMetres)
                             .Field("repeatDelay", &GuiaMover::repeatDelay)
                             .Field("repeatInterval", &GuiaMover::repeatInterval)
                             .Field("degreesPerSecond", &GuiaMover::degreesPerSecond);

}  // namespace

}  // namespace quarvel
