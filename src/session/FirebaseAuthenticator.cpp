#include "session/FirebaseAuthenticator.h"

#include "platform/core/CurrentSettings.h"
#include "platform/core/Dispatcher.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameSystems.h"
#include "platform/reflect/Register.h"
#include "session/FirestoreManager.h"
#include "session/MenuController.h"

namespace quarvel {

Ref<FirebaseAuthenticator> FirebaseAuthenticator::instance;

namespace {
const bool kResetRegistered = [] {
  FrameSystems::RegisterReset("session.authenticator", [] { FirebaseAuthenticator::instance = nullptr; });
  return true;
}();
}  // namespace

void FirebaseAuthenticator::Awake() {
  _menuController = GetComponent<MenuController>();
  _firestoreManager = GetComponent<FirestoreManager>();
  if (instance && instance.Get() != this) {
    Destroy(gameObject());
    return;
  }
  instance = Ref(this);
}

void FirebaseAuthenticator::Start() {
  // A second copy destroyed in Awake gets no Start; this guards a component added by hand.
  if (instance.Get() != this) return;
  app = Backend::Default().app;
  if (!app) {
    Log::Error("could not resolve all firebase dependencies{}",
               DependencyStatusName(DependencyStatus::UnavailableMissing));
    return;
  }
  // The check ends on the backend's thread; the rest of the start-up is handed to the main
  // thread so that the service handles and `User` are only touched there.
  (void)app->CheckAndFixDependencies().ContinueWithOnMainThread(
      [self = Ref(this)](const Task<DependencyStatus>& check) {
        if (self.IsNone()) return;
        const DependencyStatus status =
            check.IsCompletedSuccessfully() ? check.Result() : DependencyStatus::UnavailableOther;
        self->dependecyStatus = status;
        if (status == DependencyStatus::Available) {
          if (self) self->InitializeFirebase();
        } else {
          Log::Error("could not resolve all firebase dependencies{}", DependencyStatusName(status));
        }
      });
}

void FirebaseAuthenticator::InitializeFirebase() {
  Backend backend = Backend::Default();
  app = backend.app;
  auth = backend.auth;
  if (!auth) {
    Log::Error("Login failed.");
    return;
  }
  // The service raises the event on its own thread; the handler runs on the main thread, in the
  // order the events came. A Ref to a destroyed component is skipped there.
  std::weak_ptr<Object> weak = weak_from_this();
  listener_ = auth->AddStateChangedListener([weak] {
    MainThreadDispatcher::Post([weak] {
      auto strong = weak.lock();
      if (!strong || strong->IsDestroyed()) return;
      static_cast<FirebaseAuthenticator*>(strong.get())->AuthStateChanged();
    });
  });
  (void)auth->SignOut();
  CustomLogin();
}

void FirebaseAuthenticator::CustomLogin() {
  const Settings& settings = CurrentSettings::Get();
  (void)auth->SignInWithEmailAndPassword(settings.defaultAccount.email, settings.defaultAccount.password)
      .ContinueWith([](const Task<Ref<Account>>& signIn) {
        if (signIn.IsCanceled() || signIn.IsFaulted()) {
          Log::Error("Login failed.");
        } else if (signIn.IsCompletedSuccessfully()) {
          Log::Info("Login successful.");
        }
      });
}

void FirebaseAuthenticator::AuthStateChanged() {
  if (!auth) return;
  Follow(auth->CurrentAccount());
}

void FirebaseAuthenticator::AdoptSignedInAccount(const Ref<Account>& account) {
  if (!account.IsNone()) Follow(account);
}

void FirebaseAuthenticator::Follow(const Ref<Account>& current) {
  if (current == User) return;  // identity: the same account object
  const bool signedIn = !current.IsNone();
  if (!signedIn && !User.IsNone()) Log::Info("Signed out {}", User->Uid());
  User = current;
  if (signedIn) {
    Log::Info("Signed in {}", User->Uid());
    AutoLogin();
  }
}

void FirebaseAuthenticator::AutoLogin() {
  MenuController::IsLogged = true;
  if (_firestoreManager) _firestoreManager->GetData();
}

void FirebaseAuthenticator::OnDestroy() {
  if (auth && listener_ != 0) auth->RemoveStateChangedListener(listener_);
  listener_ = 0;
  auth.reset();
  app.reset();  // the destroyed component, still named by `instance`, keeps no service alive
}

namespace {
const bool kRegistered = reflect::Register<FirebaseAuthenticator>("FirebaseAuthenticator").Base<Component>();
}  // namespace

}  // namespace quarvel
