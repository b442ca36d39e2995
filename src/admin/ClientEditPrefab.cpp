/*
 * Connects one row of the user list to the editor and the delete popup. Start attaches the buttons
 * and finds the two shared components; UpdateUserName then supplies the e-mail that both button
 * actions pass on.
 */
#include "admin/ClientEditPrefab.h"

#include "admin/DeleteUserPopup.h"
#include "admin/PanelControllerUserEdit.h"
#include "admin/UserManager.h"
#include "platform/engine/Engine.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace quarvel {

void ClientEditPrefab::Start() {
  if (editButton) {
    // Captures a Ref and tests it on each click, instead of relying on a bare `this`.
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
  // Overwrites whatever the registered deletePopup field held before Start.
  deletePopup = FindObjectOfType<DeleteUserPopup>(true);
}

void ClientEditPrefab::UpdateUserName(const std::string& name) {
  // Stored even when there is no label, because EditUser and ShowPopup read this copy and not the
  // label's text.
  userEmail = name;
  if (userName) userName->text = name;
}

void ClientEditPrefab::EditUser() {
  if (!userManager) return;
  userManager->EditUser(userEmail);
  // The panel controller is looked up on the user manager's own object; without one, the user is
  // still handed over but no panel is shown.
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
// Runs during static initialisation. userEmail is not registered here, so a row has it only after
// UpdateUserName.
const bool kRegistered = reflect::Register<ClientEditPrefab>("ClientEditPrefab")
                             .Base<Component>()
                             .Field("userName", &ClientEditPrefab::userName)
                             .Field("deletePopup", &ClientEditPrefab::deletePopup)
                             .Field("editButton", &ClientEditPrefab::editButton)
                             .Field("deleteButton", &ClientEditPrefab::deleteButton)
                             .Method("EditUser", &ClientEditPrefab::EditUser)
                             .Method("ShowPopup", &ClientEditPrefab::ShowPopup);
}  // namespace

}  // namespace quarvel
