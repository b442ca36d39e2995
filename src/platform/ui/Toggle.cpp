#include "platform/ui/Toggle.h"

#include <algorithm>

#include "platform/reflect/Register.h"

namespace quarvel {

void Toggle::Set(bool value, bool notify) {
  if (isOn_ == value) return;
  isOn_ = value;
  if (group_ && group_->isActiveAndEnabled() && IsActive()) {
    // Turning on switches the others off before our own event; turning off the last member of
    // a group that refuses switch-off puts us back on (and the event still reports true).
    if (isOn_ || (!group_->AnyTogglesOn() && !group_->allowSwitchOff)) {
      isOn_ = true;
      group_->NotifyToggleOn(*this, notify);
    }
  }
  ShowGraphic();
  if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::InternalToggle() {
  if (!IsActive() || !IsInteractable()) return;
  SetIsOn(!isOn_);
}

void Toggle::OnPointerClick(PointerEventData& eventData) {
  if (eventData.button != PointerButton::Left) return;
  InternalToggle();
}

void Toggle::OnSubmit(BaseEventData&) { InternalToggle(); }

void Toggle::SetGroup(const Ref<ToggleGroup>& value) { JoinGroup(value, true); }

void Toggle::JoinGroup(const Ref<ToggleGroup>& newGroup, bool keepAsMember) {
  if (group_) group_->UnregisterToggle(*this);
  if (keepAsMember) group_ = newGroup;
  if (newGroup && IsActive()) {
    newGroup->RegisterToggle(*this);
    if (isOn_) newGroup->NotifyToggleOn(*this);
  }
}

void Toggle::ShowGraphic() {
  if (graphic) graphic->fadeAlpha = isOn_ ? 1.0f : 0.0f;
}

void Toggle::OnEnable() {
  Selectable::OnEnable();
  JoinGroup(group_, false);
  ShowGraphic();
}

void Toggle::OnDisable() {
  if (group_) group_->UnregisterToggle(*this);
  Selectable::OnDisable();
}

void Toggle::Start() { ShowGraphic(); }

void Toggle::OnDestroy() {
  if (group_) group_->EnsureValidState();
}

bool ToggleGroup::AnyTogglesOn() const {
  return std::any_of(toggles_.begin(), toggles_.end(), [](const Toggle* t) { return t->isOn(); });
}

std::vector<Ref<Toggle>> ToggleGroup::ActiveToggles() const {
  std::vector<Ref<Toggle>> on;
  for (Toggle* t : toggles_) {
    if (t->isOn()) on.emplace_back(t);
  }
  return on;
}

Ref<Toggle> ToggleGroup::GetFirstActiveToggle() const {
  for (Toggle* t : toggles_) {
    if (t->isOn()) return Ref<Toggle>(t);
  }
  return nullptr;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
  const bool oldAllowSwitchOff = allowSwitchOff;
  allowSwitchOff = true;
  // Copy: listeners may change membership.
  const std::vector<Toggle*> members = toggles_;
  for (Toggle* t : members) {
    if (sendCallback) {
      t->SetIsOn(false);
    } else {
      t->SetIsOnWithoutNotify(false);
    }
  }
  allowSwitchOff = oldAllowSwitchOff;
}

void ToggleGroup::EnsureValidState() {
  if (!allowSwitchOff && !AnyTogglesOn() && !toggles_.empty()) {
    Toggle* first = toggles_.front();
    first->SetIsOn(true);
    NotifyToggleOn(*first);
  }
  const std::vector<Ref<Toggle>> on = ActiveToggles();
  if (on.size() > 1) {
    const Ref<Toggle> first = GetFirstActiveToggle();
    for (const Ref<Toggle>& t : on) {
      if (t == first) continue;
      t->SetIsOn(false);
    }
  }
}

void ToggleGroup::RegisterToggle(Toggle& toggle) {
  if (std::find(toggles_.begin(), toggles_.end(), &toggle) == toggles_.end()) toggles_.push_back(&toggle);
}

void ToggleGroup::UnregisterToggle(Toggle& toggle) { std::erase(toggles_, &toggle); }

void ToggleGroup::NotifyToggleOn(Toggle& toggle, bool sendCallback) {
  if (std::find(toggles_.begin(), toggles_.end(), &toggle) == toggles_.end()) return;
  const std::vector<Toggle*> members = toggles_;
  for (Toggle* t : members) {
    if (t == &toggle) continue;
    if (sendCallback) {
      t->SetIsOn(false);
    } else {
      t->SetIsOnWithoutNotify(false);
    }
  }
}

const bool Toggle::kRegistered = reflect::Register<Toggle>("Toggle")
                                     .Base<Selectable>()
                                     .Field("isOn", &Toggle::isOn_)
                                     .Field("group", &Toggle::group_)
                                     .Field("graphic", &Toggle::graphic)
                                     .Field("toggleTransition", &Toggle::toggleTransition)
                                     .Field("onValueChanged", &Toggle::onValueChanged)
                                     .Method("SetIsOn", &Toggle::SetIsOn)
                                     .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify);
const bool kToggleGroupRegistered = reflect::Register<ToggleGroup>("ToggleGroup")
                                        .Field("allowSwitchOff", &ToggleGroup::allowSwitchOff)
                                        .Method("SetAllTogglesOff", &ToggleGroup::SetAllTogglesOff);

}  // namespace quarvel
