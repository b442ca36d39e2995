// Direct control of the models while their target is not tracked (no camera, a replay that
// shows nothing, a marker not yet found): the target's object is held in front of the camera
// and shown, a one-finger or mouse drag turns it, two fingers or the wheel bring it closer or
// further, and a double tap puts it back as it started. A press that starts on a control
// leaves the models alone. The first active object of `targets` is the one controlled; the
// moment its target is found, tracking places it again and this does nothing. Scene object of
// the viewer; main thread.
#pragma once

#include <vector>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"

namespace quarvel {

class SceneObject;

// How the free view holds the models: turned by yaw (about the camera's up) and pitch (about
// its right), at a distance in front of the camera.
struct OrbitView {
  float yawDegrees = 0.0f;
  float pitchDegrees = 0.0f;
  float distanceMetres = 0.3f;
  bool operator==(const OrbitView&) const = default;
};

// A drag of `dragPixels` (screen space, y up) on a screen `screenHeight` pixels high: a drag
// over the whole height turns by 180 degrees, the front following the finger; pitch stays
// within -85..85 degrees.
[[nodiscard]] OrbitView Orbited(OrbitView view, Vector2 dragPixels, float screenHeight);
// The view brought `factor` times closer (fingers parting, the wheel turned away from the
// user), kept within minMetres..maxMetres. A factor that is not above 0 changes nothing.
[[nodiscard]] OrbitView Zoomed(OrbitView view, float factor, float minMetres, float maxMetres);
// The models' pose in the camera's space: straight ahead at the view's distance, `heightMetres`
// above the line of sight, turned by the view on top of `baseDegrees` (Euler).
[[nodiscard]] Vector3 OrbitPosition(const OrbitView& view, float heightMetres);
[[nodiscard]] Quaternion OrbitRotation(const OrbitView& view, const Vector3& baseDegrees);

class ModelOrbit : public Component {
 public:
  std::vector<Ref<SceneObject>> targets;   // authored: objects with a TargetBehaviour
  float viewDistance = 0.3f;               // metres, at the start and after a double tap
  float viewHeight = 0.0f;                 // metres above the line of sight
  Vector3 viewRotation{0.0f, 0.0f, 0.0f};  // Euler degrees of the models at the start
  float minDistance = 0.1f;
  float maxDistance = 1.0f;
  float doubleTapSeconds = 0.35f;

  void Start() override;
  void Update() override;
  void ResetView();
  // True while the controlled target is not tracked and the models are held here.
  [[nodiscard]] bool isHolding() const { return holding_; }
  [[nodiscard]] const OrbitView& view() const { return view_; }

 private:
  [[nodiscard]] Ref<SceneObject> Controlled() const;
  void ReadInput();

  OrbitView view_;
  bool holding_ = false;
  bool dragging_ = false;
  Vector2 lastPointer_{0.0f};
  float pinchPixels_ = 0.0f;
  float lastTapTime_ = -1000.0f;
  Vector2 lastTapPosition_{0.0f};
};

}  // namespace quarvel
