/*
 * Turns the newest shared camera frame into poses of the requested marker targets. Observe checks
 * the target list, the frame, the intrinsics and the pixel count in turn, then hands the image to
 * Track, which runs the detector once and estimates one pose per query. The answer is kept and
 * given back until the frame's sequence number changes. ObserveImage takes the same path through
 * Track but leaves no trace in the object.
 */
#include "platform/ar/OpenCvTargetSource.h"

#include "platform/ar/CameraFrames.h"
#include "platform/core/Log.h"

namespace quarvel {

// A dictionary the detector refuses leaves detector_ empty; Observe and Track test for that and
// return no observations.
OpenCvTargetSource::OpenCvTargetSource(Settings::TargetTracking settings) : settings_(std::move(settings)) {
  Result<MarkerDetector> detector = MarkerDetector::Create(settings_.dictionary);
  if (detector) {
    detector_ = std::move(detector).Value();
  } else {
    Problem(detector.GetError().message);
  }
}

std::string OpenCvTargetSource::description() const { return "opencv markers " + settings_.dictionary; }

// Compares with the last reason alone. Observe clears problem_ after a frame that passes its
// checks, so a reason that comes back later is logged again.
void OpenCvTargetSource::Problem(const std::string& what) {
  if (what == problem_) return;
  problem_ = what;
  Log::Error("Target tracking: {}; no target will be found", what);
}

std::vector<TargetObservation> OpenCvTargetSource::ObserveImage(const cv::Mat& image, const CameraIntrinsics& camera,
                                                                const std::vector<TargetQuery>& targets) const {
  return Track(image, camera, targets, nullptr, 0.0);
}

std::vector<TargetObservation> OpenCvTargetSource::Track(const cv::Mat& image, const CameraIntrinsics& camera,
                                                         const std::vector<TargetQuery>& targets,
                                                         std::map<std::string, Seen>* history, double seconds) const {
  std::vector<TargetObservation> observations;
  // Runs before the early returns, so poses age out even while no marker is seen: one last seen at
  // 10.0 s is still there at 10.4 s and gone at 10.6 s.
  if (history != nullptr) {
    std::erase_if(*history, [seconds](const auto& entry) { return seconds - entry.second.seconds > kForgetSeconds; });
  }
  if (!detector_ || image.empty() || !camera.valid()) return observations;
  const MarkerDetection detection = detector_->Detect(image);
  if (detection.ids.empty()) return observations;
  for (const TargetQuery& query : targets) {
    const PlanarPose* previous = nullptr;
    if (history != nullptr) {
      const auto it = history->find(query.name);
      if (it != history->end()) previous = &it->second.pose;
    }
    std::optional<PlanarPose> pose;
    switch (query.kind) {
      case TargetKind::Image:
        pose = detector_->EstimateMarker(detection, query.markerId, settings_.markerLength, camera, previous);
        break;
      case TargetKind::Multi:
        pose = detector_->EstimateBoard(detection, settings_.multiBoard, camera, previous);
        break;
      case TargetKind::Model:
        pose = detector_->EstimateBoard(detection, settings_.modelBoard, camera, previous);
        break;
    }
    // A target without a pose is left out of the answer, and its older history entry stays until
    // it ages out.
    if (!pose) continue;
    // The history keeps the pose as the detector gave it, since that is the form the estimators
    // take back as `previous`; the conversion to camera space is for the caller.
    if (history != nullptr) (*history)[query.name] = Seen{*pose, seconds};
    TargetObservation seen = ToCameraSpace(*pose);
    seen.name = query.name;
    observations.push_back(std::move(seen));
  }
  return observations;
}

std::vector<TargetObservation> OpenCvTargetSource::Observe(const std::vector<TargetQuery>& targets, double seconds) {
  // No screen with targets (the menu, a module without them): nothing to look for, nothing to say.
  if (!detector_ || targets.empty()) {
    last_.clear();
    history_.clear();
    // Forgets the frame too, so that it is not mistaken for one already handled when targets come
    // back.
    lastSequence_ = 0;
    return {};
  }
  const std::shared_ptr<const CameraFrame>& frame = CameraFrames::Current();
  if (!frame) {
    const CameraFrameSource* camera = CameraFrames::source();
    // A camera still opening (or about to hand over its first frame) has nothing to show yet, and
    // nothing has gone wrong; one that failed since the caller looked is the caller's to report.
    const CameraSourceState state = camera ? camera->state() : CameraSourceState::Failed;
    const bool failedJustNow = camera != nullptr && state == CameraSourceState::Failed && cameraLossHandledElsewhere_;
    if (camera == nullptr ||
        (state != CameraSourceState::Starting && state != CameraSourceState::Running && !failedJustNow)) {
      Problem(camera ? "no camera frame yet from " + camera->description() : "no camera source");
    }
    last_.clear();
    return {};
  }
  if (frame->sequence == lastSequence_) return last_;
  // Noted before the checks below: a frame that fails them is not examined again, and further
  // calls on it return the emptied last_.
  lastSequence_ = frame->sequence;
  // The camera's own calibration first, then the settings', then what the frame guessed.
  CameraIntrinsics camera{frame->focalX, frame->focalY, frame->centreX, frame->centreY, frame->distortion};
  if (!frame->calibrated && settings_.focalX > 0.0 && settings_.focalY > 0.0) {
    camera = {settings_.focalX, settings_.focalY, settings_.centreX, settings_.centreY, {}};
  }
  if (!camera.valid()) {
    Problem("no camera intrinsics (set targets.focalX and targets.focalY)");
    last_.clear();
    return {};
  }
  // cv::Mat trusts the size it is given, so a short buffer would be read past its end. A 640 by
  // 480 frame must hold 921600 bytes; the casts keep the product from overflowing int.
  if (frame->width <= 0 || frame->height <= 0 ||
      frame->bgr.size() != static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height) * 3) {
    Problem("a camera frame of the wrong size");
    last_.clear();
    return {};
  }
  // A header over the frame's pixels: the frame is immutable and outlives this call.
  const cv::Mat image(frame->height, frame->width, CV_8UC3, const_cast<std::uint8_t*>(frame->bgr.data()));
  last_ = Track(image, camera, targets, &history_, seconds);
  for (TargetObservation& seen : last_) seen.cameraFrame = frame->sequence;
  problem_.clear();
  return last_;
}

}  // namespace quarvel
