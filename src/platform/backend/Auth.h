// The authentication service: the signed-in account, the signed-in-account-changed event,
// sign-in with e-mail and password, anonymous sign-in and sign-out. An account is an Object held
// by Ref: the service hands out the same object for as long as one sign-in lasts, so accounts
// compare by identity. Calls return Tasks that end on the service's own thread, completed with
// the account (owned by the service, shared with the caller), faulted with a BackendError of
// AuthError codes, or cancelled. The changed event is raised on the service's own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/BackendError.h"
#include "platform/core/Ref.h"
#include "platform/core/Task.h"

namespace quarvel {

class Account : public Object {
 public:
  Account(std::string uid, std::string email, std::string displayName, bool isAnonymous)
      : uid_(std::move(uid)),
        email_(std::move(email)),
        displayName_(std::move(displayName)),
        isAnonymous_(isAnonymous) {}
  [[nodiscard]] const std::string& Uid() const { return uid_; }
  [[nodiscard]] const std::string& Email() const { return email_; }  // empty for an anonymous account
  [[nodiscard]] const std::string& DisplayName() const { return displayName_; }
  [[nodiscard]] bool IsAnonymous() const { return isAnonymous_; }

 private:
  const std::string uid_;
  const std::string email_;
  const std::string displayName_;
  const bool isAnonymous_;
};

class AuthService {
 public:
  using ListenerId = std::uint64_t;
  virtual ~AuthService() = default;

  // Any thread. None when nobody is signed in.
  [[nodiscard]] virtual Ref<Account> CurrentAccount() const = 0;

  // The listener runs on the service's thread after every sign-in and every sign-out. Once
  // RemoveStateChangedListener returns (from another thread) the listener is not running and
  // will not run again; a listener may remove itself.
  virtual ListenerId AddStateChangedListener(std::function<void()> listener) = 0;
  virtual void RemoveStateChangedListener(ListenerId id) = 0;

  // Codes: 37 no e-mail, 38 no password, 11 malformed e-mail, 14 no such account, 12 wrong
  // password, 13 too many failed attempts, 5 disabled, 19 service unreachable.
  [[nodiscard]] virtual Task<Ref<Account>> SignInWithEmailAndPassword(std::string email, std::string password) = 0;
  // Creates a new anonymous account and signs it in.
  [[nodiscard]] virtual Task<Ref<Account>> SignInAnonymously() = 0;
  // The current account becomes none at once; the changed event follows on the service's thread
  // (also when nobody was signed in). The task ends after the event was raised.
  virtual Task<void> SignOut() = 0;
};

// The e-mail as the authentication service keeps it: ASCII letters lower-cased, everything else
// as given. Accounts are found by this form, so whatever is filed under an account's e-mail
// (a document id, say) uses it too.
[[nodiscard]] std::string AccountEmail(std::string_view email);
// The authentication service's rule for an e-mail: something, one "@", something, and no
// second "@".
[[nodiscard]] bool IsWellFormedEmail(std::string_view email);

// The listener list that implementations of AuthService share: registration from any thread,
// raising on the service's thread, removal that waits for a call in progress elsewhere.
class AuthListeners {
 public:
  AuthService::ListenerId Add(std::function<void()> listener);
  void Remove(AuthService::ListenerId id);
  // Calls every listener registered when the raise starts, unless removed meanwhile.
  void Raise();

 private:
  struct Entry {
    AuthService::ListenerId id;
    std::function<void()> listener;
  };
  std::mutex mutex_;
  std::recursive_mutex raising_;
  std::vector<Entry> entries_;
  AuthService::ListenerId nextId_ = 1;
};

}  // namespace quarvel
