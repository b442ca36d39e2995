// A face source without a camera, for tests, scripted runs and desktops without a webcam: the
// face follows a file of timed poses (looping), or is moved with the keyboard (W/A/S/D up, left,
// down, right; R/F nearer, farther; Q/E turn; Z/X tilt). It may report a fixation point, so a
// face with and without eye tracking can both be tried. The session goes from Ready to
// SessionInitializing in the first frame and to SessionTracking in the next. Main thread only.
//
// A pose file holds one pose a line, "SECONDS X Y Z PITCH YAW ROLL" (metres in camera space,
// Euler degrees), in increasing time; blank lines and lines starting with "#" are skipped. A
// line "fixation X Y Z" gives the fixation point in the face's space. Between two poses the
// face moves linearly. Lines "coil SECONDS X Y Z PITCH YAW ROLL" (optional) give a path of the
// coil in the face's space, on the same clock: it is followed once, linearly, and then holds its
// last pose (it does not loop with the face).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ar/FaceTracking.h"
#include "platform/core/Error.h"

namespace quarvel {

struct ReplayPose {
  float seconds = 0.0f;
  Vector3 position{0.0f, 0.0f, 0.5f};
  Vector3 eulerDegrees{0.0f, 180.0f, 0.0f};
};

class FaceReplaySource : public FaceSource {
 public:
  // A face at `position` facing the camera, moved with the keyboard.
  explicit FaceReplaySource(bool withFixationPoint = false, Vector3 position = Vector3(0.0f, 0.03f, 0.65f));
  // The poses of a file (see above); an error names the file and the line.
  // A pose file of at most kLargestReplayFile bytes; anything else, or not a regular file, is refused.
  static constexpr std::uint64_t kLargestReplayFile = 16 << 20;
  [[nodiscard]] static Result<std::shared_ptr<FaceReplaySource>> FromFile(const std::filesystem::path& path);
  [[nodiscard]] static Result<std::shared_ptr<FaceReplaySource>> FromText(std::string_view text,
                                                                          const std::string& origin);

  void Poll(float deltaSeconds) override;
  [[nodiscard]] std::vector<FaceObservation> faces() const override;
  [[nodiscard]] ARSessionState sessionState() const override { return state_; }
  [[nodiscard]] std::string description() const override { return description_; }

  void SetFixationPoint(bool present, Vector3 point = Vector3(0.0f, 0.03f, 0.08f));
  // Hides or shows the face (tracking none while hidden).
  void SetVisible(bool visible) { visible_ = visible; }
  [[nodiscard]] TrackingDriver driver() const override { return driver_; }
  [[nodiscard]] std::optional<PoseInFace> coilInFace() const override;
  // A replay that stands in for a camera that could not be used says so through driver().
  void SetDriver(TrackingDriver driver) { driver_ = driver; }

  // Keyboard speeds.
  float metresPerSecond = 0.15f;
  float degreesPerSecond = 45.0f;

 private:
  void FollowKeys(float deltaSeconds);
  void FollowPoses();

  std::vector<ReplayPose> poses_;
  std::vector<ReplayPose> coilPath_;
  ReplayPose current_;
  float time_ = 0.0f;
  int polls_ = 0;
  ARSessionState state_ = ARSessionState::Ready;
  bool hasFixationPoint_ = false;
  Vector3 fixationPoint_{0.0f, 0.03f, 0.08f};
  bool visible_ = true;
  TrackingDriver driver_ = TrackingDriver::Replay;
  std::string description_ = "rastreamento simulado (teclado)";
};

}  // namespace quarvel
