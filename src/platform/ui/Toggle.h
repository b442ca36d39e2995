// Toggle: an on/off control. Setting isOn to its current value does nothing; a new value is
// stored, the group (if any) switches its other members off first, and onValueChanged fires with
// the final value. SetIsOnWithoutNotify does the same without this toggle's event (group members
// switched off are silent too). A click or Submit flips the value only while active and
// interactable; code may set it regardless. The check-mark graphic fades in while on. Toggles
// register with their group (ToggleGroup.h) while enabled. Main thread only.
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

}  // namespace quarvel

// The group had its home here; code that includes this header for it still gets it.
#include "platform/ui/ToggleGroup.h"  // IWYU pragma: export
