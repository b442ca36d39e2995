// Where a ray meets a mesh: the nearest triangle the ray crosses, the point and that triangle's
// normal turned towards the ray's origin. The coil uses it to land on the scalp when a drag ends.
#pragma once

#include <optional>

#include "platform/core/Math.h"
#include "platform/render/Mesh.h"

namespace quarvel {

struct SurfaceHit {
  Vector3 point{0.0f};
  Vector3 normal{0.0f, 1.0f, 0.0f};  // unit length, against the ray
  float distance = 0.0f;
};

// `localToWorld` places the mesh; `direction` need not be unit length (none for a zero one).
[[nodiscard]] std::optional<SurfaceHit> CastOnMesh(const Mesh& mesh, const Matrix4& localToWorld, const Vector3& origin,
                                                   const Vector3& direction);

// The rotation that turns `from` onto `to` by the shortest arc (both non-zero).
[[nodiscard]] Quaternion RotationBetween(const Vector3& from, const Vector3& to);

}  // namespace quarvel
