// PinchReadout: the render test scene's gesture probe. A two-finger pinch zooms `zoomCamera`
// (orthographic size divided by the change in finger distance, kept within 0.5..20) and `label`
// shows the camera's size as "Zoom: 2.00", so scripted runs see the pinch in the UI dump.
// Scene object in the render test scene; main thread only.
#pragma once

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/Camera.h"
#include "platform/ui/Text.h"

namespace quarvel {

class PinchReadout : public Component {
 public:
  Ref<Camera> zoomCamera;
  Ref<Text> label;

  void Start() override { Show(); }
  void Update() override;

 private:
  void Show();
  float startDistance_ = 0.0f;
  float startSize_ = 0.0f;
};

}  // namespace quarvel
