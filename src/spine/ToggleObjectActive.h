// Shows or hides up to four objects with taps of one to four fingers: when the last finger of a
// gesture lifts, the object for the most fingers that were down at once has its active state
// inverted, unless the gesture began on a UI control or its first finger moved (more than 3
// pixels in one frame, or beyond the tap slop between going down and lifting). Sits on any
// object of the viewer; reads touches every frame.
#pragma once

#include <cstdint>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"

namespace quarvel {

class ToggleObjectActive : public Component {
 public:
  Ref<SceneObject> oneTouch;
  Ref<SceneObject> twoTouch;
  Ref<SceneObject> threeTouch;
  Ref<SceneObject> fourTouch;
  std::int32_t max_touch = 0;  // the most fingers down at once in the current gesture
  bool touchUI = false;        // the current gesture's first finger went down over a UI control
  bool moved = false;          // the current gesture's first finger moved

  void Start() override;
  void Update() override;

 private:
  int firstFinger_ = -1;
  Vector2 firstDown_{0.0f};
};

}  // namespace quarvel
