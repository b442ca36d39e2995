#include "admin/DeleteUserPopup.h"

#include "admin/PanelControllerUserEdit.h"
#include "admin/UserManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/Time.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"

namespace quarvel {

void DeleteUserPopup::Start() {
  if (finalMessage) finalMessage->SetActive(false);
  userManager = FindObjectOfType<UserManager>(true);
  if (confirmButton) {
    confirmButton->onClick.AddListener([self = Ref(this)] {
      if (self) self->DeleteUser();
    });
  }
  if (cancelButton) {
    cancelButton->onClick.AddListener([self = Ref(this)] {
      if (self) self->CancelPopup();
    });
  }
}

void DeleteUserPopup::Update() {
  if (Input::GetKeyDown(KeyCode::Escape) && mainPanel && mainPanel->activeSelf()) CancelPopup();
}

void DeleteUserPopup::ShowPopup() {
  if (mainPanel) mainPanel->SetActive(true);
  if (scrollRect) scrollRect->SetEnabled(false);
}

// The e-mail is kept apart from the label because DeleteUser reads userEmail, while CancelPopup
// clears just the label.
void DeleteUserPopup::SetComponents(const std::string& email) {
  if (acoountNamePopup) acoountNamePopup->text = email;
  userEmail = email;
}

void DeleteUserPopup::CancelPopup() {
  if (mainPanel) mainPanel->SetActive(false);
  if (scrollRect) scrollRect->SetEnabled(true);
  if (acoountNamePopup) acoountNamePopup->text.clear();
}

void DeleteUserPopup::DeleteUser() {
  if (deleting_) return;  // a second tap on confirm
  deleting_ = true;
  // This must come before the coroutine, which asks the manager for its last deletion.
  if (userManager) userManager->DeleteUser(userEmail);
  if (finalMessage) finalMessage->SetActive(true);
  if (mainPanel) mainPanel->SetActive(false);
  StartCoroutine(ResetWhenDeleted());
}

// A deletion that ends after 1 second reloads at about 2 seconds, one that ends after 5 at about
// 5, and one that never ends at about 12 (2 + 10).
Routine DeleteUserPopup::ResetWhenDeleted() {
  co_await WaitForSeconds(2.0f);
  co_await WaitUntil(DeletionEnded());
  ResetScene();
}

// Called after the first wait, so the deadline counts from there. The task and deadline are
// captured by value, and the predicate does not touch the popup. Without a manager the task is
// already done and adds no wait.
std::function<bool()> DeleteUserPopup::DeletionEnded() const {
  const Task<void> deletion = userManager ? userManager->LastDeletion() : Task<void>::Done();
  const double giveUpAt = Time::timeAsDouble() + kDeletionWaitSeconds;
  return [deletion, giveUpAt] { return deletion.IsCompleted() || Time::timeAsDouble() >= giveUpAt; };
}

void DeleteUserPopup::ResetScene() {
  if (Ref<PanelControllerUserEdit> panels = FindObjectOfType<PanelControllerUserEdit>(true)) panels->ReloadScene();
}

namespace {
const bool kRegistered = reflect::Register<DeleteUserPopup>("DeleteUserPopup")
                             .Base<Component>()
                             .Field("mainPanel", &DeleteUserPopup::mainPanel)
                             .Field("finalMessage", &DeleteUserPopup::finalMessage)
                             .Field("acoountNamePopup", &DeleteUserPopup::acoountNamePopup)
                             .Field("confirmButton", &DeleteUserPopup::confirmButton)
                             .Field("cancelButton", &DeleteUserPopup::cancelButton)
                             .Field("scrollRect", &DeleteUserPopup::scrollRect)
                             .Method("ShowPopup", &DeleteUserPopup::ShowPopup)
                             .Method("CancelPopup", &DeleteUserPopup::CancelPopup)
                             .Method("DeleteUser", &DeleteUserPopup::DeleteUser)
                             .Method("ResetScene", &DeleteUserPopup::ResetScene);
}  // namespace

}  // namespace quarvel
