#include "session/FirestoreManager.h"

#include "platform/backend/App.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/reflect/Register.h"
#include "records/UserData.h"
#include "session/FirebaseAuthenticator.h"
#include "session/MenuController.h"

namespace quarvel {

void FirestoreManager::Awake() { _menuController = GetComponent<MenuController>(); }

namespace {

// Tests IsNone because `instance` may name a destroyed component whose `User` is still readable.
// Gives an empty string when nobody is signed in.
std::string SignedInEmail() {
  if (FirebaseAuthenticator::instance.IsNone() || FirebaseAuthenticator::instance->User.IsNone()) return {};
  return FirebaseAuthenticator::instance->User->Email();
}

}  // namespace

void FirestoreManager::GetData() {
  auto documents = Backend::Default().documents;
  if (!documents) {
    Log::Error("no document database to read the user record from");
    if (_menuController) _menuController->SetWaningBox(true);
    return;
  }
  (void)documents->ClearPersistence();
  const std::string email = SignedInEmail();
  Log::Info("Buscando dados {}", email);
  connection = false;
  // The e-mail is one path segment, whatever characters it holds.
  DocumentReference record(documents, ResourcePath({"user_sheets", email}));
  const std::uint64_t number = ++reads_;
  (void)record.Get().ContinueWithOnMainThread([self = Ref(this), number, email](const Task<DocumentSnapshot>& read) {
    if (!self) return;
    // A read that a later one replaced, or whose account has signed out or been replaced since,
    // would put that account's modules in front of whoever is signed in now.
    if (number != self->reads_ || SignedInEmail() != email) {
      Log::Info("user record of {} no longer wanted; not shown", email);
      return;
    }
    if (read.IsCanceled()) {
      Log::Warning("user record read was cancelled");
      return;
    }
    if (read.IsFaulted()) {
      Log::Error(read.GetError().message);
      if (self->_menuController) self->_menuController->SetWaningBox(true);
      return;
    }
    self->Invoke("CheckConnection", 0.5f);
    const DocumentSnapshot& document = read.Result();
    self->connection = document.Exists();
    if (!document.Exists()) return;

    auto converted = UserData::FromDocument(document);
    if (!converted) {
      // A record of another shape is reported like a missing one: the warning box, no buttons.
      Log::Error("user record {} cannot be read: {}", document.Id(), converted.GetError().message);
      self->connection = false;
      return;
    }
    const UserData& userData = converted.Value();
    Ref<MenuController> menu = self->_menuController;
    if (!menu) return;
    menu->SetUserModules(userData.modules);
    MenuController::client = userData.client();
    auto role = userData.role();
    if (role) {
      menu->SetUserRole(role.Value());
    } else {
      // Without a readable role the account gets no administration entry.
      Log::Error("user record {}: {}", document.Id(), role.GetError().message);
      menu->SetUserRole(UserRoleEnum::Client_User);
    }
    if (FirebaseAuthenticator::instance && FirebaseAuthenticator::instance->User) {
      menu->SetSignedIn(FirebaseAuthenticator::instance->User->DisplayName(), email);
    }
    menu->SetLoading(false);
  });
}

void FirestoreManager::UpdateModuleList() {
  if (content) {
    Ref<Transform> container = content->transform();
    // Goes from the last child to the first, so a removal cannot shift the indexes still to be
    // visited.
    for (int i = container->childCount() - 1; i >= 0; --i) Destroy(container->GetChild(i)->gameObject());
  }
  GetData();
}

// The new number makes a read still under way fail its test in GetData; cancelling covers one that
// was already answered and is waiting for its check.
void FirestoreManager::AbandonReads() {
  ++reads_;
  CancelInvoke("CheckConnection");
}

void FirestoreManager::CheckConnection() {
  if (!connection) {
    if (warningBox) warningBox->SetActive(true);
    // The box has its own way out: the loading line and its button would say the opposite.
    if (_menuController) _menuController->SetLoading(false);
    return;
  }
  if (warningBox) warningBox->SetActive(false);
  if (_menuController) _menuController->SetMenu();
}

const bool FirestoreManager::registered_ = reflect::Register<FirestoreManager>("FirestoreManager")
                                               .Base<Component>()
                                               .Field("warningBox", &FirestoreManager::warningBox)
                                               .Field("content", &FirestoreManager::content)
                                               .Method("GetData", &FirestoreManager::GetData)
                                               .Method("UpdateModuleList", &FirestoreManager::UpdateModuleList)
                                               .Method("CheckConnection", &FirestoreManager::CheckConnection);

}  // namespace quarvel
