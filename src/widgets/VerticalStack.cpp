/*
 * Walks the container's children in order with a running offset, hangs each active rectangle at
 * that depth below the top edge, and with fitHeight sets the container's own height to the total.
 */
#include "widgets/VerticalStack.h"

#include <algorithm>

#include "platform/reflect/Register.h"
#include "platform/ui/RectTransform.h"

namespace quarvel {

void VerticalStack::LateUpdate() { Arrange(); }

void VerticalStack::Arrange() {
  Ref<Transform> container = transform();
  if (!container) return;
  float offset = padding;
  for (int i = 0; i < container->childCount(); ++i) {
    Ref<Transform> child = container->GetChild(i);
    if (!child || !child->gameObject() || !child->gameObject()->activeSelf()) continue;
    auto* rect = dynamic_cast<RectTransform*>(child.Get());
    if (rect == nullptr) continue;
    // With both anchors on the parent's top edge, sizeDelta.y is the child's real height, and a
    // sizeDelta.x of zero means full width.
    rect->anchorMin = Vector2(0.0f, 1.0f);
    rect->anchorMax = Vector2(1.0f, 1.0f);
    rect->pivot = Vector2(0.5f, 1.0f);
    rect->sizeDelta.x = 0.0f;
    rect->anchoredPosition = Vector2(0.0f, -offset);
    offset += rect->sizeDelta.y + spacing;
  }
  if (!fitHeight) return;
  if (auto* own = dynamic_cast<RectTransform*>(container.Get()); own != nullptr) {
    // The loop adds a gap after the last child too, which comes off here. Padding 10, spacing 24
    // and heights 100 and 50 give 208 - 24 + 10 = 194.
    const float height = std::max(0.0f, offset - spacing + padding);
    // Compared first, so an unchanged height does not set off a layout pass every frame.
    if (own->sizeDelta.y != height) {
      own->sizeDelta.y = height;
      own->ApplyLayoutRecursive();
    }
  }
}

namespace {
const bool kRegistered = reflect::Register<VerticalStack>("VerticalStack")
                             .Base<Component>()
                             .Field("spacing", &VerticalStack::spacing)
                             .Field("padding", &VerticalStack::padding)
                             .Field("fitHeight", &VerticalStack::fitHeight);
}  // namespace

}  // namespace quarvel
