/*
 * Shows one user's e-mail, shortened to the width of its label, and connects two buttons to
 * editing and deleting that user. UpdateUserName stores the full address and FitName writes the
 * visible text; the actions use the stored address, never the shortened one. LateUpdate repeats
 * the fit when the label's width changes.
 */
#include "admin/ClientEditPrefab.h"

#include "admin/DeleteUserPopup.h"
#include "admin/PanelControllerUserEdit.h"
#include "admin/UserManager.h"
#include "platform/engine/Engine.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Button.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace quarvel {

void ClientEditPrefab::Start() {
  if (editButton) {
    // The listener holds a Ref and tests it, so a click after this component is gone does nothing.
    editButton->onClick.AddListener([self = Ref(this)] {
      if (self) self->EditUser();
    });
  }
  if (deleteButton) {
    deleteButton->onClick.AddListener([self = Ref(this)] {
      if (self) self->ShowPopup();
    });
  }
  userManager = FindObjectOfType<UserManager>(true);
  // Replaces any reference that the registered field supplied.
  deletePopup = FindObjectOfType<DeleteUserPopup>(true);
}

void ClientEditPrefab::UpdateUserName(const std::string& name) {
  userEmail = name;
  // Stays at -1 if FitName finds no label, so LateUpdate fits the name once there is one.
  fittedWidth_ = -1.0f;
  FitName();
}

void ClientEditPrefab::SetDetails(const std::string& details) {
  if (userDetails) userDetails->text = details;
}

void ClientEditPrefab::LateUpdate() {
  const RectTransform* rect = userName ? userName->rectTransform() : nullptr;
  if (rect != nullptr && rect->rect().width != fittedWidth_) FitName();
}

void ClientEditPrefab::FitName() {
  if (!userName) return;
  userName->wordWrap = false;
  const RectTransform* rect = userName->rectTransform();
  // With no width yet, the full address is shown and 0 is recorded; a later real width differs
  // from it and triggers the fit.
  const float width = rect != nullptr ? rect->rect().width : 0.0f;
  fittedWidth_ = width;
  userName->text = width > 0.0f ? EllipsizeMiddle(userEmail, width, static_cast<float>(userName->fontSize)) : userEmail;
}

void ClientEditPrefab::EditUser() {
  if (!userManager) return;
  userManager->EditUser(userEmail);
  if (Ref<PanelControllerUserEdit> panels = userManager->GetComponent<PanelControllerUserEdit>()) {
    panels->ShowEditPanel();
  }
}

void ClientEditPrefab::ShowPopup() {
  if (!deletePopup) return;
  deletePopup->ShowPopup();
  deletePopup->SetComponents(userEmail);
}

namespace {
// Exists so that registration runs during static initialisation.
const bool kRegistered = reflect::Register<ClientEditPrefab>("ClientEditPrefab")
                             .Base<Component>()
                             .Field("userName", &ClientEditPrefab::userName)
                             .Field("userDetails", &ClientEditPrefab::userDetails)
                             .Field("deletePopup", &ClientEditPrefab::deletePopup)
                             .Field("editButton", &ClientEditPrefab::editButton)
                             .Field("deleteButton", &ClientEditPrefab::deleteButton)
                             .Method("EditUser", &ClientEditPrefab::EditUser)
                             .Method("ShowPopup", &ClientEditPrefab::ShowPopup);
}  // namespace

}  // namespace quarvel
