/*
 * Keeps the list of enabled cameras and converts points between screen pixels, viewport fractions
 * and world space. pixelRect scales the normalised rectangle by the current screen size, and the
 * aspect ratio, the projection and the screen conversions build on it. World conversions go
 * through worldToCameraMatrix or its inverse, and the screen versions chain through the viewport
 * ones. Nothing is cached, so a change of a field, the pose or the screen size shows in the next
 * call.
 */
#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/FrameSystems.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Transform.h"

namespace quarvel {

// Raw pointers that own nothing: OnDisable and the destructor both take the camera out, so no
// entry outlives its camera.
std::vector<Camera*> Camera::enabled_;
const bool Camera::resetRegistered_ = [] {
  FrameSystems::RegisterReset("render.cameras", [] { enabled_.clear(); });
  return true;
}();

Camera::~Camera() { std::erase(enabled_, this); }

void Camera::OnEnable() {
  if (std::find(enabled_.begin(), enabled_.end(), this) == enabled_.end()) enabled_.push_back(this);
}

void Camera::OnDisable() { std::erase(enabled_, this); }

Ref<Camera> Camera::main() {
  for (Camera* camera : enabled_) {
    SceneObject* object = camera->owner();
    if (object != nullptr && object->CompareTag("MainCamera") && camera->isActiveAndEnabled()) return Ref(camera);
  }
  return {};
}

std::vector<Ref<Camera>> Camera::allCameras() {
  std::vector<Ref<Camera>> cameras;
  for (Camera* camera : enabled_) {
    if (camera->isActiveAndEnabled()) cameras.emplace_back(camera);
  }
  return cameras;
}

Rect Camera::pixelRect() const {
  const float w = static_cast<float>(Screen::width());
  const float h = static_cast<float>(Screen::height());
  return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

// An empty rectangle gives 1, which keeps the divisions by aspect in WorldToViewportPoint and the
// projection finite.
float Camera::aspect() const {
  const Rect p = pixelRect();
  return p.height > 0.0f && p.width > 0.0f ? p.width / p.height : 1.0f;
}

Matrix4 Camera::worldToCameraMatrix() const {
  const Transform* t = owner() ? owner()->transformPtr() : nullptr;
  if (t == nullptr) return Matrix4(1.0f);
  // Scale of the camera's object does not change what it sees.
  const Matrix4 pose = glm::translate(Matrix4(1.0f), t->position()) * glm::mat4_cast(t->rotation());
  return glm::inverse(pose);
}

Matrix4 Camera::projectionMatrix() const {
  const float a = aspect();
  // The near plane is kept above zero and the far plane beyond it, because the projection divides
  // by the distance between them; near 0.3 and far 0.1 become 0.3 and 0.301.
  const float n = std::max(nearClipPlane, 1e-4f);
  const float f = std::max(farClipPlane, n + 1e-3f);
  if (orthographic) {
    const float s = orthographicSize;
    return glm::orthoLH_NO(-s * a, s * a, -s, s, n, f);
  }
  return glm::perspectiveLH_NO(glm::radians(std::clamp(fieldOfView, 1e-3f, 179.0f)), a, n, f);
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& screen) const {
  const Rect p = pixelRect();
  const float x = p.width != 0.0f ? (screen.x - p.x) / p.width : 0.0f;
  const float y = p.height != 0.0f ? (screen.y - p.y) / p.height : 0.0f;
  return {x, y, screen.z};
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& viewport) const {
  const Rect p = pixelRect();
  return {p.x + viewport.x * p.width, p.y + viewport.y * p.height, viewport.z};
}

// Works in camera space first, where the view's half height at distance z is tan(fov / 2) * z.
// With a 60 degree view, aspect 2 and viewport (1, 0.5, 10) that is about 5.77, so the local point
// is (11.55, 0, 10) before the pose moves it into the world.
Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
  const float ndcX = viewport.x * 2.0f - 1.0f;
  const float ndcY = viewport.y * 2.0f - 1.0f;
  const float a = aspect();
  Vector3 local;
  if (orthographic) {
    local = {ndcX * orthographicSize * a, ndcY * orthographicSize, viewport.z};
  } else {
    const float halfHeight = std::tan(glm::radians(fieldOfView) * 0.5f) * viewport.z;
    local = {ndcX * halfHeight * a, ndcY * halfHeight, viewport.z};
  }
  const Matrix4 cameraToWorld = glm::inverse(worldToCameraMatrix());
  return Vector3(cameraToWorld * Vector4(local, 1.0f));
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
  return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
  const Vector3 local = Vector3(worldToCameraMatrix() * Vector4(world, 1.0f));
  const float a = aspect();
  float ndcX = 0.0f, ndcY = 0.0f;
  if (orthographic) {
    ndcX = orthographicSize != 0.0f ? local.x / (orthographicSize * a) : 0.0f;
    ndcY = orthographicSize != 0.0f ? local.y / orthographicSize : 0.0f;
  } else {
    // Behind the camera halfHeight is negative, which mirrors x and y, so callers have to check
    // the sign of z. At z = 0 the result is the viewport's centre.
    const float halfHeight = std::tan(glm::radians(fieldOfView) * 0.5f) * local.z;
    ndcX = halfHeight != 0.0f ? local.x / (halfHeight * a) : 0.0f;
    ndcY = halfHeight != 0.0f ? local.y / halfHeight : 0.0f;
  }
  return {(ndcX + 1.0f) * 0.5f, (ndcY + 1.0f) * 0.5f, local.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Ray Camera::ViewportPointToRay(const Vector3& viewport) const {
  const Matrix4 cameraToWorld = glm::inverse(worldToCameraMatrix());
  if (orthographic) {
    const Vector3 origin = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
    return {origin, glm::normalize(Vector3(cameraToWorld * Vector4(0.0f, 0.0f, 1.0f, 0.0f)))};
  }
  const Vector3 origin = Vector3(cameraToWorld * Vector4(0.0f, 0.0f, 0.0f, 1.0f));
  // A distance of 1 gives a direction even when nearClipPlane is 0 and the near point coincides
  // with the eye.
  const Vector3 onPlane = ViewportToWorldPoint({viewport.x, viewport.y, 1.0f});
  // The ray starts on the near plane, so nothing between the eye and that plane is picked.
  const Vector3 direction = glm::normalize(onPlane - origin);
  const Vector3 nearPoint = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
  return {nearPoint, direction};
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

}  // namespace quarvel
