/*
 * Shows the current camera frame behind the scene. Once per new frame, LateUpdate crops the frame
 * to the camera's aspect ratio, converts it to RGBA in a scratch bitmap, moves that into a texture
 * it keeps and sets the texture as the camera's background. It can also match the camera's field
 * of view to the crop.
 */
#include "platform/ar/ARCameraBackground.h"

#include <algorithm>
#include <cmath>

#include "platform/ar/FaceTracking.h"
#include "platform/reflect/Register.h"

namespace quarvel {

// Keeps the largest centred part with the wanted aspect. A 1920 by 1080 frame at aspect 0.5 gives
// a width of 540 starting at x = 690.
CropRect CropToFill(int frameWidth, int frameHeight, float aspect) {
  CropRect crop{0, 0, frameWidth, frameHeight};
  // Written as a negation so that a NaN aspect also returns the full frame.
  if (frameWidth <= 0 || frameHeight <= 0 || !(aspect > 0.0f)) return crop;
  const float frameAspect = static_cast<float>(frameWidth) / static_cast<float>(frameHeight);
  if (frameAspect > aspect) {
    crop.width = std::max(1, static_cast<int>(std::lround(static_cast<float>(frameHeight) * aspect)));
    crop.x = (frameWidth - crop.width) / 2;
  } else {
    crop.height = std::max(1, static_cast<int>(std::lround(static_cast<float>(frameWidth) / aspect)));
    crop.y = (frameHeight - crop.height) / 2;
  }
  return crop;
}

void CopyFrame(const CameraFrame& frame, const CropRect& crop, bool mirror, Bitmap& out) {
  out.width = crop.width;
  out.height = crop.height;
  out.pixels.resize(static_cast<std::size_t>(crop.width) * static_cast<std::size_t>(crop.height) * 4);
  const std::size_t needed = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3;
  // A buffer too short for the whole frame gives zeroed pixels, alpha included, instead of a read
  // past its end.
  if (frame.bgr.size() < needed) {
    std::fill(out.pixels.begin(), out.pixels.end(), std::uint8_t{0});
    return;
  }
  for (int y = 0; y < crop.height; ++y) {
    const std::uint8_t* row = frame.bgr.data() + (static_cast<std::size_t>(crop.y + y) * frame.width) * 3;
    std::uint8_t* target = out.pixels.data() + static_cast<std::size_t>(y) * crop.width * 4;
    for (int x = 0; x < crop.width; ++x) {
      // Mirrors within the crop: with x = 690 and width 540, the first target pixel reads column
      // 1229.
      const int sourceX = crop.x + (mirror ? crop.width - 1 - x : x);
      const std::uint8_t* p = row + static_cast<std::size_t>(sourceX) * 3;
      target[x * 4 + 0] = p[2];
      target[x * 4 + 1] = p[1];
      target[x * 4 + 2] = p[0];
      target[x * 4 + 3] = 255;
    }
  }
}

// The focal length is in pixels and must be above 0; a height of 1080 with a focal length of 540
// gives 90 degrees.
float VerticalFieldOfView(float croppedHeight, float focalY) {
  return 2.0f * glm::degrees(std::atan(croppedHeight * 0.5f / focalY));
}

void ARCameraBackground::Awake() { camera_ = GetComponent<Camera>(); }

void ARCameraBackground::LateUpdate() {
  if (!camera_) return;
  const std::shared_ptr<const CameraFrame>& frame = CameraFrames::Current();
  if (!frame || frame->width <= 0 || frame->height <= 0) {
    // Clears the background only if it is this component's texture; one set elsewhere stays.
    if (camera_->backgroundTexture && texture_ && camera_->backgroundTexture.Get() == texture_.get()) {
      camera_->backgroundTexture = nullptr;
    }
    return;
  }
  // An old frame is still processed when there is no texture yet or the background was cleared.
  if (!CameraFrames::IsNewThisFrame() && texture_ && camera_->backgroundTexture) return;
  const CropRect crop = CropToFill(frame->width, frame->height, camera_->aspect());
  const FaceSource* source = FaceTracking::source();
  CopyFrame(*frame, crop, source != nullptr && source->mirrored(), scratch_);
  if (!texture_) {
    texture_ = std::make_shared<Texture2D>();
    texture_->name = "CameraImage";
  }
  texture_->SetImage(std::move(scratch_));
  // Leaves a known empty bitmap after the move for the next CopyFrame to size.
  scratch_ = Bitmap{};
  camera_->backgroundTexture = Ref<Texture2D>(texture_);
  if (matchFieldOfView && frame->focalY > 0.0) {
    camera_->fieldOfView = VerticalFieldOfView(static_cast<float>(crop.height), static_cast<float>(frame->focalY));
  }
}

void ARCameraBackground::OnDestroy() {
  if (camera_ && texture_ && camera_->backgroundTexture.Get() == texture_.get()) camera_->backgroundTexture = nullptr;
}

namespace {

const bool kRegistered = reflect::Register<ARCameraBackground>("ARCameraBackground")
                             .Base<Component>()
                             .Field("matchFieldOfView", &ARCameraBackground::matchFieldOfView);

}  // namespace

}  // namespace quarvel
