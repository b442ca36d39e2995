/*
 * Keeps the last account seen in `user` and logs the difference whenever the service reports a
 * change. Start subscribes and OnDestroy unsubscribes, with all comparing done on the main thread.
 */
#include "session/PersistUser.h"

#include "platform/backend/App.h"
#include "platform/core/Dispatcher.h"
#include "platform/core/Log.h"
#include "platform/reflect/Register.h"

namespace quarvel {

void PersistUser::Start() { InitializeFirebase(); }

void PersistUser::InitializeFirebase() {
  Log::Info("Setting up Firebase Auth");
  auth = Backend::Default().auth;
  if (!auth) return;
  // Raised on the service's thread; followed on the main thread, in order.
  std::weak_ptr<Object> weak = weak_from_this();
  // Both lambdas hold a weak pointer, so neither the listener nor a queued call keeps this
  // component alive.
  listener_ = auth->AddStateChangedListener([weak] {
    MainThreadDispatcher::Post([weak] {
      auto strong = weak.lock();
      // The component may have been destroyed between posting and running.
      if (!strong || strong->IsDestroyed()) return;
      static_cast<PersistUser*>(strong.get())->AuthStateChanged();
    });
  });
  // Catches an account that was signed in before the listener existed.
  AuthStateChanged();
}

void PersistUser::AuthStateChanged() {
  if (!auth) return;
  Ref<Account> current = auth->CurrentAccount();
  if (current == user) return;
  const bool signedIn = !current.IsNone();
  // Logged before `user` is overwritten, so a direct switch of accounts logs the old one out, then
  // the new one in.
  if (!signedIn && !user.IsNone()) Log::Info("Signed out {}", user->Uid());
  user = current;
  if (signedIn) Log::Info("Signed in {}", user->Uid());
}

void PersistUser::OnDestroy() {
  // 0 means no listener was added.
  if (auth && listener_ != 0) auth->RemoveStateChangedListener(listener_);
  listener_ = 0;
  auth.reset();
}

namespace {
const bool kRegistered = reflect::Register<PersistUser>("PersistUser").Base<Component>();
}  // namespace

}  // namespace quarvel
