// The depth slider of image mode: shows its value in centimetres in a label, and once the target
// has been found moves the model along its local vertical axis by that many centimetres from the
// height it had at that first found event. During the GUI pass it stretches the slider up to
// 50 pixels short of the screen's top edge. Main thread only.
#pragma once

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/ui/Slider.h"

namespace quarvel {

class ChangeModelDepth : public Component {
 public:
  Ref<Slider> depthSlider;
  Ref<SceneObject> imageTarget;  // carries the TargetEventHandler whose found event counts
  Ref<SceneObject> model;
  Ref<SceneObject> textSliderValue;
  float initialDepth = 0.0f;  // metres; meaningful once the height was recorded

  void Start() override;
  void OnGUI() override;

 private:
  void InitDepthValue();
  void ChangeDepthValueText(float value);
  void ChangeDepth(float value);
  // A model at local height 0 is usual, so 0 cannot stand for "not recorded".
  bool recorded_ = false;
};

}  // namespace quarvel
