// Writes sign-ins and sign-outs of the authentication service to the log, nothing more. A scene
// may carry it beside any other object; it follows the account from before its first frame
// until it is destroyed.
#pragma once

#include <memory>

#include "platform/backend/Auth.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"

namespace quarvel {

class PersistUser : public Component {
 public:
  std::shared_ptr<AuthService> auth;
  Ref<Account> user;

  void Start() override;
  void OnDestroy() override;

 private:
  void InitializeFirebase();
  void AuthStateChanged();

  AuthService::ListenerId listener_ = 0;
};

}  // namespace quarvel
