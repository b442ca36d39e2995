// The accounts of the embedded backend: sign-in with the lock-out after repeated failures,
// anonymous accounts, and the administrative interface checked against registered keys.
#include <sodium.h>
#include <algorithm>
#include <mutex>

#include "platform/backend/local/Core.h"

namespace quarvel::local {

namespace {

// Two services work on one shared Core and its accounts table: LocalAuth signs people in and holds
// the current account, while LocalAdmin creates, reads, lists and deletes accounts. Both hand
// their database work to the core as closures and return a task. A sign-in runs through Complete:
// the closure finds or inserts a row, SignedIn stores the account, the listeners are raised, and
// then the task completes. An administrative call runs through Administer, which lets Verify
// accept the credential before the work starts. ReadAccount relies on the three account queries
// listing their columns in the same order.
constexpr const char* kAccountByEmail =
    "SELECT uid, email, display_name, password_hash, anonymous, disabled, failed_sign_ins, first_failure_ms "
    "FROM accounts WHERE email_key = ?1";
constexpr const char* kAccountByUid =
    "SELECT uid, email, display_name, password_hash, anonymous, disabled, failed_sign_ins, first_failure_ms "
    "FROM accounts WHERE uid = ?1";
// Accounts with an email come first, sorted by email_key, because IS NULL yields 0 for them and 1
// for the rest; those without one follow, sorted by uid.
constexpr const char* kAllAccounts =
    "SELECT uid, email, display_name, password_hash, anonymous, disabled, failed_sign_ins, first_failure_ms "
    "FROM accounts ORDER BY email_key IS NULL, email_key, uid";
// The lock-out columns and the disabled flag are not named here, so a new row takes whatever
// defaults the table gives them.
constexpr const char* kInsertAccount =
    "INSERT INTO accounts(uid, email, email_key, display_name, password_hash, anonymous, created_ms) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr const char* kDeleteAccount = "DELETE FROM accounts WHERE uid = ?1";
// A failure outside the window starts a new window; inside it, it counts.
constexpr const char* kRecordFailure =
    "UPDATE accounts SET "
    "failed_sign_ins = CASE WHEN first_failure_ms IS NULL OR ?2 - first_failure_ms > ?3 THEN 1 "
    "ELSE failed_sign_ins + 1 END, "
    "first_failure_ms = CASE WHEN first_failure_ms IS NULL OR ?2 - first_failure_ms > ?3 THEN ?2 "
    "ELSE first_failure_ms END WHERE uid = ?1";
// Both columns are reset together: a null first_failure_ms makes the next failure start a new
// window with a count of 1.
constexpr const char* kClearFailures =
    "UPDATE accounts SET failed_sign_ins = 0, first_failure_ms = NULL WHERE uid = ?1";
constexpr const char* kServiceAccountHash = "SELECT key_hash, project_id FROM service_accounts WHERE key_id = ?1";

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx. "é" is the
// two bytes C3 A9: C3 counts, A9 does not, so the result is 1. The input is not validated.
std::size_t CodePoints(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct AccountRow {
  std::string uid;
  std::string email;
  std::string displayName;
  std::string passwordHash;
  bool anonymous = false;
  bool disabled = false;
  std::int64_t failedSignIns = 0;
  // Empty while no failure is on record; otherwise the time at which the current window of
  // failures began, not the latest failure.
  std::optional<std::int64_t> firstFailureMs;

  // Leaves out the password hash and the failure counters, so they do not leave this code through
  // the administrative calls.
  [[nodiscard]] UserRecord ToRecord() const { return UserRecord{uid, email, displayName, anonymous, disabled}; }
};

// Columns are read by position. A change to the column list of one account query has to be made in
// all three and here.
AccountRow ReadAccount(const sqlite::Statement& s) {
  AccountRow row;
  row.uid = std::string(s.Text(0));
  row.email = std::string(s.Text(1));
  row.displayName = std::string(s.Text(2));
  row.passwordHash = std::string(s.Text(3));
  row.anonymous = s.Integer(4) != 0;
  row.disabled = s.Integer(5) != 0;
  row.failedSignIns = s.Integer(6);
  if (!s.IsNull(7)) row.firstFailureMs = s.Integer(7);
  return row;
}

Error AuthFailure(AuthError code) { return BackendError(code, AuthErrorMessage(code)); }

// Picks the error code from the database's last error, so it has to be called before another
// statement runs on the same connection.
Error AuthDbError(sqlite::Database& db, const char* what) {
  Error e = db.LastError(what);
  // A busy or unreadable store is, to the person signing in, the service being unreachable.
  const bool unreachable = e.code == SQLITE_BUSY || e.code == SQLITE_IOERR || e.code == SQLITE_CANTOPEN;
  return BackendError(unreachable ? AuthError::NetworkRequestFailed : AuthError::Failure, e.message);
}

// Has three outcomes: an error when the query fails, an empty optional when no row matches, and
// the row otherwise. Callers must test Ok() first and the optional second. For the email query the
// key has to have gone through AccountEmail, as the stored email_key did.
Result<std::optional<AccountRow>> FindAccount(sqlite::Database& db, const char* sql, std::string_view key) {
  sqlite::Use use = db.Bound(sql, key);
  if (!use) return AuthDbError(db, "account");
  const int rc = use->Step();
  if (rc == SQLITE_DONE) return std::optional<AccountRow>();
  if (rc != SQLITE_ROW) return AuthDbError(db, "account");
  return std::optional<AccountRow>(ReadAccount(*use));
}

// The resulting text carries the algorithm, the salt and the cost limits along with the hash, so
// verification needs nothing else. Accounts hashed at different costs can therefore stand side by
// side, and changing the option affects only new hashes.
Result<std::string> HashPassword(const std::string& password, LocalBackendOptions::HashCost cost) {
  char hash[crypto_pwhash_STRBYTES];
  const bool minimum = cost == LocalBackendOptions::HashCost::Minimum;
  const auto ops = minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  const auto mem = minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return BackendError(AuthError::Failure, "could not hash the password (out of memory)");
  }
  return std::string(hash);
}

// Shared by anonymous sign-in and CreateUser. It does not check the address or the password
// length; CreateUser does that beforehand. The returned row is built from the values written, not
// read back, so its disabled flag and failure fields keep the defaults of AccountRow.
Result<AccountRow> InsertAccount(Core& core, const std::string& email, const std::string& password,
                                 const std::string& displayName, bool anonymous) {
  AccountRow row;
  row.uid = RandomId(28);
  row.email = anonymous ? std::string() : AccountEmail(email);
  row.displayName = displayName;
  row.anonymous = anonymous;
  if (!anonymous) {
    Result<std::string> hash = HashPassword(password, core.Options().hashCost);
    if (!hash.Ok()) return hash.GetError();
    row.passwordHash = std::move(hash).Value();
  }
  // An anonymous account stores null, not empty text, for email, email_key and hash, which is also
  // what sorts it last in the account list. For the others the AccountEmail form goes into both
  // email columns.
  const int rc =
      anonymous ? core.Db().Step(kInsertAccount, row.uid, nullptr, nullptr, displayName, nullptr, true, core.NowMs())
                : core.Db().Step(kInsertAccount, row.uid, row.email, row.email, displayName, row.passwordHash, false,
                                 core.NowMs());
  // CreateUser looks for the address before inserting, but the table's own constraint has the last
  // word, and its refusal is reported with the same code as that lookup.
  if (rc == SQLITE_CONSTRAINT) return AuthFailure(AuthError::EmailAlreadyInUse);
  if (rc != SQLITE_DONE) return AuthDbError(core.Db(), "create account");
  return row;
}

// Must be owned by a shared_ptr, because the queued closures call shared_from_this to keep the
// object alive until they have run. The mutex guards current_, which is written during a sign-in
// or sign-out and can be read from other threads.
class LocalAuth final : public AuthService, public std::enable_shared_from_this<LocalAuth> {
 public:
  explicit LocalAuth(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  // Returns its own reference, so the account stays valid for the caller after a sign-out. It is
  // null when nobody is signed in.
  Ref<Account> CurrentAccount() const override {
    std::lock_guard lock(mutex_);
    return current_;
  }
  ListenerId AddStateChangedListener(std::function<void()> listener) override {
    return listeners_.Add(std::move(listener));
  }
  void RemoveStateChangedListener(ListenerId id) override { listeners_.Remove(id); }

  Task<Ref<Account>> SignInWithEmailAndPassword(std::string email, std::string password) override {
    auto self = shared_from_this();
    return Complete([self, email = std::move(email), password = std::move(password)]() -> Result<Ref<Account>> {
      // Checked in the order the hosted service reports them.
      if (email.empty()) return AuthFailure(AuthError::MissingEmail);
      if (password.empty()) return AuthFailure(AuthError::MissingPassword);
      if (!IsWellFormedEmail(email)) return AuthFailure(AuthError::InvalidEmail);
      Core& core = *self->core_;
      // The store is tested before its first use; if it could not be opened, the reason is passed
      // on under the network error code.
      if (!core.IsUsable()) return BackendError(AuthError::NetworkRequestFailed, core.OpenFailure().message);
      auto found = FindAccount(core.Db(), kAccountByEmail, AccountEmail(email));
      if (!found.Ok()) return found.GetError();
      if (!found.Value()) return AuthFailure(AuthError::UserNotFound);
      const AccountRow& row = *found.Value();
      if (row.disabled) return AuthFailure(AuthError::UserDisabled);
      const auto& options = core.Options();
      const std::int64_t now = core.NowMs();
      const std::int64_t windowMs =
          std::chrono::duration_cast<std::chrono::milliseconds>(options.failedSignInWindow).count();
      // The window runs from the first failure, and a refused attempt returns before anything is
      // recorded, so retrying does not prolong the lock-out. With a limit of 5, a window of 60000
      // ms and a first failure at 1000, an attempt at 61000 is refused even with the right
      // password, while one at 61001 goes on to the password check.
      if (row.failedSignIns >= options.maxFailedSignIns && row.firstFailureMs &&
          now - *row.firstFailureMs <= windowMs) {
        return BackendError(AuthError::TooManyRequests,
                            "TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled "
                            "due to many failed login attempts. Try again later.");
      }
      // An account without a hash, such as an anonymous one, can't be entered by password. The
      // empty test comes first so that the verifier is not given an empty string, and the attempt
      // counts as a failure like a wrong password.
      if (row.passwordHash.empty() ||
          crypto_pwhash_str_verify(row.passwordHash.c_str(), password.data(), password.size()) != 0) {
        // Uses the same limit as the lock-out test above: a difference of exactly windowMs still
        // counts into the old window, and one millisecond more restarts the count at 1.
        if (core.Db().Step(kRecordFailure, row.uid, now, windowMs) != SQLITE_DONE) {
          return AuthDbError(core.Db(), "sign-in");
        }
        return AuthFailure(AuthError::WrongPassword);
      }
      // Skips the write when there is nothing to clear. The result is dropped on purpose of the
      // cast: a failed reset does not turn a correct password into a failed sign-in.
      if (row.failedSignIns != 0) (void)core.Db().Step(kClearFailures, row.uid);
      return self->SignedIn(row);
    });
  }

  Task<Ref<Account>> SignInAnonymously() override {
    auto self = shared_from_this();
    return Complete([self]() -> Result<Ref<Account>> {
      Core& core = *self->core_;
      if (!core.IsUsable()) return BackendError(AuthError::NetworkRequestFailed, core.OpenFailure().message);
      // Each call inserts a new account with a fresh uid; an earlier anonymous account is not
      // taken up again.
      Result<AccountRow> row = InsertAccount(core, {}, {}, {}, true);
      if (!row.Ok()) return row.GetError();
      return self->SignedIn(row.Value());
    });
  }

  Task<void> SignOut() override {
    {
      // The account is cleared at once on the calling thread, so CurrentAccount is already null
      // when SignOut returns. The lock ends with this block, before the core is told.
      std::lock_guard lock(mutex_);
      current_ = nullptr;
    }
    core_->SetSignedIn(std::nullopt);
    auto self = shared_from_this();
    TaskCompletionSource<void> source;
    core_->Submit(
        [self, source] {
          // Listeners run through the core's queue, as they do for a sign-in, and before the task
          // completes.
          self->listeners_.Raise();
          source.SetResult();
        },
        [source] { source.SetCanceled(); });
    return source.GetTask();
  }

 private:
  // Runs a sign-in on the backend's thread; on success the changed event is raised before the
  // task completes, so a listener has seen the new account by the time the caller does.
  template <class F>
  Task<Ref<Account>> Complete(F work) {
    auto self = shared_from_this();
    TaskCompletionSource<Ref<Account>> source;
    core_->Submit(
        [self, source, work = std::move(work)]() mutable {
          // On failure the function leaves before the listeners are raised, and the sign-in
          // closures reach SignedIn only as their last step, so a failed attempt leaves the
          // previous account in place and unannounced.
          Result<Ref<Account>> result = work();
          if (!result.Ok()) {
            source.SetError(result.GetError());
            return;
          }
          self->listeners_.Raise();
          source.SetResult(result.Value());
        },
        [source] { source.SetCanceled(); });
    return source.GetTask();
  }

  // Stores the account but does not raise the event; Complete does that after this lock is
  // released, so a listener may call CurrentAccount without blocking on the mutex.
  Ref<Account> SignedIn(const AccountRow& row) {
    auto account = MakeRef<Account>(row.uid, row.email, row.displayName, row.anonymous);
    std::lock_guard lock(mutex_);
    current_ = account;
    // The core distinguishes three cases: nullopt for nobody, empty text for an anonymous account,
    // and the address for an email account. This call is made with mutex_ held, so it must not
    // lead back into CurrentAccount.
    core_->SetSignedIn(row.anonymous ? std::string() : row.email);
    return account;
  }

  std::shared_ptr<Core> core_;
  mutable std::mutex mutex_;
  Ref<Account> current_;
  AuthListeners listeners_;
};

// Holds no sign-in state. Its closures capture copies of the core pointer and the credential
// instead of this object, so a task may outlive the LocalAdmin that started it.
class LocalAdmin final : public AdminAuth {
 public:
  LocalAdmin(std::shared_ptr<Core> core, ServiceAccountCredential credential)
      : core_(std::move(core)), credential_(std::move(credential)) {}

