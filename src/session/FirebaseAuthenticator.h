// The session component of the main scene's menu object: checks the backend's dependencies,
// signs out whatever account the service remembered, signs in the default account of the
// settings, and then follows the signed-in account, asking the record loader to build the menu
// on every sign-in. Single instance; `instance` keeps naming the last one after its scene went,
// so module scenes can still read the account that was signed in.
#pragma once

#include <memory>

#include "platform/backend/App.h"
#include "platform/backend/Auth.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"

namespace quarvel {

class MenuController;
class FirestoreManager;

class FirebaseAuthenticator : public Component {
 public:
  // The live session component, or the destroyed one of a scene already left (its `User` stays
  // readable; its `auth` is none).
  static Ref<FirebaseAuthenticator> instance;

  DependencyStatus dependecyStatus = DependencyStatus::UnavailableOther;
  std::shared_ptr<AuthService> auth;
  Ref<Account> User;
  std::shared_ptr<BackendApp> app;
  Ref<MenuController> _menuController;
  Ref<FirestoreManager> _firestoreManager;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // The login panel hands over the account its sign-in ended with. The change handler has
  // normally followed it already; when it has not yet, the account is followed here, so that its
  // record still loads exactly once.
  void AdoptSignedInAccount(const Ref<Account>& account);

 private:
  void InitializeFirebase();
  void CustomLogin();
  void AuthStateChanged();
  void Follow(const Ref<Account>& current);
  void AutoLogin();

  AuthService::ListenerId listener_ = 0;
};

}  // namespace quarvel
