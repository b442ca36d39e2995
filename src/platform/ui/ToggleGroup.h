// ToggleGroup: at most one member on; with allowSwitchOff false exactly one stays on once any
// member is registered (turning the only "on" member off is refused and still reports true).
// Toggles (Toggle.h) register with their group while enabled. Main thread only.
#pragma once

#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"

namespace quarvel {

class Toggle;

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