  Task<UserRecord> CreateUser(NewAccount account) override {
    return Administer<UserRecord>([account = std::move(account)](Core& core) -> Result<UserRecord> {
      if (!IsWellFormedEmail(account.email)) return AuthFailure(AuthError::InvalidEmail);
      // The length is in code points, not bytes: "éééé" takes 8 bytes but counts as 4 and is
      // refused, while six such letters pass.
      if (CodePoints(account.password) < 6) {
        return BackendError(AuthError::WeakPassword, "WEAK_PASSWORD : Password should be at least 6 characters");
      }
      // Looking first refuses a taken address before the costly password hash is computed.
      auto found = FindAccount(core.Db(), kAccountByEmail, AccountEmail(account.email));
      if (!found.Ok()) return found.GetError();
      if (found.Value()) return AuthFailure(AuthError::EmailAlreadyInUse);
      Result<AccountRow> row = InsertAccount(core, account.email, account.password, account.displayName, false);
      if (!row.Ok()) return row.GetError();
      return row.Value().ToRecord();
    });
  }

  Task<UserRecord> GetUser(std::string uid) override {
    return Administer<UserRecord>([uid = std::move(uid)](Core& core) -> Result<UserRecord> {
      auto found = FindAccount(core.Db(), kAccountByUid, uid);
      if (!found.Ok()) return found.GetError();
      if (!found.Value()) return AuthFailure(AuthError::UserNotFound);
      return found.Value()->ToRecord();
    });
  }

