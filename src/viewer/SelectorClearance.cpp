/*
 * Converts an overlap measured in screen pixels into an offset in canvas units. Awake records the
 * authored position, and each Update starts from it again, so lifts never add up and a changed
 * screen size is followed.
 */
#include "viewer/SelectorClearance.h"

#include <algorithm>

#include "platform/engine/Screen.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "viewer/SceneSelector.h"

namespace quarvel {

float SelectorClearanceLift(const Rect& screenRect, int width, int height, float margin) {
  const Rect button = SceneSelectorRect(width, height);  // GUI space: origin at the top left
  const float buttonLeft = button.x;
  const float buttonRight = button.x + button.width;
  // On a 1080 pixel high screen the button's y is 885, so its top is 195 above the bottom.
  const float buttonTop = static_cast<float>(height) - button.y;  // in screen space
  const bool sideBySide = screenRect.x + screenRect.width <= buttonLeft || screenRect.x >= buttonRight;
  if (sideBySide) return 0.0f;
  // With a margin of 12, a bottom edge at 40 gives 195 + 12 - 40 = 167; from 207 up the lift is 0.
  return std::max(0.0f, buttonTop + margin - screenRect.y);
}

void SelectorClearance::Awake() {
  if (auto rect = GetComponent<RectTransform>()) {
    authoredPosition_ = rect->anchoredPosition;
    hasAuthoredPosition_ = true;
  }
}

void SelectorClearance::Update() {
  auto rect = GetComponent<RectTransform>();
  auto canvas = GetComponentInParent<Canvas>();
  if (!rect || !canvas || !hasAuthoredPosition_) return;
  const int width = Screen::width();
  const int height = Screen::height();
  const float scale = canvas->EffectiveScaleFactor(Vector2(static_cast<float>(width), static_cast<float>(height)));
  if (scale <= 0.0f) return;
  // Measured with last frame's lift still applied, the rectangle would seem clear and drop back
  // every other frame.
  rect->anchoredPosition = authoredPosition_;
  const float lift = SelectorClearanceLift(rect->ScreenRect(), width, height, marginPixels);
  rect->anchoredPosition = Vector2(authoredPosition_.x, authoredPosition_.y + lift / scale);
}

namespace {

const bool kRegistered = reflect::Register<SelectorClearance>("SelectorClearance")
                             .Base<Component>()
                             .Field("marginPixels", &SelectorClearance::marginPixels);

}  // namespace

}  // namespace quarvel
