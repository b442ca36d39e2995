/*
 * Puts the newest shared camera frame into the background of the camera on the same object. Awake
 * takes that camera and, if the AR settings need it, a hold on the frame source. Each Update then
 * refreshes one reused texture, and OnDestroy gives up the hold and the background.
 */
#include "spine/CameraImageInset.h"

#include "platform/ar/ARCameraBackground.h"
#include "platform/ar/CameraFrames.h"
#include "platform/ar/FaceSources.h"
#include "platform/core/CurrentSettings.h"
#include "platform/reflect/Register.h"

namespace quarvel {

void CameraImageInset::Awake() {
  camera_ = GetComponent<Camera>();
  if (FaceSourceUsesCamera(CurrentSettings::Get().ar)) hold_ = CameraFrames::Hold();
}

void CameraImageInset::Update() {
  if (!camera_) return;
  const auto& frame = CameraFrames::Current();
  // The buffer must hold three elements per pixel, so 640 × 480 needs 921600; the casts keep the
  // product from overflowing int.
  if (!frame || frame->width <= 0 || frame->height <= 0 ||
      frame->bgr.size() < static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height) * 3) {
    // Clears the background only while it is still this texture, so one set elsewhere stays.
    if (texture_ && camera_->backgroundTexture.Get() == texture_.get()) camera_->backgroundTexture = {};
    return;
  }
  if (!texture_) texture_ = std::make_shared<Texture2D>();
  if (frame->sequence != shownSequence_) {
    // The texture shares the frame's pixels; the renderer uploads them once for this frame.
    texture_->SetBgrPixels(SharedPixels(frame));
    shownSequence_ = frame->sequence;
  }
  camera_->backgroundTexture = Ref<Texture2D>(texture_);
}

void CameraImageInset::OnDestroy() {
  hold_.Release();
  if (camera_ && texture_ && camera_->backgroundTexture.Get() == texture_.get()) camera_->backgroundTexture = {};
}

namespace {

const bool kRegistered = reflect::Register<CameraImageInset>("CameraImageInset").Base<Component>();

}  // namespace

}  // namespace quarvel
