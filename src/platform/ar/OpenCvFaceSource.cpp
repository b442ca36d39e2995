#include "platform/ar/OpenCvFaceSource.h"

#include <chrono>
#if defined(__EMSCRIPTEN__)
#include <filesystem>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/engine/FrameSystems.h"

namespace quarvel {

OpenCvFaceSource::OpenCvFaceSource(std::shared_ptr<CameraFrameSource> camera, FaceTrackerOptions options)
    : camera_(std::move(camera)), options_(std::move(options)) {
  thread_ = std::thread([this] { Run(); });
}

OpenCvFaceSource::~OpenCvFaceSource() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
#if defined(__GLIBC__)
  // The model the tracker let go is many small blocks: hand the pages they freed back at once.
  malloc_trim(0);
#endif
}

void OpenCvFaceSource::Run() {
  // The landmark model (some 70 MB once read) is loaded when the camera gives its first frame:
  // a screen whose camera cannot be had runs on the replay and never holds it.
  while (!stop_ && !(camera_ && camera_->Latest()) && !(camera_ && camera_->state() == CameraSourceState::Failed)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (stop_ || !camera_ || !camera_->Latest()) return;
#if defined(__EMSCRIPTEN__)
  // In a page the model is not there at the first visit: the page fetches it when the front
  // camera opens and writes it where the settings say. Wait for it (a few minutes at most, after
  // which the missing file is the error) instead of failing over to the replay for this visit.
  for (int waitedMs = 0; !stop_ && waitedMs < 180000; waitedMs += 100) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(options_.landmarkModel, ec)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (stop_) return;
#endif
  auto created = FaceTracker::Create(options_);
  if (!created) {
    std::lock_guard lock(mutex_);
    modelError_ = created.GetError().message;
    return;
  }
  std::unique_ptr<FaceTracker> tracker = std::move(created).Value();
  modelReady_ = true;
  std::uint64_t lastSequence = 0;
  while (!stop_) {
    std::shared_ptr<const CameraFrame> frame = camera_ ? camera_->Latest() : nullptr;
    if (!frame || frame->sequence == lastSequence) {
      // No new frame yet: look again shortly (frames come at most every few milliseconds).
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    lastSequence = frame->sequence;
    std::optional<FaceResult> result = tracker->Process(*frame, frame->captureSeconds);
    std::lock_guard lock(mutex_);
    newest_ = result ? std::optional<FacePose>(result->pose) : std::nullopt;
    newestSequence_ = frame->sequence;
    ++processed_;
    processedSequence_ = frame->sequence;
  }
}

void OpenCvFaceSource::Settle() {
  using Clock = std::chrono::steady_clock;
  // The start (the model loading, the camera opening, the first frame through the tracker) is
  // waited for once; after that a frame waits a short while at most, so no run is held up by a
  // tracker slower than its camera.
  const auto deadline = Clock::now() + (startedUp_ ? std::chrono::milliseconds(500) : std::chrono::seconds(10));
  std::uint64_t target = 0;
  while (Clock::now() < deadline) {
    if (failed()) break;
    if (camera_ && camera_->state() != CameraSourceState::Starting && modelReady_) {
      // The frame newest now, not whichever is newest later: the camera goes on publishing while
      // we wait, and a tracker slower than it would never catch up with a moving target.
      if (target == 0) {
        std::shared_ptr<const CameraFrame> frame = camera_->Latest();
        if (frame) target = frame->sequence;
      }
      std::lock_guard lock(mutex_);
      if (target != 0 && processedSequence_ >= target) break;
      // No face in the last frame: the search runs the detector over the whole frame, slower than
      // the camera on large frames; it goes on at its own pace and a face it finds shows from then on.
      if (startedUp_ && processed_ > 0 && !newest_) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  startedUp_ = true;
}

bool OpenCvFaceSource::failed() const {
  if (!camera_ || camera_->state() == CameraSourceState::Failed) return true;
  std::lock_guard lock(mutex_);
  return !modelError_.empty();
}

std::string OpenCvFaceSource::description() const {
  std::string text = camera_ ? camera_->description() : std::string("no camera");
  std::lock_guard lock(mutex_);
  if (!modelError_.empty()) text += "; " + modelError_;
  return text;
}

void OpenCvFaceSource::Poll(float) {
  std::optional<FacePose> pose;
  std::uint64_t processed = 0;
  std::uint64_t sequence = 0;
  {
    std::lock_guard lock(mutex_);
    pose = newest_;
    processed = processed_;
    sequence = newestSequence_;
  }
  state_ = modelReady_ && processed > 0 ? ARSessionState::SessionTracking : ARSessionState::SessionInitializing;
  if (processed == 0) return;
  if (!pose) {
    for (FaceObservation& face : faces_) face.trackingState = TrackingState::None;
    return;
  }
  FaceObservation face;
  face.position = pose->position;
  face.rotation = pose->rotation;
  face.reprojectionErrorPixels = pose->reprojectionErrorPixels;
  face.eyeSpanPixels = pose->eyeSpanPixels;
  face.cameraFrame = sequence;
  faces_ = {face};
}

std::shared_ptr<FaceSource> MakeCameraFaceSource(const Settings::Ar& settings) {
  // The landmark model stays loaded between visits of the module; the engine's shutdown drops it.
  FrameSystems::RegisterReset("face-landmark-models", [] { FaceTracker::ReleaseModels(); });
  std::shared_ptr<CameraFrameSource> camera = CameraFrames::shared();
  FaceTrackerOptions options;
  options.landmarkModel = settings.landmarkModel;
  options.detectEveryFrames = settings.detectEveryFrames;
  options.mirror = settings.mirror != 0;
  options.minCutoffHz = settings.smoothingMinCutoff;
  options.beta = settings.smoothingBeta;
  options.derivativeCutoffHz = settings.smoothingDerivativeCutoff;
  return std::make_shared<OpenCvFaceSource>(std::move(camera), options);
}

}  // namespace quarvel
