// A UI element that fires one event when the UI's selection system selects it and another when
// it loses the selection. Attached beside a UI Button (taken at creation), which is what takes
// the selection when pressed; both events are authored. Main thread only.
#pragma once

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventInterfaces.h"

namespace quarvel {

class ViewSliderController : public Component, public ISelectHandler, public IDeselectHandler {
 public:
  Ref<Button> button;  // the button on this object, taken at creation
  Event<> onSelectEvent;
  Event<> onDesselectEvent;

  void Awake() override;
  void OnSelect(BaseEventData& eventData) override;
  void OnDeselect(BaseEventData& eventData) override;

  void PlaySelectEvent();
  void PlayDeselectEvent();
};

}  // namespace quarvel
