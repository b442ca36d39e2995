// The trackable targets of a scene: a component on the object that a found target moves to where
// the camera sees it. `targetName` is the target's key for the replay source; image targets
// also name their ArUco marker. While a target is not found its pose is left where it was last
// seen, and its TargetEventHandler (when it has one) hides what hangs below it. A found target
// whose reprojection error spikes past the settings' targets.holdAboveErrorPixels keeps its last
// good pose (PoseHold), and quality() says how far its pose can be trusted. Main thread; the
// TargetTracker drives them.
#pragma once

#include <string>

#include "platform/ar/CameraFrames.h"
#include "platform/ar/TargetTracker.h"
#include "platform/engine/Component.h"

namespace quarvel {

class TargetBehaviour : public Component {
 public:
  std::string targetName;

  [[nodiscard]] virtual TargetKind kind() const = 0;
  [[nodiscard]] virtual int markerId() const { return -1; }
  [[nodiscard]] bool isFound() const { return found_; }
  // This frame's reprojection error and the last second's jitter (untracked while not found).
  [[nodiscard]] const TrackingQuality& quality() const { return quality_.quality(); }

  // Installs the tracker's source when none is, and claims the shared camera while the target
  // lives when that source reads it.
  void Awake() override;
  // A target that is switched off is no longer tracked: it counts as lost, silently.
  void OnDisable() override;
  void OnDestroy() override;

  // Tracker side: the target's observation of this frame (found, and its pose in the camera's
  // space), placed relative to `camera` (none: the camera is at the world's origin), or the last
  // good pose while the observation's error spikes. Raises the handler's events when found changes.
  void Apply(const TargetObservation& observation, const Transform* camera);

 private:
  bool found_ = false;
  CameraHold camera_;
  PoseQuality quality_;
};

class ImageTargetBehaviour : public TargetBehaviour {
 public:
  int arucoMarker = 0;
  [[nodiscard]] TargetKind kind() const override { return TargetKind::Image; }
  [[nodiscard]] int markerId() const override { return arucoMarker; }
};

class MultiTargetBehaviour : public TargetBehaviour {
 public:
  [[nodiscard]] TargetKind kind() const override { return TargetKind::Multi; }
};

}  // namespace quarvel
