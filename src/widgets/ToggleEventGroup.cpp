/*
 * Subscribes in Awake to the Toggle found beside it and turns each change into one of two events;
 * with no Toggle it subscribes to nothing.
 */
#include "widgets/ToggleEventGroup.h"

#include "platform/reflect/Register.h"

namespace quarvel {

void ToggleEventGroup::Awake() {
  toggle = GetComponent<Toggle>();
  if (toggle) {
    // The listener holds a Ref and tests it on each call, so the component is not touched once
    // that Ref is empty.
    toggle->onValueChanged.AddListener([self = Ref(this)](bool) {
      if (self) self->ToggleValueChanged(self->toggle);
    });
  }
}

void ToggleEventGroup::ToggleValueChanged(Ref<Toggle> changed) {
  if (!changed) return;
  if (changed->isOn()) {
    OnGroup.Invoke();
  } else {
    OffGroup.Invoke();
  }
}

namespace {

const bool kRegistered = reflect::Register<ToggleEventGroup>("ToggleEventGroup")
                             .Base<Component>()
                             .Field("OnGroup", &ToggleEventGroup::OnGroup)
                             .Field("OffGroup", &ToggleEventGroup::OffGroup)
                             .Method("ToggleValueChanged", &ToggleEventGroup::ToggleValueChanged);

}  // namespace

}  // namespace quarvel