  Task<UserRecord> GetUserByEmail(std::string email) override {
    return Administer<UserRecord>([email = std::move(email)](Core& core) -> Result<UserRecord> {
      if (!IsWellFormedEmail(email)) return AuthFailure(AuthError::InvalidEmail);
      auto found = FindAccount(core.Db(), kAccountByEmail, AccountEmail(email));
      if (!found.Ok()) return found.GetError();
      if (!found.Value()) return AuthFailure(AuthError::UserNotFound);
      return found.Value()->ToRecord();
    });
  }

  Task<void> DeleteUser(std::string uid) override {
    return Administer<void>([uid = std::move(uid)](Core& core) -> Status {
      if (core.Db().Step(kDeleteAccount, uid) != SQLITE_DONE) return AuthDbError(core.Db(), "delete account");
      // A DELETE that matches no row still ends with SQLITE_DONE, so only the change count tells
      // an unknown uid apart. It has to be read before another statement changes rows.
      if (core.Db().Changes() == 0) return AuthFailure(AuthError::UserNotFound);
      return OkStatus();
    });
  }

  Task<std::vector<UserRecord>> ListUsers() override {
    return Administer<std::vector<UserRecord>>([](Core& core) -> Result<std::vector<UserRecord>> {
      sqlite::Use use = core.Db().Bound(kAllAccounts);
      if (!use) return AuthDbError(core.Db(), "list accounts");
      std::vector<UserRecord> users;
      int rc;
      while ((rc = use->Step()) == SQLITE_ROW) users.push_back(ReadAccount(*use).ToRecord());
      // The loop also ends on an error; in that case the rows gathered so far are dropped, so a
      // caller never takes a partial list for the full one.
      if (rc != SQLITE_DONE) return AuthDbError(core.Db(), "list accounts");
      return users;
    });
  }

