/*
 * Two stateless geometry helpers on world-space vectors. The first tests a ray against the
 * triangles of a mesh one by one and keeps the nearest crossing; the second builds the quaternion
 * that turns one direction onto another.
 */
#include "coil/ScalpSnap.h"

#include <cmath>

namespace quarvel {

std::optional<SurfaceHit> CastOnMesh(const Mesh& mesh, const Matrix4& localToWorld, const Vector3& origin,
                                     const Vector3& direction) {
  const float length = glm::length(direction);
  // Written as a negated test so that a NaN length is refused along with zero.
  if (!(length > 0.0f)) return std::nullopt;
  const Vector3 dir = direction / length;
  const std::vector<Vector3>& local = mesh.vertices();
  const std::vector<std::uint32_t> indices = mesh.triangles();
  std::optional<SurfaceHit> nearest;
  constexpr float kParallel = 1e-12f;
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    if (indices[i] >= local.size() || indices[i + 1] >= local.size() || indices[i + 2] >= local.size()) continue;
    // Corners go to world space before the test, so t is a world distance even when the matrix
    // scales the mesh.
    const Vector3 a = Vector3(localToWorld * Vector4(local[indices[i]], 1.0f));
    const Vector3 b = Vector3(localToWorld * Vector4(local[indices[i + 1]], 1.0f));
    const Vector3 c = Vector3(localToWorld * Vector4(local[indices[i + 2]], 1.0f));
    // Möller–Trumbore, both faces.
    const Vector3 ab = b - a;
    const Vector3 ac = c - a;
    const Vector3 p = glm::cross(dir, ac);
    const float det = glm::dot(ab, p);
    // A determinant near zero means a ray parallel to the triangle or a triangle without area;
    // dividing by it would give meaningless u, v and t.
    if (std::fabs(det) < kParallel) continue;
    const Vector3 s = origin - a;
    const float u = glm::dot(s, p) / det;
    if (u < 0.0f || u > 1.0f) continue;
    const Vector3 q = glm::cross(s, ab);
    const float v = glm::dot(dir, q) / det;
    if (v < 0.0f || u + v > 1.0f) continue;
    const float t = glm::dot(ac, q) / det;
    if (t < 0.0f || (nearest && t >= nearest->distance)) continue;
    Vector3 normal = glm::cross(ab, ac);
    const float area = glm::length(normal);
    if (!(area > 0.0f)) continue;
    normal /= area;
    if (glm::dot(normal, dir) > 0.0f) normal = -normal;
    nearest = SurfaceHit{origin + dir * t, normal, t};
  }
  return nearest;
}

Quaternion RotationBetween(const Vector3& from, const Vector3& to) {
  const Vector3 f = glm::normalize(from);
  const Vector3 t = glm::normalize(to);
  // Rounding can push the dot product just past 1, where acos returns NaN.
  const float cosine = glm::clamp(glm::dot(f, t), -1.0f, 1.0f);
  Vector3 axis = glm::cross(f, t);
  if (glm::length(axis) < 1e-6f) {
    if (cosine > 0.0f) return Quaternion(1.0f, 0.0f, 0.0f, 0.0f);
    // Opposite: any axis at right angles to `from`.
    axis = glm::cross(f, std::fabs(f.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0));
  }
  // Example: from (1, 0, 0) to (0, 1, 0) the cosine is 0 and the axis (0, 0, 1), a quarter turn
  // about Z.
  return glm::angleAxis(std::acos(cosine), glm::normalize(axis));
}

}  // namespace quarvel
