#include "platform/ar/AutoTargetSource.h"

#include "platform/core/Log.h"

namespace quarvel {

AutoTargetSource::AutoTargetSource(const Settings::TargetTracking& settings, std::shared_ptr<TargetReplaySource> replay)
    : camera_(settings), replay_(std::move(replay)) {
  camera_.SetCameraLossHandledElsewhere(true);
}

std::string AutoTargetSource::description() const {
  return driver_ == TrackingDriver::Camera ? camera_.description() : replay_->description();
}

std::vector<TargetObservation> AutoTargetSource::Observe(const std::vector<TargetQuery>& targets, double seconds) {
  const CameraFrameSource* camera = CameraFrames::source();
  // A camera still opening counts as there: it either delivers or fails within a few frames.
  const bool missing = camera == nullptr || camera->state() == CameraSourceState::Failed;
  if (targets.empty() || !missing) {
    if (driver_ != TrackingDriver::Camera && !targets.empty()) Log::Info("Target tracking: the camera is back");
    if (!targets.empty()) driver_ = TrackingDriver::Camera;
    // The replay's clock starts again with the next screen that needs it.
    (void)replay_->Observe({}, seconds);
    return camera_.Observe(targets, seconds);
  }
  if (driver_ != TrackingDriver::ReplayForMissingCamera) {
    Log::Warning("Target tracking: {}; using the replay", camera ? camera->description() : "no camera");
    driver_ = TrackingDriver::ReplayForMissingCamera;
  }
  return replay_->Observe(targets, seconds);
}

}  // namespace quarvel
