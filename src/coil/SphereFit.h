// The sphere fit of the coil module, as plain functions on points. Four or more points that do
// not lie in one plane get the closed-form algebraic least-squares sphere (|p|² = 2c·p + k),
// refined by Gauss–Newton steps on the geometric distances |p − c| − r. Three points (or more in
// one plane) fix no single sphere: the fit takes the smallest sphere through them, whose centre
// lies in their plane (for three points the circumcentre, radius the circumradius). The result
// says how far the points are from the sphere found and what makes a set of points unfit, so a
// caller can warn about it. Any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace quarvel {

enum class SphereFitKind {
  LeastSquares = 0,           // the points fix the sphere (four or more, not in one plane)
  SmallestThroughPoints = 1,  // the points lie in one plane: the smallest sphere through them
  SmallestHolding = 2         // the points lie on a line: no sphere passes through them
};

struct SphereFit {
  bool ok = false;  // false: no fit was made (see `error`)
  std::string error;
  SphereFitKind kind = SphereFitKind::LeastSquares;
  Vector3 centre{0.0f};
  float radius = 0.0f;
  int steps = 0;             // Gauss–Newton steps made after the closed-form fit
  float largestMiss = 0.0f;  // largest | |p − centre| − radius | over the points
  std::vector<std::string> warnings;
};

// The closed-form algebraic least-squares sphere of the points: the centre in x, y, z and the
// radius in w. All zero when the points do not fix one (fewer than four, or all in one plane).
[[nodiscard]] Vector4 SolveLeastSquares(const std::vector<Vector3>& points);
[[nodiscard]] SphereFit FitSphere(const std::vector<Vector3>& points);

}  // namespace quarvel
