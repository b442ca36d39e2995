#include "coil/SphereFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace quarvel {

namespace {

constexpr float kCoincident = 0.000001f;  // metres
constexpr float kMissTolerance = 0.001f;  // metres: a point farther than 1 mm is missed
// Relative to the points' extent: below this a set is taken as lying on a line or in a plane.
constexpr double kFlatness = 1e-6;
constexpr int kMostSteps = 50;
constexpr double kSettled = 1e-12;  // a step shorter than this (relative to the extent) ends the refinement

using Point3 = glm::dvec3;

// Solves the N × N system a·x = b by Gaussian elimination with partial pivoting; none when it is
// singular or nearly so.
template <std::size_t N>
std::optional<std::array<double, N>> Solve(std::array<std::array<double, N>, N> a, std::array<double, N> b) {
  double largest = 0.0;
  for (const auto& row : a) {
    for (double v : row) largest = std::max(largest, std::fabs(v));
  }
  if (!(largest > 0.0)) return std::nullopt;
  for (std::size_t column = 0; column < N; ++column) {
    std::size_t pivot = column;
    for (std::size_t row = column + 1; row < N; ++row) {
      if (std::fabs(a[row][column]) > std::fabs(a[pivot][column])) pivot = row;
    }
    if (std::fabs(a[pivot][column]) <= 1e-12 * largest) return std::nullopt;
    std::swap(a[pivot], a[column]);
    std::swap(b[pivot], b[column]);
    for (std::size_t row = column + 1; row < N; ++row) {
      const double factor = a[row][column] / a[column][column];
      for (std::size_t k = column; k < N; ++k) a[row][k] -= factor * a[column][k];
      b[row] -= factor * b[column];
    }
  }
  std::array<double, N> x{};
  for (std::size_t i = N; i-- > 0;) {
    double sum = b[i];
    for (std::size_t k = i + 1; k < N; ++k) sum -= a[i][k] * x[k];
    x[i] = sum / a[i][i];
  }
  return x;
}

// A circle (D = 2) or sphere (D = 3) of points in D dimensions: the centre and the radius.
template <std::size_t D>
struct Round {
  std::array<double, D> centre{};
  double radius = 0.0;
};

template <std::size_t D>
double Distance(const std::array<double, D>& a, const std::array<double, D>& b) {
  double sum = 0.0;
  for (std::size_t k = 0; k < D; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
  return std::sqrt(sum);
}

// The algebraic fit: |q|² = 2c·q + k in the least-squares sense, r² = k + |c|².
template <std::size_t D>
std::optional<Round<D>> AlgebraicFit(const std::vector<std::array<double, D>>& points) {
  std::array<std::array<double, D + 1>, D + 1> normal{};
  std::array<double, D + 1> right{};
  for (const auto& q : points) {
    std::array<double, D + 1> row{};
    double squared = 0.0;
    for (std::size_t k = 0; k < D; ++k) {
      row[k] = 2.0 * q[k];
      squared += q[k] * q[k];
    }
    row[D] = 1.0;
    for (std::size_t i = 0; i <= D; ++i) {
      for (std::size_t j = 0; j <= D; ++j) normal[i][j] += row[i] * row[j];
      right[i] += row[i] * squared;
    }
  }
  const auto solved = Solve<D + 1>(normal, right);
  if (!solved) return std::nullopt;
  Round<D> round;
  double radiusSquared = (*solved)[D];
  for (std::size_t k = 0; k < D; ++k) {
    round.centre[k] = (*solved)[k];
    radiusSquared += round.centre[k] * round.centre[k];
  }
  if (!(radiusSquared > 0.0)) return std::nullopt;
  round.radius = std::sqrt(radiusSquared);
  return round;
}

template <std::size_t D>
double SquaredMisses(const std::vector<std::array<double, D>>& points, const Round<D>& round) {
  double sum = 0.0;
  for (const auto& q : points) {
    const double miss = Distance(q, round.centre) - round.radius;
    sum += miss * miss;
  }
  return sum;
}

// Gauss–Newton on the geometric misses |q − c| − r. A step that does not lower their squared sum
// ends the refinement (the estimate is as good as these steps make it). Returns whether it
// settled within kMostSteps; `steps` counts the steps taken.
template <std::size_t D>
bool Refine(const std::vector<std::array<double, D>>& points, Round<D>& round, int& steps) {
  double cost = SquaredMisses(points, round);
  for (steps = 0; steps < kMostSteps;) {
    std::array<std::array<double, D + 1>, D + 1> normal{};
    std::array<double, D + 1> right{};
    for (const auto& q : points) {
      const double length = Distance(q, round.centre);
      std::array<double, D + 1> row{};
      // A point at the centre pulls on the radius only.
      if (length > 0.0) {
        for (std::size_t k = 0; k < D; ++k) row[k] = -(q[k] - round.centre[k]) / length;
      }
      row[D] = -1.0;
      const double miss = length - round.radius;
      for (std::size_t i = 0; i <= D; ++i) {
        for (std::size_t j = 0; j <= D; ++j) normal[i][j] += row[i] * row[j];
        right[i] -= row[i] * miss;
      }
    }
    const auto step = Solve<D + 1>(normal, right);
    if (!step) return true;
    Round<D> next = round;
    double stepLength = 0.0;
    for (std::size_t k = 0; k < D; ++k) next.centre[k] += (*step)[k];
    next.radius += (*step)[D];
    for (double v : *step) stepLength += v * v;
    const double nextCost = SquaredMisses(points, next);
    if (!(nextCost <= cost) || !(next.radius > 0.0)) return true;
    round = next;
    cost = nextCost;
    ++steps;
    if (std::sqrt(stepLength) < kSettled) return true;
  }
  return false;
}

// The circumcentre of a triangle, in its plane.
Point3 Circumcentre(const Point3& a, const Point3& b, const Point3& c) {
  const Point3 u = b - a;
  const Point3 v = c - a;
  const Point3 normal = glm::cross(u, v);
  return a + glm::cross(glm::dot(u, u) * v - glm::dot(v, v) * u, normal) / (2.0 * glm::dot(normal, normal));
}

}  // namespace

Vector4 SolveLeastSquares(const std::vector<Vector3>& points) {
  if (points.size() < 4) return Vector4(0.0f);
  Point3 mean(0.0);
  for (const Vector3& p : points) mean += Point3(p);
  mean /= static_cast<double>(points.size());
  double scale = 0.0;
  for (const Vector3& p : points) scale = std::max(scale, glm::length(Point3(p) - mean));
  if (!(scale > 0.0)) return Vector4(0.0f);
  // Centred and scaled to the unit ball, so the normal equations stay well conditioned at any
  // distance from the origin.
  std::vector<std::array<double, 3>> scaled;
  for (const Vector3& p : points) {
    const Point3 q = (Point3(p) - mean) / scale;
    scaled.push_back({q.x, q.y, q.z});
  }
  const auto round = AlgebraicFit<3>(scaled);
  if (!round) return Vector4(0.0f);
  const Point3 centre = mean + scale * Point3(round->centre[0], round->centre[1], round->centre[2]);
  return {static_cast<float>(centre.x), static_cast<float>(centre.y), static_cast<float>(centre.z),
          static_cast<float>(round->radius * scale)};
}

SphereFit FitSphere(const std::vector<Vector3>& points) {
  SphereFit fit;
  if (points.empty()) {
    fit.error = "no points to fit";
    return fit;
  }
  for (const Vector3& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      fit.error = "a point is not finite: " + ToString(p);
      return fit;
    }
  }
  std::vector<Point3> p;
  for (const Vector3& v : points) p.emplace_back(v);
  const Point3 origin = p.front();
  // The farthest point from the first, then the farthest from the line through both: these span
  // the points' plane, and the farthest from that plane says whether they leave it.
  std::size_t far = 0;
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (glm::length(p[i] - origin) > glm::length(p[far] - origin)) far = i;
  }
  const double extent = glm::length(p[far] - origin);
  const Point3 along = extent > 0.0 ? (p[far] - origin) / extent : Point3(0.0);
  std::size_t wide = 0;
  double wideDistance = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Point3 d = p[i] - origin;
    const double off = glm::length(d - glm::dot(d, along) * along);
    if (off > wideDistance) {
      wide = i;
      wideDistance = off;
    }
  }
  const bool collinear = !(wideDistance > kFlatness * extent);
  Point3 normal(0.0);
  double outOfPlane = 0.0;
  if (!collinear) {
    normal = glm::normalize(glm::cross(p[far] - origin, p[wide] - origin));
    for (const Point3& q : p) outOfPlane = std::max(outOfPlane, std::fabs(glm::dot(q - origin, normal)));
  }
  const bool flat = collinear || !(outOfPlane > kFlatness * extent);

  Point3 centre(0.0);
  double radius = 0.0;
  bool settled = true;
  if (collinear) {
    // No sphere passes through points on a line: the smallest one holding them, about the
    // middle of the two outermost.
    double low = 0.0;
    double high = 0.0;
    for (const Point3& q : p) {
      low = std::min(low, glm::dot(q - origin, along));
      high = std::max(high, glm::dot(q - origin, along));
    }
    centre = origin + (low + high) * 0.5 * along;
    radius = (high - low) * 0.5;
    fit.kind = SphereFitKind::SmallestHolding;
  } else if (flat && p.size() == 3) {
    centre = Circumcentre(p[0], p[1], p[2]);
    radius = glm::length(p[0] - centre);
    fit.kind = SphereFitKind::SmallestThroughPoints;
  } else if (flat) {
    // In one plane: the best circle in that plane, which is the smallest sphere near them all.
    const Point3 across = glm::cross(normal, along);
    std::vector<std::array<double, 2>> planar;
    for (const Point3& q : p)
      planar.push_back({glm::dot(q - origin, along) / extent, glm::dot(q - origin, across) / extent});
    std::optional<Round<2>> round = AlgebraicFit<2>(planar);
    if (round) settled = Refine<2>(planar, *round, fit.steps);
    if (round) {
      centre = origin + extent * (round->centre[0] * along + round->centre[1] * across);
      radius = round->radius * extent;
    }
    fit.kind = SphereFitKind::SmallestThroughPoints;
  } else {
    Point3 mean(0.0);
    for (const Point3& q : p) mean += q;
    mean /= static_cast<double>(p.size());
    double scale = 0.0;
    for (const Point3& q : p) scale = std::max(scale, glm::length(q - mean));
    std::vector<std::array<double, 3>> scaled;
    for (const Point3& q : p) {
      const Point3 s = (q - mean) / scale;
      scaled.push_back({s.x, s.y, s.z});
    }
    std::optional<Round<3>> round = AlgebraicFit<3>(scaled);
    if (round) settled = Refine<3>(scaled, *round, fit.steps);
    if (round) {
      centre = mean + scale * Point3(round->centre[0], round->centre[1], round->centre[2]);
      radius = round->radius * scale;
    }
    fit.kind = SphereFitKind::LeastSquares;
  }
  fit.ok = true;
  fit.centre = Vector3(centre);
  fit.radius = static_cast<float>(radius);
  double largestMiss = 0.0;
  for (const Point3& q : p) largestMiss = std::max(largestMiss, std::fabs(glm::length(q - centre) - radius));
  fit.largestMiss = static_cast<float>(largestMiss);

  bool coincident = false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t j = i + 1; j < points.size(); ++j) coincident |= glm::length(points[i] - points[j]) < kCoincident;
  }
  if (coincident) {
    fit.warnings.emplace_back("two points coincide, so they do not fix a sphere");
  } else if (points.size() >= 3 && collinear) {
    fit.warnings.emplace_back("the points are collinear, so no sphere passes through them");
  }
  if (fit.largestMiss > kMissTolerance) {
    fit.warnings.emplace_back("the sphere misses a point by " + FormatFixed(fit.largestMiss * 1000.0f, 1) + " mm");
  }
  if (!settled) fit.warnings.emplace_back("the fit did not settle in " + std::to_string(fit.steps) + " steps");
  return fit;
}

}  // namespace quarvel
