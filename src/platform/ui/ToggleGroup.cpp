/*
 * Tracks the enabled toggles by plain, non-owning pointers and keeps at most one of them on.
 * Toggles report to the group, the group answers through their setters, and those can call back
 * into it, so loops that switch members run over a copy of the list.
 */
#include "platform/ui/ToggleGroup.h"

#include <algorithm>

#include "platform/reflect/Register.h"
#include "platform/ui/Toggle.h"

namespace quarvel {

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
  // Lifted during the loop, because Toggle::Set turns the last member back on while switch-off is
  // refused.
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
  // With A, B and C registered in that order and B and C on, B stays on and C is switched off.
  if (on.size() > 1) {
    const Ref<Toggle> first = GetFirstActiveToggle();
    for (const Ref<Toggle>& t : on) {
      if (t == first) continue;
      t->SetIsOn(false);
    }
  }
}

void ToggleGroup::RegisterToggle(Toggle& toggle) {
  // Registering twice adds one entry, so a toggle is notified once per change. The list order
  // decides which member EnsureValidState favours.
  if (std::find(toggles_.begin(), toggles_.end(), &toggle) == toggles_.end()) toggles_.push_back(&toggle);
}

void ToggleGroup::UnregisterToggle(Toggle& toggle) { std::erase(toggles_, &toggle); }

void ToggleGroup::NotifyToggleOn(Toggle& toggle, bool sendCallback) {
  // A toggle that is not registered has no say over the members.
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

namespace {
const bool kToggleGroupRegistered = reflect::Register<ToggleGroup>("ToggleGroup")
                                        .Field("allowSwitchOff", &ToggleGroup::allowSwitchOff)
                                        .Method("SetAllTogglesOff", &ToggleGroup::SetAllTogglesOff);
}  // namespace

}  // namespace quarvel
