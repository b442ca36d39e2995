#include "widgets/PopupMessage.h"

#include "platform/reflect/Register.h"
#include "platform/ui/Text.h"

namespace quarvel {

void PopupMessage::ShowPopup(const std::string& message, float time) { StartCoroutine(ShowMessage(message, time)); }

void PopupMessage::SetActive(bool active) {
  if (popup) popup->SetActive(active);
}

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
                             .Method("SetActive", &PopupMessage::SetActive);
}  // namespace

}  // namespace quarvel
