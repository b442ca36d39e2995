/*
 * Forwards the UI's select and deselect callbacks to two authored events through a pair of Play
 * methods.
 */
#include "widgets/ViewSliderController.h"

#include "platform/reflect/Register.h"

namespace quarvel {

// The button is only stored here; neither event path reads it, so both work when it is empty.
void ViewSliderController::Awake() { button = GetComponent<Button>(); }

void ViewSliderController::OnSelect(BaseEventData&) { PlaySelectEvent(); }

void ViewSliderController::OnDeselect(BaseEventData&) { PlayDeselectEvent(); }

// Public and registered below, so it can also be called without a selection change.
void ViewSliderController::PlaySelectEvent() { onSelectEvent.Invoke(); }

void ViewSliderController::PlayDeselectEvent() { onDesselectEvent.Invoke(); }

namespace {

const bool kRegistered = reflect::Register<ViewSliderController>("ViewSliderController")
                             .Base<Component>()
                             .Field("onSelectEvent", &ViewSliderController::onSelectEvent)
                             .Field("onDesselectEvent", &ViewSliderController::onDesselectEvent)
                             .Method("PlaySelectEvent", &ViewSliderController::PlaySelectEvent)
                             .Method("PlayDeselectEvent", &ViewSliderController::PlayDeselectEvent);

}  // namespace

}  // namespace quarvel
