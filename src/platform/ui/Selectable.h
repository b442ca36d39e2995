// Selectable: the base of the interactive controls (Button, Toggle, Slider, InputField,
// Dropdown). It owns the interactable flag, takes the selection on pointer-down when it is
// interactable and navigable, gives the selection up when it stops being interactable, and
// drives the colour tint of its target graphic from its state (normal, highlighted, pressed,
// selected, disabled). Events reach it through the EventSystem. Main thread only.
#pragma once

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/ui/EventInterfaces.h"
#include "platform/ui/Graphic.h"

namespace quarvel {

enum class NavigationMode { None = 0, Horizontal = 1, Vertical = 2, Automatic = 3, Explicit = 4 };
enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };

struct ColorBlock {
  Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  Color selectedColor{0.96f, 0.96f, 0.96f, 1.0f};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1.0f;
};

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
 public:
  NavigationMode navigation = NavigationMode::Automatic;
  Ref<Graphic> targetGraphic;  // the Graphic on the same object when left empty
  ColorBlock transitionColors;

  [[nodiscard]] bool interactable() const { return interactable_; }
  // Turning it off while selected gives the selection up (Deselect, then nothing selected).
  void SetInteractable(bool value);
  [[nodiscard]] bool IsInteractable() const { return interactable_; }
  // Active object and enabled component: the condition for taking events.
  [[nodiscard]] bool IsActive() const { return isActiveAndEnabled(); }
  [[nodiscard]] bool isSelected() const { return hasSelection_; }
  [[nodiscard]] SelectionState currentSelectionState() const;
  // Makes this the event system's selected object.
  void Select();

  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  void OnPointerEnter(PointerEventData& eventData) override;
  void OnPointerExit(PointerEventData& eventData) override;
  void OnSelect(BaseEventData& eventData) override;
  void OnDeselect(BaseEventData& eventData) override;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 protected:
  // After interactable changed (subclasses refresh what depends on it).
  virtual void OnInteractableChanged() {}
  void UpdateTint();

  bool interactable_ = true;

 private:
  bool pointerInside_ = false;
  bool pointerDown_ = false;
  bool hasSelection_ = false;
};

}  // namespace quarvel
