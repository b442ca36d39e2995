// Toggle: an on/off control. Setting isOn to its current value does nothing; a new value is
// stored, the group (if any) switches its other members off first, and onValueChanged fires with
// the final value. SetIsOnWithoutNotify does the same without this toggle's event (group members
// switched off are silent too). A click or Submit flips the value only while active and
// interactable; code may set it regardless. The check-mark graphic fades in while on.
//
// ToggleGroup: at most one member on; with allowSwitchOff false exactly one stays on once any
// member is registered (turning the only "on" member off is refused and still reports true).
// Toggles register with their group while enabled. Main thread only.
#pragma once

#include <vector>

#include "platform/engine/Event.h"
#include "platform/ui/Selectable.h"

namespace quarvel {

class ToggleGroup;

enum class ToggleTransition { None = 0, Fade = 1 };

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  Ref<Graphic> graphic;  // the check mark, shown while on
  ToggleTransition toggleTransition = ToggleTransition::Fade;
  Event<bool> onValueChanged;

  [[nodiscard]] bool isOn() const { return isOn_; }
  void SetIsOn(bool value) { Set(value, true); }
  void SetIsOnWithoutNotify(bool value) { Set(value, false); }

  [[nodiscard]] Ref<ToggleGroup> group() const { return group_; }
  // Leaves the old group and joins the new one (switching its members off when this one is on).
  void SetGroup(const Ref<ToggleGroup>& value);

  void OnPointerClick(PointerEventData& eventData) override;
  void OnSubmit(BaseEventData& eventData) override;

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void OnDestroy() override;

 private:
  friend class ToggleGroup;
  void Set(bool value, bool notify);
  void InternalToggle();
  void JoinGroup(const Ref<ToggleGroup>& newGroup, bool keepAsMember);
  void ShowGraphic();

  bool isOn_ = false;
  Ref<ToggleGroup> group_;

 public:
  // Registration needs the stored members.
  static const bool kRegistered;
};

class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;

  [[nodiscard]] bool AnyTogglesOn() const;
  // Members that are on, in registration order.
  [[nodiscard]] std::vector<Ref<Toggle>> ActiveToggles() const;
  [[nodiscard]] Ref<Toggle> GetFirstActiveToggle() const;
  // Switches every member off, with events (allowed regardless of allowSwitchOff).
  void SetAllTogglesOff(bool sendCallback = true);
  // With switch-off refused: turns the first member on when none is; leaves one on when several are.
  void EnsureValidState();

  void RegisterToggle(Toggle& toggle);
  void UnregisterToggle(Toggle& toggle);
  // Switches every member but `toggle` off.
  void NotifyToggleOn(Toggle& toggle, bool sendCallback = true);

  void OnEnable() override { EnsureValidState(); }
  void Start() override { EnsureValidState(); }

 private:
  std::vector<Toggle*> toggles_;  // members register in OnEnable and leave in OnDisable
};

}  // namespace quarvel
