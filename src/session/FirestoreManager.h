// The record loader on the main scene's menu object: reads the signed-in account's user record
// whenever the session component reports a sign-in, hands it to the menu, and half a second later
// shows the warning box or lets the menu appear. The read's result is handled on the main thread.
#pragma once

#include <cstdint>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"

namespace quarvel {

class MenuController;

class FirestoreManager : public Component {
 public:
  Ref<SceneObject> warningBox;
  Ref<SceneObject> content;  // the container of the module buttons
  bool connection = false;   // the last read found the document
  Ref<MenuController> _menuController;

  void Awake() override;

  // Reads `user_sheets/<e-mail of the signed-in account>` and applies it on the main thread.
  void GetData();
  void UpdateModuleList();
  // The reads in flight and the connection check that follows one are dropped (the login panel
  // was chosen instead); a later GetData reads again.
  void AbandonReads();

 private:
  void CheckConnection();
  std::uint64_t reads_ = 0;  // the number of the last read started; only that one is applied
  static const bool registered_;
};

}  // namespace quarvel
