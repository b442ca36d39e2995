#include "platform/ar/CameraFrames.h"

#include "platform/ar/CameraCalibration.h"
#include "platform/ar/OpenCvCameraSource.h"
#include "platform/ar/SessionReplay.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Log.h"
#include "platform/core/WorkerPool.h"
#include "platform/engine/Application.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Time.h"
#include "platform/render/RenderSystem.h"

namespace quarvel {

std::shared_ptr<CameraFrameSource> CameraFrames::source_;
std::shared_ptr<const CameraFrame> CameraFrames::current_;
bool CameraFrames::isNew_ = false;
bool CameraFrames::opened_ = false;
int CameraFrames::holders_ = 0;
double CameraFrames::closeSeconds_ = -1.0;
std::uint64_t CameraFrames::generation_ = 1;
CameraFrames::Opener CameraFrames::opener_;
std::shared_ptr<CameraFrameSource> CameraFrames::candidate_;
double CameraFrames::retrySeconds_ = -1.0;

CameraHold::CameraHold(CameraHold&& other) noexcept : generation_(other.generation_) { other.generation_ = 0; }

CameraHold& CameraHold::operator=(CameraHold&& other) noexcept {
  if (this != &other) {
    Release();
    generation_ = other.generation_;
    other.generation_ = 0;
  }
  return *this;
}

void CameraHold::Release() {
  // A claim made before the engine last shut down counts in nothing any more.
  if (generation_ == CameraFrames::generation_) CameraFrames::Unclaim();
  generation_ = 0;
}

void CameraFrames::ReleaseOffTheMainThread(std::shared_ptr<CameraFrameSource> source) {
  if (!source) return;
  // Stopping a camera joins its capture thread, which may be inside a slow read: on a worker, so
  // the main loop never waits for it.
  WorkerPool::Shared().Submit([source = std::move(source)]() mutable { source.reset(); });
}

void CameraFrames::Reset() {
  source_.reset();
  current_.reset();
  isNew_ = false;
  opened_ = false;
  holders_ = 0;
  closeSeconds_ = -1.0;
  opener_ = nullptr;
  candidate_.reset();
  retrySeconds_ = -1.0;
  ++generation_;
}

std::shared_ptr<CameraFrameSource> CameraFrames::Install(std::shared_ptr<CameraFrameSource> source) {
  std::shared_ptr<CameraFrameSource> previous = std::move(source_);
  source_ = std::move(source);
  current_.reset();
  isNew_ = false;
  opened_ = false;
  closeSeconds_ = -1.0;
  // A camera being looked for in place of the previous source is not needed any more.
  ReleaseOffTheMainThread(std::move(candidate_));
  retrySeconds_ = -1.0;
  if (!source_) {
    FrameSystems::Unregister("camera-frames");
    return previous;
  }
  FrameSystems::Register(FramePhase::Input, "camera-frames", [](float) { TakeNewest(); });
  // The source, the claims and the opener go at engine shutdown, so a test's camera never leaks
  // into the next one.
  FrameSystems::RegisterReset("camera-frames-state", [] { Reset(); });
  return previous;
}

void CameraFrames::SetOpener(Opener opener) {
  opener_ = std::move(opener);
  FrameSystems::RegisterReset("camera-frames-state", [] { Reset(); });
}

std::shared_ptr<CameraFrameSource> CameraFrames::MakeCamera() {
  // Where the camera finds its calibration, before its thread starts looking.
  CameraCalibration::UseFolder(Application::persistentDataPath());
  if (opener_) return opener_();
  const Settings::Ar& settings = CurrentSettings::Get().ar;
  if (settings.source == "session")
    return std::make_shared<SessionCameraSource>(SessionPlayback::Open(settings.session));
  return std::make_shared<OpenCvCameraSource>(OpenCvCameraSource::FromSettings(settings));
}

void CameraFrames::Open() {
  std::shared_ptr<CameraFrameSource> camera = MakeCamera();
  if (!camera) return;
  Log::Info("Camera: opening {}", camera->description());
  ReleaseOffTheMainThread(Install(std::move(camera)));
  opened_ = true;
}

CameraHold CameraFrames::Hold() {
  FrameSystems::RegisterReset("camera-frames-state", [] { Reset(); });
  CameraHold hold;
  hold.generation_ = generation_;
  ++holders_;
  closeSeconds_ = -1.0;
  const bool failed = source_ && source_->state() == CameraSourceState::Failed;
  if (!source_ || (opened_ && failed)) Open();
  return hold;
}

void CameraFrames::LookForACamera() {
  const double now = Time::unscaledTimeAsDouble();
  if (candidate_) {
    const CameraSourceState state = candidate_->state();
    if (state == CameraSourceState::Running) {
      Log::Info("Camera: {} is back", candidate_->description());
      ReleaseOffTheMainThread(Install(std::move(candidate_)));
      opened_ = true;
    } else if (state == CameraSourceState::Failed || state == CameraSourceState::Ended) {
      ReleaseOffTheMainThread(std::move(candidate_));
      retrySeconds_ = now + kRetrySeconds;
    }
    return;
  }
  if (retrySeconds_ < 0.0) {
    retrySeconds_ = now + kRetrySeconds;
  } else if (now >= retrySeconds_) {
    candidate_ = MakeCamera();
    retrySeconds_ = now + kRetrySeconds;
  }
}

void CameraFrames::Unclaim() {
  if (holders_ <= 0) return;
  if (--holders_ == 0 && opened_) closeSeconds_ = Time::unscaledTimeAsDouble() + kGraceSeconds;
}

void CameraFrames::TakeNewest() {
  isNew_ = false;
  if (holders_ == 0 && closeSeconds_ >= 0.0 && Time::unscaledTimeAsDouble() >= closeSeconds_) {
    Log::Info("Camera: closing {}", source_ ? source_->description() : std::string("the camera"));
    ReleaseOffTheMainThread(Install(nullptr));
    return;
  }
  if (opened_ && holders_ > 0 && source_ && source_->state() == CameraSourceState::Failed) LookForACamera();
  if (!source_) {
    current_.reset();
    return;
  }
  if (source_->state() == CameraSourceState::Failed) {
    // A camera that stopped shows nothing, rather than its last picture frozen.
    if (current_) RenderSystem::RequestRedraw();
    current_.reset();
    return;
  }
  source_->Advance(Time::timeAsDouble());
  std::shared_ptr<const CameraFrame> newest = source_->Latest();
  if (newest && (!current_ || newest->sequence != current_->sequence || newest.get() != current_.get())) {
    current_ = std::move(newest);
    isNew_ = true;
    // A new image is always drawn, even when it lands in the texture the last frame showed.
    RenderSystem::RequestRedraw();
  }
}

}  // namespace quarvel
