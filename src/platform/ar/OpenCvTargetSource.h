// The OpenCV source of target tracking: ArUco markers in the shared camera frames
// (CameraFrames::Current()). Image targets are single markers of `markerLength`, the multi target
// is `multiBoard` and the model target the board fixed to the physical model, `modelBoard`. The
// intrinsics are the camera's calibration when the frame carries one, else the settings', else the
// frame's guess when the settings leave them at 0.
// Detection runs once per new frame, on the main thread; without a camera, frames or intrinsics
// nothing is found and the reason is logged once. Each target's pose of the frame before is kept
// (for kForgetSeconds after it was last seen) so that a target seen nearly square-on keeps to
// one of the two poses it fits. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/MarkerDetector.h"
#include "platform/ar/TargetTracker.h"

namespace quarvel {

class OpenCvTargetSource final : public TargetSource {
 public:
  explicit OpenCvTargetSource(Settings::TargetTracking settings);

  [[nodiscard]] std::vector<TargetObservation> Observe(const std::vector<TargetQuery>& targets,
                                                       double seconds) override;
  [[nodiscard]] std::string description() const override;
  [[nodiscard]] bool needsCamera() const override { return true; }

  static constexpr double kForgetSeconds = 0.5;

  // With a source that takes over when the camera fails (AutoTargetSource), a camera that has
  // just failed is that source's to report, not an error here.
  void SetCameraLossHandledElsewhere(bool handled) { cameraLossHandledElsewhere_ = handled; }

  // One image's observations, with the intrinsics given and no history (tests feed rendered
  // frames here).
  [[nodiscard]] std::vector<TargetObservation> ObserveImage(const cv::Mat& image, const CameraIntrinsics& camera,
                                                            const std::vector<TargetQuery>& targets) const;

 private:
  struct Seen {
    PlanarPose pose;
    double seconds = 0.0;
  };
  // The observations of `image`; with `history`, each target's choice follows its pose there and
  // the poses of this frame are written back at `seconds`.
  [[nodiscard]] std::vector<TargetObservation> Track(const cv::Mat& image, const CameraIntrinsics& camera,
                                                     const std::vector<TargetQuery>& targets,
                                                     std::map<std::string, Seen>* history, double seconds) const;
  void Problem(const std::string& what);
  Settings::TargetTracking settings_;
  std::optional<MarkerDetector> detector_;
  std::vector<TargetObservation> last_;
  std::map<std::string, Seen> history_;
  std::uint64_t lastSequence_ = 0;
  std::string problem_;  // the last reason logged, so it is logged once
  bool cameraLossHandledElsewhere_ = false;
};

}  // namespace quarvel
