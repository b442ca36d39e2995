/*
 * Keeps an on/off state in step with an optional group. Clicks, submits and setters all end in
 * Set, which settles the group first, then updates the check mark and fires the event. Membership
 * follows the enabled state: OnEnable registers with the stored group_, and OnDisable unregisters
 * but leaves group_ set, so enabling again rejoins the same group.
 */
#include "platform/ui/Toggle.h"

#include <algorithm>

#include "platform/reflect/Register.h"

namespace quarvel {

void Toggle::Set(bool value, bool notify) {
  if (isOn_ == value) return;
  // Stored before the group is told: the members it switches off check AnyTogglesOn, and unless
  // they find this toggle on they would turn themselves back on.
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
  // Leaves the old group while group_ still points to it. OnEnable passes keepAsMember as false
  // because group_ already holds the group being joined.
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

const bool Toggle::kRegistered = reflect::Register<Toggle>("Toggle")
                                     .Base<Selectable>()
                                     .Field("isOn", &Toggle::isOn_)
                                     .Field("group", &Toggle::group_)
                                     .Field("graphic", &Toggle::graphic)
                                     .Field("toggleTransition", &Toggle::toggleTransition)
                                     .Field("onValueChanged", &Toggle::onValueChanged)
                                     .Method("SetIsOn", &Toggle::SetIsOn)
                                     .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify);
}  // namespace quarvel
