/*
 * Keeps flags fed by pointer and selection events, ranks them together with the interactable flag
 * into one state, and paints that state's colour onto the target graphic. The event handlers
 * change their flag first and then call UpdateTint, which works the state out afresh.
 * hasSelection_ follows the OnSelect and OnDeselect calls; asking the event system for the
 * selection does not set it directly.
 */
#include "platform/ui/Selectable.h"

#include "platform/engine/SceneObject.h"
#include "platform/reflect/Register.h"
#include "platform/ui/EventSystem.h"

namespace quarvel {

// The flag is cleared before the selection is given up, so a tint update from OnDeselect already
// sees Disabled. The subclass hook runs before the final tint, and setting the same value again
// does nothing.
void Selectable::SetInteractable(bool value) {
  if (interactable_ == value) return;
  interactable_ = value;
  if (!interactable_) {
    EventSystem* system = EventSystem::current();
    if (system != nullptr && system->currentSelectedGameObject().Get() == owner()) {
      system->SetSelectedGameObject(nullptr);
    }
  }
  OnInteractableChanged();
  UpdateTint();
}

// The order of the tests is the priority: a control that is both selected and under the pointer
// reads Selected, and a pressed one reads Pressed until the release.
SelectionState Selectable::currentSelectionState() const {
  if (!interactable_) return SelectionState::Disabled;
  if (pointerDown_) return SelectionState::Pressed;
  if (hasSelection_) return SelectionState::Selected;
  if (pointerInside_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

// Runs on events and state changes, not every frame, so a colour written to transitionColors shows
// only at the next call.
void Selectable::UpdateTint() {
  if (!targetGraphic) return;
  Color tint = transitionColors.normalColor;
  switch (currentSelectionState()) {
    case SelectionState::Normal:
      break;
    case SelectionState::Highlighted:
      tint = transitionColors.highlightedColor;
      break;
    case SelectionState::Pressed:
      tint = transitionColors.pressedColor;
      break;
    case SelectionState::Selected:
      tint = transitionColors.selectedColor;
      break;
    case SelectionState::Disabled:
      tint = transitionColors.disabledColor;
      break;
  }
  targetGraphic->tint = tint * transitionColors.colorMultiplier;
}

// Does nothing without an event system, or while that system reports that it is already selecting.
void Selectable::Select() {
  EventSystem* system = EventSystem::current();
  if (system == nullptr || system->alreadySelecting()) return;
  system->SetSelectedGameObject(gameObject());
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
  if (eventData.button != PointerButton::Left) return;
  // Only an interactable, navigable control takes the selection on a press.
  if (IsInteractable() && navigation != NavigationMode::None && eventData.eventSystem() != nullptr) {
    eventData.eventSystem()->SetSelectedGameObject(gameObject(), eventData);
  }
  // Set for a non-interactable control too; its state still reads Disabled because that is tested
  // first.
  pointerDown_ = true;
  UpdateTint();
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
  if (eventData.button != PointerButton::Left) return;
  pointerDown_ = false;
  UpdateTint();
}

void Selectable::OnPointerEnter(PointerEventData&) {
  pointerInside_ = true;
  UpdateTint();
}

void Selectable::OnPointerExit(PointerEventData&) {
  pointerInside_ = false;
  UpdateTint();
}

void Selectable::OnSelect(BaseEventData&) {
  hasSelection_ = true;
  UpdateTint();
}

void Selectable::OnDeselect(BaseEventData&) {
  hasSelection_ = false;
  UpdateTint();
}

void Selectable::Awake() {
  if (targetGraphic.IsNone()) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() { UpdateTint(); }

// An inactive control takes no events, so the matching up or exit may not arrive and the flags
// would still be set at the next enable. hasSelection_ is left to OnDeselect.
void Selectable::OnDisable() {
  pointerInside_ = false;
  pointerDown_ = false;
  UpdateTint();
}

const bool kColorBlockRegistered = reflect::RegisterStruct<ColorBlock>("ColorBlock")
                                       .Field("normalColor", &ColorBlock::normalColor)
                                       .Field("highlightedColor", &ColorBlock::highlightedColor)
                                       .Field("pressedColor", &ColorBlock::pressedColor)
                                       .Field("selectedColor", &ColorBlock::selectedColor)
                                       .Field("disabledColor", &ColorBlock::disabledColor)
                                       .Field("colorMultiplier", &ColorBlock::colorMultiplier);
const bool kNavigationRegistered = reflect::RegisterEnum<NavigationMode>({{"None", NavigationMode::None},
                                                                          {"Horizontal", NavigationMode::Horizontal},
                                                                          {"Vertical", NavigationMode::Vertical},
                                                                          {"Automatic", NavigationMode::Automatic},
                                                                          {"Explicit", NavigationMode::Explicit}});
// interactable is registered with its getter and setter, since a bare write to interactable_ would
// skip the deselection, the hook and the tint. transitionColors goes by the registered name
// "colors".
const bool kSelectableRegistered =
    reflect::Register<Selectable>("Selectable")
        .Property("interactable", &Selectable::interactable, &Selectable::SetInteractable)
        .Field("navigation", &Selectable::navigation)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Field("colors", &Selectable::transitionColors)
        .Method("SetInteractable", &Selectable::SetInteractable)
        .Method("Select", &Selectable::Select);

}  // namespace quarvel
