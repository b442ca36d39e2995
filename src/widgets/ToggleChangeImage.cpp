/*
 * Takes the Toggle on its own object in Awake, listens for its changes and sets the sprite that
 * matches the state; without a Toggle nothing is subscribed.
 */
#include "widgets/ToggleChangeImage.h"

#include "platform/reflect/Register.h"

namespace quarvel {

void ToggleChangeImage::Awake() {
  toggle = GetComponent<Toggle>();
  if (toggle) {
    toggle->onValueChanged.AddListener([self = Ref(this)](bool) {
      if (self) self->ToggleValueChanged(self->toggle);
    });
  }
}

// Reads the state from the toggle itself, since the listener drops its bool argument; without a
// toggle or an image it does nothing.
void ToggleChangeImage::ToggleValueChanged(Ref<Toggle> changed) {
  if (!changed || !image) return;
  image->SetSprite(changed->isOn() ? buttonOn : buttonOff);
}

namespace {

const bool kRegistered = reflect::Register<ToggleChangeImage>("ToggleChangeImage")
                             .Base<Component>()
                             .Field("image", &ToggleChangeImage::image)
                             .Field("buttonOn", &ToggleChangeImage::buttonOn)
                             .Field("buttonOff", &ToggleChangeImage::buttonOff)
                             .Method("ToggleValueChanged", &ToggleChangeImage::ToggleValueChanged);

}  // namespace

}  // namespace quarvel
