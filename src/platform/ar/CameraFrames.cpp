#include "platform/ar/CameraFrames.h"

#include "platform/engine/FrameSystems.h"
#include "platform/render/RenderSystem.h"

namespace quarvel {

std::shared_ptr<CameraFrameSource> CameraFrames::source_;
std::shared_ptr<const CameraFrame> CameraFrames::current_;
bool CameraFrames::isNew_ = false;

std::shared_ptr<CameraFrameSource> CameraFrames::Install(std::shared_ptr<CameraFrameSource> source) {
  std::shared_ptr<CameraFrameSource> previous = std::move(source_);
  source_ = std::move(source);
  current_.reset();
  isNew_ = false;
  if (!source_) {
    FrameSystems::Unregister("camera-frames");
    return previous;
  }
  // The source is released at engine shutdown, so a test's source never leaks into the next one.
  FrameSystems::Register(
      FramePhase::Input, "camera-frames", [](float) { TakeNewest(); },
      [] {
        source_.reset();
        current_.reset();
        isNew_ = false;
      });
  return previous;
}

void CameraFrames::TakeNewest() {
  isNew_ = false;
  if (!source_) {
    current_.reset();
    return;
  }
  std::shared_ptr<const CameraFrame> newest = source_->Latest();
  if (newest && (!current_ || newest->sequence != current_->sequence || newest.get() != current_.get())) {
    current_ = std::move(newest);
    isNew_ = true;
    // A new image is always drawn, even when it lands in the texture the last frame showed.
    RenderSystem::RequestRedraw();
  }
}

}  // namespace quarvel
