// ARCameraBackground: on the AR camera, shows the shared camera frames behind the 3D view. Each
// new frame is cropped to fill the camera's viewport (no stretching), mirrored when the face
// source shows the user as in a mirror, and written into one texture that the renderer updates
// in place. The camera's vertical field of view is set to the cropped image's, from the frame's
// focal length, so what the tracker places over the image lines up with it. Owns the texture;
// main thread only.
#pragma once

#include <memory>

#include "platform/ar/CameraFrames.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/Bitmap.h"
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
// The frame's crop as an RGBA bitmap (rows top to bottom), mirrored left to right when asked.
void CopyFrame(const CameraFrame& frame, const CropRect& crop, bool mirror, Bitmap& out);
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
  Bitmap scratch_;
};

}  // namespace quarvel
