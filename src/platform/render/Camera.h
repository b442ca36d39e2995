// Camera: a component that draws the scene from its object's pose into a rectangle of the
// screen. The rectangle is normalised with the origin at the bottom left; projection is
// perspective (vertical field of view) or orthographic (orthographicSize = half the view height).
// Cameras draw in depth order, each clearing to its colour, drawing a camera image behind the
// scene when it has one. Enabled cameras list themselves for the render pass. Main thread only.
#pragma once

#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/RenderFrame.h"
#include "platform/render/Texture.h"

namespace quarvel {

struct Ray {
  Vector3 origin{0.0f};
  Vector3 direction{0.0f, 0.0f, 1.0f};  // unit length
  [[nodiscard]] Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
 public:
  Rect rect{0.0f, 0.0f, 1.0f, 1.0f};
  bool orthographic = false;
  float orthographicSize = 5.0f;
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  float depth = 0.0f;  // lower draws first
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 0.0f};
  // Drawn over the whole viewport before the scene (the AR camera image); none for nothing.
  Ref<Texture2D> backgroundTexture;
  // The part of the background texture that fills the viewport, in texture units from its top
  // left corner; a negative width shows it mirrored left to right.
  Rect backgroundImageRect{0.0f, 0.0f, 1.0f, 1.0f};
  int cullingMask = -1;  // layers drawn, one bit per layer

  ~Camera() override;

  // The rectangle in screen pixels (origin bottom left), as authored: it may reach off screen.
  [[nodiscard]] Rect pixelRect() const;
  [[nodiscard]] float aspect() const;
  // World to camera space (camera looks along +z, left-handed) and camera space to clip space.
  [[nodiscard]] Matrix4 worldToCameraMatrix() const;
  [[nodiscard]] Matrix4 projectionMatrix() const;

  // Screen pixels (origin bottom left) to this camera's viewport: 0..1 inside its rectangle,
  // below 0 or above 1 outside it. z passes through.
  [[nodiscard]] Vector3 ScreenToViewportPoint(const Vector3& screen) const;
  [[nodiscard]] Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
  // z is the distance in world units in front of the camera.
  [[nodiscard]] Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
  [[nodiscard]] Vector3 ScreenToWorldPoint(const Vector3& screen) const;
  // z of the result is the distance in front of the camera (negative behind it).
  [[nodiscard]] Vector3 WorldToViewportPoint(const Vector3& world) const;
  [[nodiscard]] Vector3 WorldToScreenPoint(const Vector3& world) const;
  [[nodiscard]] Ray ViewportPointToRay(const Vector3& viewport) const;
  [[nodiscard]] Ray ScreenPointToRay(const Vector3& screen) const;

  // The first enabled camera tagged "MainCamera"; none when there is none.
  [[nodiscard]] static Ref<Camera> main();
  // Enabled cameras of active objects, in the order they were enabled.
  [[nodiscard]] static std::vector<Ref<Camera>> allCameras();
  [[nodiscard]] static int allCamerasCount() { return static_cast<int>(enabled_.size()); }

  void OnEnable() override;
  void OnDisable() override;

 private:
  static std::vector<Camera*> enabled_;
  // Registers the reset of these statics with the engine's shutdown (FrameSystems).
  static const bool resetRegistered_;
};

}  // namespace quarvel
