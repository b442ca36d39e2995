/*
 * Funnels left clicks, submits and calls from code into Press(), which raises onClick, and
 * registers the class for reflection.
 */
#include "platform/ui/Button.h"

#include "platform/reflect/Register.h"

namespace quarvel {

void Button::Press() {
  if (!IsActive() || !IsInteractable()) return;
  onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& eventData) {
  // Filtered here because Press() gets no event and cannot tell the buttons apart.
  if (eventData.button != PointerButton::Left) return;
  Press();
}

void Button::OnSubmit(BaseEventData&) { Press(); }

const bool kButtonRegistered = reflect::Register<Button>("Button")
                                   .Base<Selectable>()
                                   .Field("onClick", &Button::onClick)
                                   .Method("Press", &Button::Press);

}  // namespace quarvel
