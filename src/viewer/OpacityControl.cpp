/*
 * Looks up the skin's renderer once, starts the slider at its material's alpha, and from then on
 * writes each slider change back as alpha.
 */
#include "viewer/OpacityControl.h"

#include "platform/reflect/Register.h"

namespace quarvel {

void OpacityControl::Start() {
  renderer_ = skin ? skin->GetComponentInChildren<MeshRenderer>(true) : Ref<MeshRenderer>();
  if (!renderer_ || !slider) return;
  // Set without notifying, so that other listeners on the slider do not take this for a user's
  // change.
  if (Ref<Material> own = renderer_->material()) slider->SetValueWithoutNotify(own->color.a);
  slider->onValueChanged.AddListener([self = Ref(this)](float value) {
    if (self) self->ChangeAlpha(value);
  });
}

void OpacityControl::ChangeAlpha(float value) {
  // The renderer may have gone since Start.
  if (!renderer_) return;
  if (Ref<Material> own = renderer_->material()) own->color.a = value;
}

namespace {

const bool kRegistered = reflect::Register<OpacityControl>("OpacityControl")
                             .Base<Component>()
                             .Field("skin", &OpacityControl::skin)
                             .Field("slider", &OpacityControl::slider);

}  // namespace

}  // namespace quarvel
