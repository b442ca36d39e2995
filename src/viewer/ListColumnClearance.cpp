/*
 * Works out the rectangle afresh from its authored state each frame: Update restores position,
 * size and fonts, measures, asks ClearOfColumn for a place beside ListObjects' column and applies
 * the difference. It needs the authored values that Awake stores and returns at once without them.
 * Since nothing accumulates, the rectangle goes back by itself when the column disappears.
 */
#include "viewer/ListColumnClearance.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Screen.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/RectTransform.h"
#include "viewer/ListObjects.h"

namespace quarvel {

Rect ClearOfColumn(const Rect& rect, const Rect& column, float screenWidth, float margin, float rightInset) {
  if (column.width <= 0.0f || column.height <= 0.0f) return rect;
  const bool meet = rect.x < column.xMax() + margin && column.x < rect.xMax() && rect.y < column.y + column.height &&
                    column.y < rect.y + rect.height;
  if (!meet) return rect;
  const float left = column.xMax() + margin;
  // A rectangle from x 100 to 400, a column ending at 200 and a margin of 12 on a 1000-pixel
  // screen give left 212 and right 400. The outer max makes the width 0 rather than negative when
  // no room is left.
  const float right = std::max(left, std::min(rect.xMax(), screenWidth - std::max(margin, rightInset)));
  return {left, rect.y, right - left, rect.height};
}

void ListColumnClearance::Awake() {
  if (auto rect = GetComponent<RectTransform>()) {
    authoredPosition_ = rect->anchoredPosition;
    authoredSize_ = rect->sizeDelta;
    hasAuthored_ = true;
  }
  for (const Ref<Text>& label : GetComponentsInChildren<Text>(true)) labels_.emplace_back(label, label->fontSize);
}

void ListColumnClearance::Update() {
  auto rect = GetComponent<RectTransform>();
  auto canvas = GetComponentInParent<Canvas>();
  if (!rect || !canvas || !hasAuthored_) return;
  const float width = static_cast<float>(Screen::width());
  const float height = static_cast<float>(Screen::height());
  const float scale = canvas->EffectiveScaleFactor(Vector2(width, height));
  if (scale <= 0.0f) return;
  // The restore must come before ScreenRect: measured in its narrowed place, the rectangle would
  // no longer meet the column and would stay narrow after the list had gone.
  rect->anchoredPosition = authoredPosition_;
  rect->sizeDelta = authoredSize_;
  for (const auto& [label, size] : labels_) {
    if (label) label->fontSize = size;
  }
  const Rect gui = ListObjects::ColumnRect();
  // GUI space counts y down from the top, ScreenRect up from the bottom: a 64-high box at y 10 on
  // a 1000-pixel screen lands at y 926.
  const Rect column{gui.x, height - gui.y - gui.height, gui.width, gui.height};
  const Rect now = rect->ScreenRect();
  const Rect clear = ClearOfColumn(now, column, width, marginPixels, rightInset * scale);
  if (clear.x == now.x && clear.width == now.width) return;
  // The pivot's move, in canvas units, for the new left edge and width.
  const float pivotBefore = now.x + rect->pivot.x * now.width;
  const float pivotAfter = clear.x + rect->pivot.x * clear.width;
  // With pivot 0.5, narrowing 100..400 to 212..400 moves the pivot from 250 to 306; at scale 2
  // that is 28 canvas units, and the width shrinks by 56.
  rect->anchoredPosition = Vector2(authoredPosition_.x + (pivotAfter - pivotBefore) / scale, authoredPosition_.y);
  rect->sizeDelta = Vector2(authoredSize_.x + (clear.width - now.width) / scale, authoredSize_.y);
  for (const auto& [label, size] : labels_) {
    auto* box = label ? label->rectTransform() : nullptr;
    if (box == nullptr) continue;
    const Rect room = box->rect();
    // Rounded up so the limit is not undercut: size 32 at 0.6 is 19.2, which gives 20.
    const int smallest = static_cast<int>(std::ceil(static_cast<float>(size) * smallestFontScale));
    label->fontSize = FittingFontSize(label->text, size, smallest, room.width, room.height);
  }
}

namespace {

const bool kRegistered = reflect::Register<ListColumnClearance>("ListColumnClearance")
                             .Base<Component>()
                             .Field("marginPixels", &ListColumnClearance::marginPixels)
                             .Field("smallestFontScale", &ListColumnClearance::smallestFontScale)
                             .Field("rightInset", &ListColumnClearance::rightInset);

}  // namespace

}  // namespace quarvel
