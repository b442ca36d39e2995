// ARCameraBackground: on the AR camera, shows the shared camera frames behind the 3D view. Each
// new frame becomes the pixels of one texture that shares them (no copy), and the camera shows
// the part of it that fills its viewport (no stretching), mirrored when the face source shows
// the user as in a mirror; the renderer uploads it once per new frame. The camera's vertical field of view is set to
// the cropped image's, from the frame's focal length, so what the tracker places over the image lines up with it. Owns
// the texture; main thread only.
#pragma once

#include <memory>

#include "platform/ar/CameraFrames.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/Camera.h"
#include "platform/render/Texture.h"

namespace quarvel {

// The part of a `frameWidth` × `frameHeight` image that fills a viewport of `aspect` (width over
// height) without stretching: a centred rectangle in image pixels.
struct CropRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
[[nodiscard]] CropRect CropToFill(int frameWidth, int frameHeight, float aspect);
// That crop as the part of the frame's texture a camera shows (Camera::backgroundImageRect),
// mirrored left to right when asked.
[[nodiscard]] Rect CropImageRect(int frameWidth, int frameHeight, const CropRect& crop, bool mirror);
// The frame's pixels as a texture holds them, sharing the frame.
[[nodiscard]] BgrPixels SharedPixels(const std::shared_ptr<const CameraFrame>& frame);
// Vertical field of view in degrees of `croppedHeight` pixels at focal length `focalY`.
[[nodiscard]] float VerticalFieldOfView(float croppedHeight, float focalY);

class ARCameraBackground : public Component {
 public:
  bool matchFieldOfView = true;

  void Awake() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  Ref<Camera> camera_;
  std::shared_ptr<Texture2D> texture_;
};

}  // namespace quarvel