 private:
  // Every call first checks the credential against the keys the backend knows, as the hosted
  // service does when it exchanges the credential for a token.
  template <class T, class F>
  Task<T> Administer(F work) {
    return core_->Run<T>(
        [core = core_, credential = credential_, work = std::move(work)]() mutable -> Result<detail::TaskValue<T>> {
          if (!core->IsUsable()) return BackendError(AuthError::NetworkRequestFailed, core->OpenFailure().message);
          if (Status s = Verify(*core, credential); !s.Ok()) return s.GetError();
          // A void task has no value to carry, so its work returns a Status, and success is turned
          // into a Unit to fit the result type Run expects.
          if constexpr (std::is_void_v<T>) {
            Status s = work(*core);
            if (!s.Ok()) return s.GetError();
            return Unit{};
          } else {
            return work(*core);
          }
        });
  }

  // An unknown key id, a wrong project and a wrong key give the same error, so the answer does not
  // tell which part failed.
  static Status Verify(Core& core, const ServiceAccountCredential& credential) {
    sqlite::Use use = core.Db().Bound(kServiceAccountHash, credential.privateKeyId);
    if (!use) return AuthDbError(core.Db(), "service account");
    const Error refused = BackendError(AuthError::InvalidCredential, "the service-account credential is not accepted");
    if (use->Step() != SQLITE_ROW) return refused;
    const std::string expected(use->Text(0));
    const std::string project(use->Text(1));
    const std::string actual = KeyHash(credential.privateKey);
    // The project must agree in three places: the stored row, the credential and the backend's
    // options. The sizes are compared before the bytes because sodium_memcmp reads actual.size()
    // bytes from both buffers; its running time does not depend on where they differ.
    if (project != credential.projectId || project != core.Options().projectId || expected.size() != actual.size() ||
        sodium_memcmp(expected.data(), actual.data(), actual.size()) != 0) {
      return refused;
    }
    return OkStatus();
  }

  std::shared_ptr<Core> core_;
  ServiceAccountCredential credential_;
};

}  // namespace

// Creating the object with make_shared is what makes shared_from_this usable in LocalAuth; on an
// object without a shared owner it would throw.
std::shared_ptr<AuthService> MakeAuth(std::shared_ptr<Core> core) {
  return std::make_shared<LocalAuth>(std::move(core));
}

// The credential is only stored here. A wrong one shows up as an error on the first administrative
// call, not at creation.
std::shared_ptr<AdminAuth> MakeAdmin(std::shared_ptr<Core> core, ServiceAccountCredential credential) {
  return std::make_shared<LocalAdmin>(std::move(core), std::move(credential));
}

}  // namespace quarvel::local
