/*
 * ShowPopup first colours the text for the tone, then starts a coroutine that writes the message,
 * shows the popup, waits and hides it.
 */
#include "widgets/PopupMessage.h"

#include "platform/reflect/Register.h"
#include "platform/ui/Text.h"

namespace quarvel {

void PopupMessage::ShowPopup(const std::string& message, float time) { ShowPopup(message, time, PopupTone::Plain); }

void PopupMessage::ShowPopup(const std::string& message, float time, PopupTone tone) {
  if (popupText) {
    // Must come before the recolouring below, and just once: read on a later call, the colour
    // could be the success or failure one left by an earlier message.
    if (!plainColor_) plainColor_ = popupText->color;
    popupText->color = tone == PopupTone::Success   ? successColor
                       : tone == PopupTone::Failure ? failureColor
                                                    : *plainColor_;
  }
  StartCoroutine(ShowMessage(message, time));
}

void PopupMessage::SetActive(bool active) {
  if (popup) popup->SetActive(active);
}

// Takes the message by value, so the coroutine's frame owns its text and does not depend on how
// long the caller's string lives.
Routine PopupMessage::ShowMessage(std::string message, float time) {
  if (popupText) popupText->text = message;
  if (popup) popup->SetActive(true);
  co_await WaitForSeconds(time);
  if (popup) popup->SetActive(false);
}

namespace {
const bool kRegistered = reflect::Register<PopupMessage>("PopupMessage")
                             .Base<Component>()
                             .Field("popup", &PopupMessage::popup)
                             .Field("popupText", &PopupMessage::popupText)
                             .Field("successColor", &PopupMessage::successColor)
                             .Field("failureColor", &PopupMessage::failureColor)
                             .Method("SetActive", &PopupMessage::SetActive);
}  // namespace

}  // namespace quarvel
