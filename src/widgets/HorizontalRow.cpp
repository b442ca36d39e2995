#include "widgets/HorizontalRow.h"

#include <vector>

#include "platform/reflect/Register.h"
#include "platform/ui/RectTransform.h"

namespace quarvel {

void HorizontalRow::Arrange() {
  Ref<Transform> row = transform();
  if (!row) return;
  std::vector<RectTransform*> cells;
  for (int i = 0; i < row->childCount(); ++i) {
    Ref<Transform> child = row->GetChild(i);
    if (!child || !child->gameObject() || !child->gameObject()->activeSelf()) continue;
    if (auto* rect = dynamic_cast<RectTransform*>(child.Get()); rect != nullptr) cells.push_back(rect);
  }
  const auto n = static_cast<float>(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // Each cell spans its share of the anchors, less its part of the gaps, moved so that the gaps
    // fall between the cells and the outer edges stay on the row's.
    const auto index = static_cast<float>(i);
    RectTransform& cell = *cells[i];
    cell.anchorMin = Vector2(index / n, 0.0f);
    cell.anchorMax = Vector2((index + 1.0f) / n, 1.0f);
    cell.pivot = Vector2(0.5f, 0.5f);
    cell.sizeDelta = Vector2(-spacing * (n - 1.0f) / n, 0.0f);
    cell.anchoredPosition = Vector2(spacing * (2.0f * index - (n - 1.0f)) / (2.0f * n), 0.0f);
  }
}

namespace {
const bool kRegistered =
    reflect::Register<HorizontalRow>("HorizontalRow").Base<Component>().Field("spacing", &HorizontalRow::spacing);
}  // namespace

}  // namespace quarvel
