/*
 * Scrolls a content rectangle behind a view by changing its anchoredPosition. Drag, wheel and
 * SetVerticalNormalizedPosition each work out a target and hand it to MoveContentTo, which clamps
 * the step with Limits, lays the content out and raises onValueChanged. LateUpdate then pulls back
 * content that has left its range and refreshes the scrollbar handle. Rectangles are compared in
 * screen pixels, while positions are in the units of the content's parent, so CanvasScale converts
 * between the two.
 */
#include "platform/ui/ScrollRect.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/reflect/Register.h"

namespace quarvel {

// Falls back to this object's own rectangle when no viewport is set; null without an owner or when
// its transform is not a RectTransform, so callers check.
RectTransform* ScrollRect::viewRect() {
  if (viewport) return viewport.Get();
  return owner() != nullptr ? dynamic_cast<RectTransform*>(owner()->transformPtr()) : nullptr;
}

// Pixels per unit of anchoredPosition, taken from the parent's y scale for both axes. A zero scale
// becomes 1 because callers divide by the result.
float ScrollRect::CanvasScale() {
  RectTransform* parent = content ? content->parentRectTransform() : nullptr;
  const float scale = parent != nullptr ? parent->lossyScale().y : 1.0f;
  return scale != 0.0f ? scale : 1.0f;
}

// Yields the range of further movement from the present place, not of absolute positions. With
// scale 1, a view spanning y 0 to 100 and content spanning -300 to 100, low.y is 0 and high.y is
// 300: the content may only go up.
void ScrollRect::Limits(Vector2& low, Vector2& high) {
  low = high = Vector2(0.0f);
  RectTransform* view = viewRect();
  if (!content || view == nullptr) return;
  const Rect c = content->ScreenRect();
  const Rect v = view->ScreenRect();
  const float scale = CanvasScale();
  // Vertical: a content taller than the view may move until either edge meets the view's;
  // a shorter one keeps its top on the view's top.
  if (c.height > v.height) {
    low.y = (v.yMax() - c.yMax()) / scale;
    high.y = (v.y - c.y) / scale;
  } else {
    low.y = high.y = (v.yMax() - c.yMax()) / scale;
  }
  if (c.width > v.width) {
    low.x = (v.xMax() - c.xMax()) / scale;
    high.x = (v.x - c.x) / scale;
  } else {
    low.x = high.x = (v.x - c.x) / scale;
  }
}

void ScrollRect::MoveContentTo(Vector2 anchored) {
  if (!content) return;
  Vector2 low;
  Vector2 high;
  Limits(low, high);
  Vector2 delta = anchored - content->anchoredPosition;
  if (!horizontal) delta.x = 0.0f;
  if (!vertical) delta.y = 0.0f;
  // std::clamp needs ordered bounds, and a negative scale would swap low and high.
  delta.x = std::clamp(delta.x, std::min(low.x, high.x), std::max(low.x, high.x));
  delta.y = std::clamp(delta.y, std::min(low.y, high.y), std::max(low.y, high.y));
  // A step clamped to nothing raises no event and does not keep the scrollbar showing.
  if (delta == Vector2(0.0f)) return;
  content->anchoredPosition += delta;
  content->ApplyLayoutRecursive();
  lastMoveTime_ = Time::unscaledTime();
  onValueChanged.Invoke(Vector2(0.0f, verticalNormalizedPosition()));
}

// 1 means the top is in view, 0 the bottom. Content 400 high with its bottom 300 below that of a
// 100 high view gives 300 / 300 = 1.
float ScrollRect::verticalNormalizedPosition() {
  RectTransform* view = viewRect();
  if (!content || view == nullptr) return 0.0f;
  const Rect c = content->ScreenRect();
  const Rect v = view->ScreenRect();
  if (c.height <= v.height) return c.y > v.y ? 1.0f : 0.0f;
  return Clamp01((v.y - c.y) / (c.height - v.height));
}

void ScrollRect::SetVerticalNormalizedPosition(float value) {
  RectTransform* view = viewRect();
  if (!content || view == nullptr) return;
  const Rect c = content->ScreenRect();
  const Rect v = view->ScreenRect();
  if (c.height <= v.height) return;
  // The inverse of verticalNormalizedPosition: with 300 of overhang, 0.5 puts the content's bottom
  // 150 below the view's.
  const float targetBottom = v.y - Clamp01(value) * (c.height - v.height);
  const float shift = (targetBottom - c.y) / CanvasScale();
  MoveContentTo(content->anchoredPosition + Vector2(0.0f, shift));
}

void ScrollRect::LateUpdate() {
  if (!content) return;
  // Content that shrank (rows filtered out) moves back so no gap opens at an end.
  Vector2 low;
  Vector2 high;
  Limits(low, high);
  Vector2 back(0.0f);
  // Clamping zero gives the smallest correction: nothing while the range includes 0, -20 for a
  // range of -50 to -20. Unlike MoveContentTo, this raises no event and leaves lastMoveTime_
  // alone.
  if (vertical) back.y = std::clamp(0.0f, std::min(low.y, high.y), std::max(low.y, high.y));
  if (horizontal) back.x = std::clamp(0.0f, std::min(low.x, high.x), std::max(low.x, high.x));
  if (back != Vector2(0.0f)) {
    content->anchoredPosition += back;
    content->ApplyLayoutRecursive();
  }
  UpdateScrollbar();
}

// Expects content to be set, which LateUpdate has checked.
void ScrollRect::UpdateScrollbar() {
  if (!verticalScrollbarHandle) return;
  RectTransform* view = viewRect();
  SceneObject* handle = verticalScrollbarHandle->owner();
  if (view == nullptr || handle == nullptr) return;
  const Rect c = content->ScreenRect();
  const Rect v = view->ScreenRect();
  const bool moving = dragging_ || Time::unscaledTime() - lastMoveTime_ < scrollbarSeconds;
  const bool shown = isActiveAndEnabled() && c.height > v.height && moving;
  if (handle->activeSelf() != shown) handle->SetActive(shown);
  if (!shown) return;
  // The handle's share of the track, at least 5%. A 100 high view on 400 high content gives 0.25,
  // so at position 1 the anchors run from 0.75 to 1.
  const float size = std::clamp(v.height / c.height, 0.05f, 1.0f);
  const float bottom = verticalNormalizedPosition() * (1.0f - size);
  RectTransform& rect = *verticalScrollbarHandle;
  rect.anchorMin = Vector2(0.0f, bottom);
  rect.anchorMax = Vector2(1.0f, bottom + size);
  // With no size delta or offset, the handle fills exactly the span between its anchors.
  rect.sizeDelta = Vector2(0.0f);
  rect.anchoredPosition = Vector2(0.0f);
  rect.ApplyLayoutRecursive();
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) {}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
  if (eventData.button != PointerButton::Left || !content) return;
  dragging_ = true;
  // From where the press began, so the content follows the finger exactly past the threshold.
  pointerStart_ = eventData.pressPosition;
  contentStart_ = content->anchoredPosition;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
  if (!dragging_ || eventData.button != PointerButton::Left || !content) return;
  // Measured from the start of the drag rather than the last event, so after overshooting an end
  // the pointer must come back the same distance before the content moves again.
  const Vector2 moved = (eventData.position - pointerStart_) / CanvasScale();
  MoveContentTo(contentStart_ + moved);
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::OnScroll(PointerEventData& eventData) {
  if (!content) return;
  Vector2 delta = eventData.scrollDelta;
  // Wheel away from the user shows what is above: the content moves down.
  delta.y *= -1.0f;
  if (vertical && !horizontal) {
    // In a vertical-only list the stronger wheel axis drives the scrolling, so a sideways wheel
    // works too.
    if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
    delta.x = 0.0f;
  }
  MoveContentTo(content->anchoredPosition + delta * scrollSensitivity);
}

// The constant exists for its initializer, which registers the settings, the event and one method
// under the quoted names; drag state and lastMoveTime_ are not registered.
const bool kScrollRectRegistered =
    reflect::Register<ScrollRect>("ScrollRect")
        .Field("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
        .Field("verticalScrollbarHandle", &ScrollRect::verticalScrollbarHandle)
        .Field("scrollbarSeconds", &ScrollRect::scrollbarSeconds)
        .Field("onValueChanged", &ScrollRect::onValueChanged)
        .Method("SetVerticalNormalizedPosition", &ScrollRect::SetVerticalNormalizedPosition);

}  // namespace quarvel
