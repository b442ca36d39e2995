// Direct control of the models wherever no camera tracks their target: the first active object
// of `targets` answers to a one-finger or mouse drag (it turns), two fingers or the wheel (closer
// or further) and a double tap (back as it started); a press that starts on a control leaves it
// alone. While its target is not found (no camera and nothing replayed, a replay that lost it, a
// marker not yet seen) the object is held in front of the camera and shown. While the replay
// (simulated tracking) finds it, the replay places it until a hand takes it: from the first
// drag, notch or pinch the hand's pose wins while the hand is on it and for `handSeconds` after
// its last move, then the models glide back to the replay's pose over `returnSeconds`; a double
// tap gives them back at once. The moment a camera finds the target, tracking places it and this
// does nothing. Scene object of the viewer; main thread.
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
// A pose in the camera's space.
struct CameraPose {
  Vector3 position{0.0f};
  Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
};
// The models' pose in the camera's space for a view taken from `start` (where the view's
// distance was `startMetres`): on the line from the camera through the start position at the
// view's distance along it, turned by the view on top of the start's rotation.
[[nodiscard]] CameraPose OrbitPose(const CameraPose& start, float startMetres, const OrbitView& view);
[[nodiscard]] Quaternion OrbitRotation(const OrbitView& view, const Quaternion& base);

class ModelOrbit : public Component {
 public:
  std::vector<Ref<SceneObject>> targets;   // authored: objects with a TargetBehaviour
  float viewDistance = 0.3f;               // metres, at the start and after a double tap
  float viewHeight = 0.0f;                 // metres above the line of sight
  Vector3 viewRotation{0.0f, 0.0f, 0.0f};  // Euler degrees of the models at the start
  float minDistance = 0.1f;
  float maxDistance = 1.0f;
  float doubleTapSeconds = 0.35f;
  float handSeconds = 8.0f;    // simulated tracking: how long the hand's pose stays after its last move
  float returnSeconds = 0.5f;  // then the glide back to the replay's pose

  void Start() override;
  void Update() override;
  void ResetView();
  // True while the models are placed here (their target not found, or the hand holding them
  // over simulated tracking).
  [[nodiscard]] bool isHolding() const { return holding_; }
  [[nodiscard]] const OrbitView& view() const { return view_; }

 private:
  enum class Mode { Tracked = 0, Lost = 1, Simulated = 2 };
  [[nodiscard]] Ref<SceneObject> Controlled() const;
  void PlaceLost(const Ref<SceneObject>& target);
  void PlaceSimulated(const Ref<SceneObject>& target);
  void Release();
  // Reads this frame's drag, wheel and pinch into the view; true when the hand moved the models
  // (or pressed on them) this frame.
  bool ReadInput();

  OrbitView view_;
  Mode mode_ = Mode::Tracked;
  CameraPose start_;          // where the view was taken from, in the camera's space
  float startMetres_ = 0.3f;  // the view's distance there
  bool handHolds_ = false;    // simulated tracking: the hand has the models
  float handUntil_ = 0.0f;    // engine time the hand lets go
  CameraPose lastHandPose_;   // for the glide back
  bool returning_ = false;
  float returnStart_ = 0.0f;
  bool holding_ = false;
  bool dragging_ = false;
  Vector2 lastPointer_{0.0f};
  float pinchPixels_ = 0.0f;
  float lastTapTime_ = -1000.0f;
  Vector2 lastTapPosition_{0.0f};
};

}  // namespace quarvel
