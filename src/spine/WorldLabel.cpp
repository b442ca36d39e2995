/*
 * Projects the target's offset position through `view` in each LateUpdate, first to decide whether
 * the label's Text shows and then, only if it does, to place the label. A missing reference ends
 * the pass early and leaves the label as it was.
 */
#include "spine/WorldLabel.h"

#include "platform/engine/Screen.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace quarvel {

void WorldLabel::LateUpdate() {
  if (!missing_.Check(static_cast<bool>(view), "view") || !missing_.Check(static_cast<bool>(target), "target")) return;
  Ref<RectTransform> rect = transform().As<RectTransform>();
  Ref<Canvas> canvas = GetComponentInParent<Canvas>();
  if (!missing_.Check(static_cast<bool>(rect), "a RectTransform on its object") ||
      !missing_.Check(static_cast<bool>(canvas), "a Canvas above it")) {
    return;
  }
  const Vector3 point = view->WorldToScreenPoint(target->position() + offset);
  // A point behind the camera can still project inside the picture, so the depth test is needed
  // beside the rectangle test.
  const bool shown = view->isActiveAndEnabled() && point.z > 0.0f && view->pixelRect().Contains({point.x, point.y});
  if (Ref<Text> text = GetComponent<Text>()) {
    if (text->enabled() != shown) text->SetEnabled(shown);
  }
  if (!shown) return;
  const float scale =
      canvas->EffectiveScaleFactor({static_cast<float>(Screen::width()), static_cast<float>(Screen::height())});
  rect->anchorMin = rect->anchorMax = {0.0f, 0.0f};
  // Turns screen pixels into canvas units: (600, 300) at scale 2 gives (300, 150). A scale of zero
  // or less counts as 1.
  rect->anchoredPosition = Vector2(point.x, point.y) / (scale > 0.0f ? scale : 1.0f);
}

namespace {

const bool kRegistered = reflect::Register<WorldLabel>("WorldLabel")
                             .Base<Component>()
                             .Field("target", &WorldLabel::target)
                             .Field("view", &WorldLabel::view)
                             .Field("offset", &WorldLabel::offset);

}  // namespace

}  // namespace quarvel
