// The confirmation of a deletion in the user list: shows the e-mail, starts the deletion on
// confirm, shows the final message and reloads the scene once 2 seconds passed and the deletion
// ended (bounded), so the list after the reload shows what is stored. Main thread.
#pragma once

#include <functional>
#include <string>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

namespace quarvel {

class Button;
class ScrollRect;
class Text;
class UserManager;

class DeleteUserPopup : public Component {
 public:
  // How long the reload waits for a deletion beyond its 2 seconds.
  static constexpr float kDeletionWaitSeconds = 10.0f;

  Ref<SceneObject> mainPanel;
  Ref<SceneObject> finalMessage;
  Ref<Text> acoountNamePopup;
  Ref<Button> confirmButton;
  Ref<Button> cancelButton;
  Ref<ScrollRect> scrollRect;
  std::string userEmail;
  Ref<UserManager> userManager;

  void Start() override;
  // Escape closes the open confirmation, as its cancel button does.
  void Update() override;
  void ShowPopup();
  void SetComponents(const std::string& email);
  void CancelPopup();
  void DeleteUser();
  void ResetScene();

 private:
  Routine ResetWhenDeleted();
  // True once the deletion ended or the bounded wait is over.
  [[nodiscard]] std::function<bool()> DeletionEnded() const;
  bool deleting_ = false;
};

}  // namespace quarvel
