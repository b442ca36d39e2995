// One row of the user list: shows the user's e-mail (also the record id and the row's name) on
// one line, shortened in the middle when it is too long, with the client and role below it, and
// opens the user in the form or asks to delete it. Main thread.
#pragma once

#include <string>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"

namespace quarvel {

class Button;
class DeleteUserPopup;
class Text;
class UserManager;

class ClientEditPrefab : public Component {
 public:
  std::string userEmail;
  Ref<Text> userName;
  Ref<Text> userDetails;  // the second, smaller line: client and role (may be none)
  Ref<DeleteUserPopup> deletePopup;
  Ref<Button> editButton;
  Ref<Button> deleteButton;
  Ref<UserManager> userManager;

  void Start() override;
  void UpdateUserName(const std::string& name);
  void SetDetails(const std::string& details);
  // Fits the e-mail to the label's width again when the width changed (layout, screen turn).
  void LateUpdate() override;
  void EditUser();
  void ShowPopup();

 private:
  void FitName();
  float fittedWidth_ = -1.0f;
};

}  // namespace quarvel
