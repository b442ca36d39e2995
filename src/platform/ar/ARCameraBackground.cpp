/*
 * Puts the current camera frame behind the 3D view. Once per new frame, LateUpdate chains the free
 * functions: the crop is worked out from the camera's aspect, the pixels are wrapped for the
 * texture, and the crop then gives both the image rectangle and the field of view. One texture is
 * made on first use and refilled afterwards, and the camera's background is cleared only while it
 * still shows that texture.
 */
#include "platform/ar/ARCameraBackground.h"

#include <algorithm>
#include <cmath>

#include "platform/ar/FaceTracking.h"
#include "platform/reflect/Register.h"

namespace quarvel {

CropRect CropToFill(int frameWidth, int frameHeight, float aspect) {
  CropRect crop{0, 0, frameWidth, frameHeight};
  // Without a usable size or aspect the whole frame is returned, which also keeps the divisions
  // below away from zero.
  if (frameWidth <= 0 || frameHeight <= 0 || !(aspect > 0.0f)) return crop;
  const float frameAspect = static_cast<float>(frameWidth) / static_cast<float>(frameHeight);
  if (frameAspect > aspect) {
    // Example: a 1280 × 720 frame at aspect 0.5 keeps 360 columns starting at x = 460. The lower
    // bound of 1 stops an extreme aspect from rounding the crop down to nothing.
    crop.width = std::max(1, static_cast<int>(std::lround(static_cast<float>(frameHeight) * aspect)));
    crop.x = (frameWidth - crop.width) / 2;
  } else {
    crop.height = std::max(1, static_cast<int>(std::lround(static_cast<float>(frameWidth) / aspect)));
    crop.y = (frameHeight - crop.height) / 2;
  }
  return crop;
}

Rect CropImageRect(int frameWidth, int frameHeight, const CropRect& crop, bool mirror) {
  if (frameWidth <= 0 || frameHeight <= 0) return {0.0f, 0.0f, 1.0f, 1.0f};
  const float w = static_cast<float>(frameWidth), h = static_cast<float>(frameHeight);
  Rect rect{static_cast<float>(crop.x) / w, static_cast<float>(crop.y) / h, static_cast<float>(crop.width) / w,
            static_cast<float>(crop.height) / h};
  if (mirror) {
    // Mirroring starts at the right edge and runs backwards: x 0.25 with width 0.5 becomes x 0.75
    // with width -0.5.
    rect.x += rect.width;
    rect.width = -rect.width;
  }
  return rect;
}

BgrPixels SharedPixels(const std::shared_ptr<const CameraFrame>& frame) {
  // Three bytes per pixel are required; widening before the multiplication keeps a large frame
  // from overflowing int.
  if (!frame || frame->width <= 0 || frame->height <= 0 ||
      frame->bgr.size() < static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height) * 3) {
    return {};
  }
  // The pointer shares the frame's ownership: the pixels live as long as the texture shows them.
  return {std::shared_ptr<const std::uint8_t>(frame, frame->bgr.data()), frame->width, frame->height};
}

// Both arguments are in pixels of the same image, and focalY must not be zero. Example: height
// 1000 at focal length 500 gives 2 × atan(1) = 90 degrees.
float VerticalFieldOfView(float croppedHeight, float focalY) {
  return 2.0f * glm::degrees(std::atan(croppedHeight * 0.5f / focalY));
}

void ARCameraBackground::Awake() { camera_ = GetComponent<Camera>(); }

void ARCameraBackground::LateUpdate() {
  if (!camera_) return;
  const std::shared_ptr<const CameraFrame>& frame = CameraFrames::Current();
  if (!frame || frame->width <= 0 || frame->height <= 0) {
    if (camera_->backgroundTexture && texture_ && camera_->backgroundTexture.Get() == texture_.get()) {
      camera_->backgroundTexture = nullptr;
    }
    return;
  }
  // A frame already shown needs no work, unless the camera has lost its background in the
  // meantime; then the current frame is set again.
  if (!CameraFrames::IsNewThisFrame() && texture_ && camera_->backgroundTexture) return;
  const CropRect crop = CropToFill(frame->width, frame->height, camera_->aspect());
  const FaceSource* source = FaceTracking::source();
  BgrPixels pixels = SharedPixels(frame);
  if (!texture_) {
    texture_ = std::make_shared<Texture2D>();
    texture_->name = "CameraImage";
  }
  if (pixels.empty()) {
    texture_->SetImage(Bitmap(crop.width, crop.height, colors::kBlack));  // a frame short of its pixels
    camera_->backgroundImageRect = {0.0f, 0.0f, 1.0f, 1.0f};
  } else {
    texture_->SetBgrPixels(std::move(pixels));
    camera_->backgroundImageRect =
        CropImageRect(frame->width, frame->height, crop, source != nullptr && source->mirrored());
  }
  camera_->backgroundTexture = Ref<Texture2D>(texture_);
  if (matchFieldOfView && frame->focalY > 0.0) {
    camera_->fieldOfView = VerticalFieldOfView(static_cast<float>(crop.height), static_cast<float>(frame->focalY));
  }
}

void ARCameraBackground::OnDestroy() {
  // A background that something else has set since is left in place.
  if (camera_ && texture_ && camera_->backgroundTexture.Get() == texture_.get()) camera_->backgroundTexture = nullptr;
}

namespace {

const bool kRegistered = reflect::Register<ARCameraBackground>("ARCameraBackground")
                             .Base<Component>()
                             .Field("matchFieldOfView", &ARCameraBackground::matchFieldOfView);

}  // namespace

}  // namespace quarvel
