// The iterative sphere fit of the coil module, as plain functions on points: a first guess from
// the mean, then up to 101 steps of a weighted-sum update, stopping when the centre moves by
// less than 1e-6. The update is kept as the module has always computed it; the result says how
// far the points are from the sphere found and what makes a set of points unfit, so a caller can
// warn about it. Any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace quarvel {

struct SphereFit {
  bool ok = false;  // false: no fit was made (see `error`)
  std::string error;
  Vector3 centre{0.0f};
  float radius = 0.0f;
  int steps = 0;             // update steps made (1 to 101)
  float largestMiss = 0.0f;  // largest | |p − centre| − radius | over the points
  std::vector<std::string> warnings;
};

// Σ dᵢ·pᵢ in x, y, z, and the root of its squared length plus Σ dᵢ² in w.
[[nodiscard]] Vector4 SolveLeastSquares(const std::vector<Vector3>& points, const std::vector<float>& distances);
[[nodiscard]] SphereFit FitSphere(const std::vector<Vector3>& points);

}  // namespace quarvel
