// One row of the user list: shows the user's e-mail (also the record id and the row's name) and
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
  Ref<DeleteUserPopup> deletePopup;
  Ref<Button> editButton;
  Ref<Button> deleteButton;
  Ref<UserManager> userManager;

  void Start() override;
  void UpdateUserName(const std::string& name);
  void EditUser();
  void ShowPopup();
};

}  // namespace quarvel
