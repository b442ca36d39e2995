// Shows the device camera's image behind the main camera's view (the inset of the X-ray layout)
// while the shared camera-frame source delivers one; with no source or no frame yet the main
// camera shows the 3D scene alone. Claims the shared camera while it lives when the AR settings
// name one. Sits beside the main Camera; owns the texture it uploads and its claim.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ar/CameraFrames.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/Camera.h"
#include "platform/render/Texture.h"

namespace quarvel {

class CameraImageInset : public Component {
 public:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  Ref<Camera> camera_;
  std::shared_ptr<Texture2D> texture_;
  std::uint64_t shownSequence_ = 0;
  CameraHold hold_;
};

}  // namespace quarvel
