// A toggle that fires one event when switched on and another when switched off. Attached beside
// a UI Toggle, which it takes at creation; both events are authored. Main thread only.
#pragma once

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/ui/Toggle.h"

namespace quarvel {

class ToggleEventGroup : public Component {
 public:
  Ref<Toggle> toggle;  // the toggle on this object, taken at creation
  Event<> OnGroup;
  Event<> OffGroup;

  void Awake() override;

  void ToggleValueChanged(Ref<Toggle> changed);
};

}  // namespace quarvel
