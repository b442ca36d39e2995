/*
 * Follows one gesture across frames: while fingers are down, Update gathers the highest finger
 * count and whether the first finger began on the UI or strayed. The first frame without touches
 * then decides on the toggle and clears the state for the next gesture.
 */
#include "spine/ToggleObjectActive.h"

#include "platform/core/Log.h"
#include "platform/engine/Input.h"
#include "platform/engine/Screen.h"
#include "platform/reflect/Register.h"
#include "platform/ui/EventSystem.h"
#include "spine/SpineMath.h"

namespace quarvel {

void ToggleObjectActive::Start() { max_touch = 0; }

void ToggleObjectActive::Update() {
  const int count = Input::touchCount();
  if (count > 0) {
    if (count > max_touch) max_touch = count;
    const Touch first = Input::GetTouch(0);
    if (first.phase == TouchPhase::Began) {
      EventSystem* events = EventSystem::current();
      touchUI = events != nullptr && events->IsPointerOverGameObject(first.fingerId);
      firstFinger_ = first.fingerId;
      firstDown_ = first.position;
    } else if (first.phase == TouchPhase::Moved && glm::length(first.deltaPosition) > 3.0f) {
      Log::Info("Distancia: " + FloatToString(glm::length(first.deltaPosition)));
      moved = true;
    }
    // A slow drag never moves 3 pixels in one frame; it still is no tap once it strayed.
    const bool lifting = first.phase == TouchPhase::Ended || first.phase == TouchPhase::Canceled;
    // Once the first finger has lifted, touch 0 may be another finger, so the id is compared
    // before measuring from firstDown_.
    if (lifting && first.fingerId == firstFinger_ &&
        glm::length(first.position - firstDown_) > spine::TapSlopPixels(Screen::width(), Screen::height())) {
      moved = true;
    }
    // Nothing toggles while a finger is still down, so lifting three fingers one by one counts as
    // a single three-finger tap.
    return;
  }
  if (max_touch <= 0) return;
  if (!touchUI && !moved) {
    const Ref<SceneObject> targets[] = {oneTouch, twoTouch, threeTouch, fourTouch};
    // Three fingers pick targets[2], which is threeTouch. Five or more match no object, yet the
    // gesture is still reset below.
    if (max_touch <= 4) {
      const Ref<SceneObject>& target = targets[max_touch - 1];
      if (target) target->SetActive(!target->activeSelf());
    }
  }
  max_touch = 0;
  moved = false;
  firstFinger_ = -1;
}

namespace {

const bool kRegistered = reflect::Register<ToggleObjectActive>("ToggleObjectActive")
                             .Base<Component>()
                             .Field("oneTouch", &ToggleObjectActive::oneTouch)
                             .Field("twoTouch", &ToggleObjectActive::twoTouch)
                             .Field("threeTouch", &ToggleObjectActive::threeTouch)
                             .Field("fourTouch", &ToggleObjectActive::fourTouch);

}  // namespace

}  // namespace quarvel
