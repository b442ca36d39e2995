/*
 * Fits a sphere to points by repeating one update. FitSphere rejects empty or non-finite input,
 * guesses centre and radius from means, then feeds each point's signed distance from the current
 * sphere to SolveLeastSquares, whose result becomes the next sphere. Afterwards it measures the
 * misses and adds warnings.
 */
#include "coil/SphereFit.h"

#include <cmath>

namespace quarvel {

namespace {

// Serves both as the stop threshold for the centre's movement and as the distance below which two
// points coincide.
constexpr float kStopDistance = 0.000001f;
constexpr int kLastStep = 100;
constexpr float kMissTolerance = 0.001f;  // metres: a point farther than 1 mm is missed

}  // namespace

Vector4 SolveLeastSquares(const std::vector<Vector3>& points, const std::vector<float>& distances) {
  Vector4 sum(0.0f);
  // Extra entries in the longer list are ignored. One point (1, 0, 0) with distance 2 gives x = 2
  // and w = sqrt(4 + 4), about 2.83.
  for (std::size_t i = 0; i < points.size() && i < distances.size(); ++i) {
    const float d = distances[i];
    sum.x += d * points[i].x;
    sum.y += d * points[i].y;
    sum.z += d * points[i].z;
    sum.w += d * d;
  }
  return {sum.x, sum.y, sum.z, std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z + sum.w)};
}

SphereFit FitSphere(const std::vector<Vector3>& points) {
  SphereFit fit;
  if (points.empty()) {
    fit.error = "no points to fit";
    return fit;
  }
  // A NaN would spread through the sums, and the stop test below would then never be true.
  for (const Vector3& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      fit.error = "a point is not finite: " + ToString(p);
      return fit;
    }
  }
  const auto n = static_cast<float>(points.size());
  Vector3 centre(0.0f);
  for (const Vector3& p : points) centre += p;
  centre /= n;
  float radius = 0.0f;
  for (const Vector3& p : points) radius += glm::length(p - centre);
  radius /= n;
  std::vector<float> distances(points.size());
  for (int k = 0;; ++k) {
    for (std::size_t i = 0; i < points.size(); ++i) distances[i] = glm::length(points[i] - centre) - radius;
    const Vector4 v = SolveLeastSquares(points, distances);
    const Vector3 next(v.x, v.y, v.z);
    const float moved = glm::length(next - centre);
    centre = next;
    radius = v.w;
    fit.steps = k + 1;
    if (k == kLastStep || moved < kStopDistance) break;
  }
  // Means only that the update ran; largestMiss and the warnings tell how good the sphere is.
  fit.ok = true;
  fit.centre = centre;
  fit.radius = radius;
  for (const Vector3& p : points)
    fit.largestMiss = std::max(fit.largestMiss, std::fabs(glm::length(p - centre) - radius));

  bool coincident = false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t j = i + 1; j < points.size(); ++j)
      coincident |= glm::length(points[i] - points[j]) < kStopDistance;
  }
  if (coincident) {
    fit.warnings.emplace_back("two points coincide, so they do not fix a sphere");
  } else if (points.size() >= 3) {
    bool spread = false;
    const Vector3 a = points[0];
    for (std::size_t i = 1; i < points.size() && !spread; ++i) {
      for (std::size_t j = i + 1; j < points.size() && !spread; ++j) {
        const Vector3 u = points[i] - a;
        const Vector3 w = points[j] - a;
        // The cross product's length is both lengths times the sine of the angle, so the test does
        // not depend on the points' scale. Coincident points were ruled out above, so neither
        // length is zero.
        spread = glm::length(glm::cross(u, w)) > 1e-6f * glm::length(u) * glm::length(w);
      }
    }
    if (!spread) fit.warnings.emplace_back("the points are collinear, so no sphere passes through them");
  }
  if (fit.largestMiss > kMissTolerance) {
    fit.warnings.emplace_back("the sphere misses a point by " + FormatFixed(fit.largestMiss * 1000.0f, 1) + " mm");
  }
  // True only if none of the first 100 updates met the stop threshold.
  if (fit.steps > kLastStep)
    fit.warnings.emplace_back("the fit did not settle in " + std::to_string(fit.steps) + " steps");
  return fit;
}

}  // namespace quarvel
