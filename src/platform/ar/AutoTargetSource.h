// The "auto" source of target tracking: OpenCV markers in the shared camera frames while the
// camera runs, and the replay while there is no camera or it failed (none at that index,
// unplugged), so a desktop without a webcam still shows its models. driver() says which one
// drives, for the screens to say so. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ar/OpenCvTargetSource.h"
#include "platform/ar/TargetReplaySource.h"

namespace quarvel {

class AutoTargetSource final : public TargetSource {
 public:
  AutoTargetSource(const Settings::TargetTracking& settings, std::shared_ptr<TargetReplaySource> replay);

  [[nodiscard]] std::vector<TargetObservation> Observe(const std::vector<TargetQuery>& targets,
                                                       double seconds) override;
  [[nodiscard]] std::string description() const override;
  [[nodiscard]] bool needsCamera() const override { return true; }
  [[nodiscard]] TrackingDriver driver() const override { return driver_; }

 private:
  OpenCvTargetSource camera_;
  std::shared_ptr<TargetReplaySource> replay_;
  TrackingDriver driver_ = TrackingDriver::Camera;
};

}  // namespace quarvel
