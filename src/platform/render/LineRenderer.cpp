/*
 * Bounds-checked access to the line's points: a negative count becomes 0, and a bad index is
 * harmless both when writing and when reading.
 */
#include "platform/render/LineRenderer.h"

#include <algorithm>

namespace quarvel {

void LineRenderer::SetPositionCount(int count) { positions.resize(static_cast<std::size_t>(std::max(count, 0))); }

void LineRenderer::SetPosition(int index, const Vector3& position) {
  if (index < 0 || index >= positionCount()) return;
  positions[static_cast<std::size_t>(index)] = position;
}

Vector3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= positionCount()) return Vector3(0.0f);
  return positions[static_cast<std::size_t>(index)];
}

}  // namespace quarvel
