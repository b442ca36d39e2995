// ScrollRect: a scroll view. Dragging inside it (mouse or finger), or the mouse wheel over it,
// moves its content (vertically and/or horizontally) within the viewport, clamped so the content
// never leaves a gap at either end, also after the content shrank. Disabling the component stops
// scrolling. Buttons inside keep their clicks unless the press turns into a drag. An optional
// vertical scroll bar handle shows where the view is while the content moves and for a moment
// after. Main thread only.
#pragma once

#include "platform/engine/Event.h"
#include "platform/ui/EventInterfaces.h"
#include "platform/ui/RectTransform.h"

namespace quarvel {

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // this object's rectangle when empty
  bool horizontal = false;
  bool vertical = true;
  float scrollSensitivity = 1.0f;  // canvas units per wheel notch
  // A handle inside a track (its parent): sized and placed to show the visible part of the
  // content; shown only while the content moves and for `scrollbarSeconds` after. May be none.
  Ref<RectTransform> verticalScrollbarHandle;
  float scrollbarSeconds = 1.0f;
  Event<Vector2> onValueChanged;  // the normalised position after a move

  // 0 at the bottom (content scrolled to its end), 1 at the top; 0 when nothing can scroll.
  [[nodiscard]] float verticalNormalizedPosition();
  void SetVerticalNormalizedPosition(float value);
  [[nodiscard]] bool isDragging() const { return dragging_; }

  void OnInitializePotentialDrag(PointerEventData& eventData) override;
  void OnBeginDrag(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnEndDrag(PointerEventData& eventData) override;
  void OnScroll(PointerEventData& eventData) override;
  void OnDisable() override { dragging_ = false; }
  void LateUpdate() override;

 private:
  [[nodiscard]] RectTransform* viewRect();
  // Moves the content to `anchored` (axes allowed only), clamped to the viewport.
  void MoveContentTo(Vector2 anchored);
  // How far the content may move down (negative) and up (positive) on each axis, in its parent's units.
  void Limits(Vector2& low, Vector2& high);
  [[nodiscard]] float CanvasScale();

  void UpdateScrollbar();

  bool dragging_ = false;
  float lastMoveTime_ = -1000.0f;
  Vector2 pointerStart_{0.0f};
  Vector2 contentStart_{0.0f};
};

}  // namespace quarvel
