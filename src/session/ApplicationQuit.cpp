#include "session/ApplicationQuit.h"

#include "platform/backend/App.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameSystems.h"
#include "platform/reflect/Register.h"
#include "session/ApplicationMenuController.h"
#include "session/LoginAuth.h"
#include "session/UserAccessManager.h"

namespace quarvel {

Ref<ApplicationQuit> ApplicationQuit::instance;

namespace {
const bool kResetRegistered = [] {
  FrameSystems::RegisterReset("session.quit", [] { ApplicationQuit::instance = nullptr; });
  return true;
}();
}  // namespace

void ApplicationQuit::Start() {
  if (!instance) {
    instance = Ref(this);
  } else if (instance.Get() != this) {
    Destroy(gameObject());
  }
  DontDestroyOnLoad(gameObject());
}

void ApplicationQuit::OnApplicationQuit() {
  // The module's own quit handler may run after this one: close its visit first, so that the
  // database is closed only after that visit's records.
  for (const auto& module : FindObjectsOfType<ApplicationMenuController>()) module->OnApplicationQuit();
  Backend backend = Backend::Default();
  if (auto documents = backend.documents) {
    (void)UserAccessManager::Pending().ContinueWith([documents](const Task<void>&) {
      (void)documents->ClearPersistence();
      (void)documents->Terminate();
    });
  }
  if (LoginAuth::dontRememberMe && backend.auth) (void)backend.auth->SignOut();
}

namespace {
const bool kRegistered = reflect::Register<ApplicationQuit>("ApplicationQuit").Base<Component>();
}  // namespace

}  // namespace quarvel
