/*
 * Pins a label to a view's rectangle by rewriting its anchors, pivot and position in each
 * LateUpdate, so a changed `view->rect` is picked up without any notification. A missing view or
 * RectTransform ends the pass before anything is written.
 */
#include "spine/ViewMark.h"

#include "platform/reflect/Register.h"
#include "platform/ui/RectTransform.h"

namespace quarvel {

void ViewMark::LateUpdate() {
  if (!missing_.Check(static_cast<bool>(view), "view")) return;
  Ref<RectTransform> rect = transform().As<RectTransform>();
  if (!missing_.Check(static_cast<bool>(rect), "a RectTransform on its object")) return;
  const Rect r = view->rect;
  // With `place` (1, 1) and a view at (0, 0.5) sized 0.5 by 0.5, the anchor is (0.5, 1) and the
  // shift below is (-16, -16 - topClearance) at the default offset.
  const Vector2 anchor(r.x + place.x * r.width, r.y + place.y * r.height);
  rect->anchorMin = rect->anchorMax = anchor;
  rect->pivot = place;
  // Inwards from each edge the label sits on; a label centred on an edge stays centred.
  Vector2 shift(0.0f);
  if (place.x <= 0.0f) shift.x = offset.x;
  if (place.x >= 1.0f) shift.x = -offset.x;
  if (place.y <= 0.0f) shift.y = offset.y + (r.y <= 0.0f ? bottomClearance : 0.0f);
  if (place.y >= 1.0f) shift.y = -offset.y - (r.yMax() >= 1.0f ? topClearance : 0.0f);
  rect->anchoredPosition = shift;
  if (Ref<Text> text = GetComponent<Text>()) {
    const bool shown = view->isActiveAndEnabled();
    if (text->enabled() != shown) text->SetEnabled(shown);
  }
}

namespace {

const bool kRegistered = reflect::Register<ViewMark>("ViewMark")
                             .Base<Component>()
                             .Field("view", &ViewMark::view)
                             .Field("place", &ViewMark::place)
                             .Field("offset", &ViewMark::offset)
                             .Field("bottomClearance", &ViewMark::bottomClearance)
                             .Field("topClearance", &ViewMark::topClearance);

}  // namespace

}  // namespace quarvel
