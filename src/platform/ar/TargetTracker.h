// Target tracking: image, multi and model targets in the loaded scenes are found and lost, and
// placed where the camera sees them. A TargetSource (the replay source, or OpenCV markers in the
// shared camera frames) reports, once per engine frame, which of the targets it was asked about
// it sees and where, in the camera's space; the tracker places found targets in the world
// relative to the main camera and raises the found and lost events. The tracker runs in the
// BeforeUpdate phase (after the camera frame of the Input phase was taken). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ar/CameraFrames.h"
#include "platform/ar/TrackingQuality.h"
#include "platform/core/Math.h"
#include "platform/core/Settings.h"

namespace quarvel {

enum class TargetKind { Image = 0, Multi = 1, Model = 2 };

// What the tracker asks a source about: one active target of the scenes.
struct TargetQuery {
  std::string name;
  TargetKind kind = TargetKind::Image;
  int markerId = -1;  // image targets: the ArUco marker's id
};

// A source's answer for one target. Poses are in the camera's space with the engine's axes
// (x right, y up, z forward, left-handed), in metres; the target's own axes are x along the
// target, y out of its face and z towards its top edge.
struct TargetObservation {
  std::string name;
  bool found = false;
  Vector3 position{0.0f};
  Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
  // RMS distance in pixels between the marker corners seen and those the pose projects;
  // negative when the source cannot say (a replay).
  float reprojectionErrorPixels = -1.0f;
  // The sequence number of the camera frame it was seen in; 0 for a source without frames.
  std::uint64_t cameraFrame = 0;
};

// One target as the tracker left it in the last frame: what the source saw (camera space) and
// how far that can be trusted (whether the target was held at its last good pose).
struct TrackedTarget {
  std::string name;
  TargetKind kind = TargetKind::Image;
  TargetObservation seen;
  TrackingQuality quality;
};

class TargetSource {
 public:
  virtual ~TargetSource() = default;
  // The observations of this frame, for some or all of `targets` (a target left out is not
  // seen). `seconds` is the engine's time. Failures are logged by the source and give nothing.
  [[nodiscard]] virtual std::vector<TargetObservation> Observe(const std::vector<TargetQuery>& targets,
                                                               double seconds) = 0;
  [[nodiscard]] virtual std::string description() const = 0;
  // Whether the source reads the shared camera frames (the screens with targets then claim the
  // camera while they run).
  [[nodiscard]] virtual bool needsCamera() const { return false; }
  [[nodiscard]] virtual TrackingDriver driver() const { return TrackingDriver::Camera; }
};

class TargetTracker {
 public:
  // Makes `source` the tracker's source and registers the frame step; null leaves targets unseen.
  // The source is released at engine shutdown.
  static void Install(std::shared_ptr<TargetSource> source);
  // Installs the source the settings name, unless one is installed (targets call this when they
  // wake, so a scene with targets tracks without any set-up by the app). Installing opens no
  // camera: the targets claim it (CameraFrames::Hold) while they live.
  static void EnsureInstalled(const Settings::TargetTracking& settings);
  [[nodiscard]] static TargetSource* source() { return source_.get(); }
  // The source the settings describe (a replay of `replayFile`, OpenCV markers, the two by
  // whether the camera runs, or the targets of the recorded session `session`).
  [[nodiscard]] static std::shared_ptr<TargetSource> MakeSource(const Settings::TargetTracking& settings,
                                                                const std::string& session = {});

  // The frame step (public for tests that drive it without a running engine).
  static void Step();
  // The active targets of the last step, in the order the scenes hold them (empty before one).
  [[nodiscard]] static const std::vector<TrackedTarget>& lastFrame() { return lastFrame_; }

 private:
  static std::shared_ptr<TargetSource> source_;
  static std::vector<TrackedTarget> lastFrame_;
  static bool installed_;
};

}  // namespace quarvel
