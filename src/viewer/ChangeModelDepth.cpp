/*
 * Wires the slider in two stages. Start connects the label straight away, while the listener that
 * moves the model is added by InitDepthValue at the first found event, when the reference height
 * is read. Both listeners stay registered from then on, and OnGUI resizes the slider independently
 * of them.
 */
#include "viewer/ChangeModelDepth.h"

#include "platform/ar/TargetEventHandler.h"
#include "platform/core/Log.h"
#include "platform/engine/Screen.h"
#include "platform/reflect/Register.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "viewer/ViewerText.h"

namespace quarvel {

void ChangeModelDepth::Start() {
  if (depthSlider) {
    // The listeners hold a Ref to the component and test it, so an event arriving after its
    // destruction does nothing.
    depthSlider->onValueChanged.AddListener([self = Ref(this)](float value) {
      if (self) self->ChangeDepthValueText(value);
    });
    // Fills the label with the starting value, before the user has moved the slider.
    ChangeDepthValueText(depthSlider->value());
  }
  if (imageTarget) {
    if (Ref<TargetEventHandler> handler = imageTarget->GetComponent<TargetEventHandler>()) {
      handler->OnTargetFound.AddListener([self = Ref(this)] {
        if (self) self->InitDepthValue();
      });
    }
  }
}

void ChangeModelDepth::InitDepthValue() {
  // Later found events stop here; otherwise an already shifted height would become the new
  // reference and a second ChangeDepth listener would be added. Without a model nothing is
  // recorded, so a later event can still do it.
  if (recorded_ || !model) return;
  initialDepth = model->transform()->localPosition().y;
  recorded_ = true;
  if (depthSlider) {
    depthSlider->onValueChanged.AddListener([self = Ref(this)](float value) {
      if (self) self->ChangeDepth(value);
    });
  }
}

void ChangeModelDepth::ChangeDepth(float value) {
  if (!model) return;
  Ref<Transform> moved = model->transform();
  const Vector3 at = moved->localPosition();
  // Computed from the recorded height and not the current one, so repeated changes do not add up:
  // with 0.02 recorded, a value of 5 gives 0.07 however often it arrives.
  moved->SetLocalPosition({at.x, value / 100.0f + initialDepth, at.z});
}

void ChangeModelDepth::ChangeDepthValueText(float value) {
  if (!textSliderValue) return;
  if (Ref<Text> label = textSliderValue->GetComponent<Text>()) label->text = FormatCentimetres(value);
}

void ChangeModelDepth::OnGUI() {
  if (!depthSlider || !depthSlider->gameObject()) return;
  Ref<RectTransform> rect = depthSlider->transform().As<RectTransform>();
  if (!rect) return;
  const int width = Screen::width();
  const int height = Screen::height();
  // On a screen 1080 high with the slider at y 400, the x size becomes 1080 - 400 - 50 = 630; the
  // y size is kept.
  rect->sizeDelta = {static_cast<float>(height) - rect->position().y - 50.0f, rect->sizeDelta.y};
  Log::Info("Rect: {}", ToString(rect->sizeDelta));
  Log::Info("localPosition: {}", ToString(rect->localPosition()));
  Log::Info("position: {}", ToString(rect->position()));
  Log::Info("Screen: {}, {}", width, height);
}

namespace {

const bool kRegistered = reflect::Register<ChangeModelDepth>("ChangeModelDepth")
                             .Base<Component>()
                             .Field("depthSlider", &ChangeModelDepth::depthSlider)
                             .Field("imageTarget", &ChangeModelDepth::imageTarget)
                             .Field("model", &ChangeModelDepth::model)
                             .Field("textSliderValue", &ChangeModelDepth::textSliderValue)
                             .Field("initialDepth", &ChangeModelDepth::initialDepth);

}  // namespace

}  // namespace quarvel
