// Keeps a UI rectangle (a footer of buttons) clear of the scene-switch button of SceneSelector,
// whose place is fixed in screen pixels at the bottom right: each frame, wherever the rectangle
// at its authored place would reach into that button, it is raised until its bottom edge lies
// `marginPixels` above the button's top edge. On a screen where they do not meet it stays where
// it was authored. Main thread; on the rectangle's own object, under a Canvas.
#pragma once

#include "platform/core/Math.h"
#include "platform/engine/Component.h"

namespace quarvel {

class SelectorClearance : public Component {
 public:
  float marginPixels = 12.0f;

  void Awake() override;
  void Update() override;

 private:
  Vector2 authoredPosition_{0.0f, 0.0f};
  bool hasAuthoredPosition_ = false;
};

// How many screen pixels a rectangle (screen space, origin at the bottom left) must rise to clear
// the scene-switch button on a `width` x `height` screen by `margin` pixels; 0 when they do not
// meet.
[[nodiscard]] float SelectorClearanceLift(const Rect& screenRect, int width, int height, float margin);

}  // namespace quarvel
