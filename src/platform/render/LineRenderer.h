#pragma once

#include <utility>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Renderer.h"

namespace quarvel {

// Draws a polyline as a camera-facing ribbon with widths and colours blended from start to end.
class LineRenderer : public Renderer {
 public:
  bool useWorldSpace = true;  // false: positions are local to the object
  bool loop = false;
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  float widthMultiplier = 1.0f;
  Color startColor = colors::kWhite;
  Color endColor = colors::kWhite;

  [[nodiscard]] int positionCount() const { return static_cast<int>(positions.size()); }
  void SetPositionCount(int count);
  // Out-of-range indices are ignored (and give (0, 0, 0)).
  void SetPosition(int index, const Vector3& position);
  [[nodiscard]] Vector3 GetPosition(int index) const;
  void SetPositions(std::vector<Vector3> value) { positions = std::move(value); }

  std::vector<Vector3> positions;
};

}  // namespace quarvel
