#include "widgets/ToggleChangeGroup.h"

#include "platform/reflect/Register.h"

namespace quarvel {

namespace {

void SetAllActive(const std::vector<Ref<SceneObject>>& objects, bool value) {
  for (const auto& object : objects) {
    if (object) object->SetActive(value);
  }
}

// Shows one group and hides the other; the off group is set first, the on group last.
void ShowGroups(const ToggleChangeGroup& group, bool on) {
  SetAllActive(group.offGroup, !on);
  SetAllActive(group.onGroup, on);
}

}  // namespace

void ToggleChangeGroup::Awake() {
  toggle = GetComponent<Toggle>();
  if (toggle) {
    toggle->onValueChanged.AddListener([self = Ref(this)](bool) {
      if (self) self->ToggleValueChanged(self->toggle);
    });
  }
  onStartEvent.Invoke();
}

void ToggleChangeGroup::Start() {
  SetFirstState();
  // Only now: the first state is applied while this is still no radio member, so a member that
  // starts on stays interactable until its state next changes.
  isSwitch = !switchGroup.empty();
}

void ToggleChangeGroup::SetFirstState() {
  ShowGroups(*this, firstState);
  if (toggle) toggle->SetIsOn(firstState);
}

void ToggleChangeGroup::ToggleValueChanged(Ref<Toggle> changed) {
  if (!changed) return;
  if (isSwitch && !canDisable) changed->SetInteractable(!changed->isOn());
  const bool on = changed->isOn();
  ShowGroups(*this, on);
  if (on) {
    // Iterate over a copy: a member's listeners may edit this list.
    const std::vector<Ref<Toggle>> members = switchGroup;
    for (const auto& member : members) {
      if (member) member->SetIsOn(false);
    }
    onEvent.Invoke();
  } else {
    offEvent.Invoke();
  }
}

namespace {

const bool kRegistered = reflect::Register<ToggleChangeGroup>("ToggleChangeGroup")
                             .Base<Component>()
                             .Field("firstState", &ToggleChangeGroup::firstState)
                             .Field("canDisable", &ToggleChangeGroup::canDisable)
                             .Field("onGroup", &ToggleChangeGroup::onGroup)
                             .Field("onEvent", &ToggleChangeGroup::onEvent)
                             .Field("offGroup", &ToggleChangeGroup::offGroup)
                             .Field("offEvent", &ToggleChangeGroup::offEvent)
                             .Field("switchGroup", &ToggleChangeGroup::switchGroup)
                             .Field("onStartEvent", &ToggleChangeGroup::onStartEvent)
                             .Method("SetFirstState", &ToggleChangeGroup::SetFirstState)
                             .Method("ToggleValueChanged", &ToggleChangeGroup::ToggleValueChanged);

}  // namespace

}  // namespace quarvel
