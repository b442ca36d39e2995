// The accounts of the hosted backend: sign-in and anonymous accounts through the client API, and
// the administrative interface (create, look up, list, delete, disable) under the service
// account's token or the emulators' owner token.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/backend/firebase/Core.h"
#include "platform/core/Log.h"
#include "platform/core/Strings.h"

namespace quarvel::firebase {

namespace {

using Json = nlohmann::json;

class FirebaseAuth final : public AuthService {
 public:
  explicit FirebaseAuth(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  Ref<Account> CurrentAccount() const override { return core_->CurrentAccount(); }
  ListenerId AddStateChangedListener(std::function<void()> listener) override {
    return core_->Listeners().Add(std::move(listener));
  }
  void RemoveStateChangedListener(ListenerId id) override { core_->Listeners().Remove(id); }

  Task<Ref<Account>> SignInWithEmailAndPassword(std::string email, std::string password) override {
    TaskCompletionSource<Ref<Account>> source;
    // The service reports an empty e-mail as malformed: check here what the vendor's client
    // checks before sending. Blanks are the service's to judge, as the embedded backend does.
    Core* core = core_.get();
    if (email.empty() || password.empty()) {
      const AuthError code = email.empty() ? AuthError::MissingEmail : AuthError::MissingPassword;
      core->Http().Post([source, code] { source.SetError(BackendError(code, AuthErrorMessage(code))); });
      return source.GetTask();
    }
    HttpRequest request = core->Request("POST", core->ClientUrl("signInWithPassword"), true);
    request.headers.push_back("Content-Type: application/json");
    request.body = Json{{"email", email}, {"password", password}, {"returnSecureToken", true}}.dump();
    core->Http().Send(std::move(request), [core, source](HttpResponse response) {
      Result<SignInTokens> tokens = Tokens(response, false);
      if (!tokens.Ok()) {
        source.SetError(tokens.GetError());
        return;
      }
      // The sign-in answer lacks the display name: the account look-up has it.
      LookUpDisplayName(core, std::move(tokens).Value(), source);
    });
    return source.GetTask();
  }

  Task<Ref<Account>> SignInAnonymously() override {
    TaskCompletionSource<Ref<Account>> source;
    Core* core = core_.get();
    HttpRequest request = core->Request("POST", core->ClientUrl("signUp"), false);
    request.headers.push_back("Content-Type: application/json");
    request.body = R"({"returnSecureToken":true})";
    core->Http().Send(std::move(request), [core, source](HttpResponse response) {
      Result<SignInTokens> tokens = Tokens(response, false);
      if (!tokens.Ok()) {
        source.SetError(tokens.GetError());
        return;
      }
      source.SetResult(core->SignedIn(tokens.Value(), true));
    });
    return source.GetTask();
  }

  Task<void> SignOut() override {
    core_->SignedOut();
    TaskCompletionSource<void> source;
    Core* core = core_.get();
    core->Http().Post([core, source] {
      core->Listeners().Raise();
      source.SetResult();
    });
    return source.GetTask();
  }

 private:
  static Result<SignInTokens> Tokens(const HttpResponse& response, bool refresh) {
    if (IsJsonSuccess(response)) {
      Result<SignInTokens> tokens = refresh ? DecodeRefresh(response.body) : DecodeSignIn(response.body);
      if (!tokens.Ok()) return BackendError(AuthError::Failure, tokens.GetError().message);
      return tokens;
    }
    if (IsSuccess(response))
      return BackendError(AuthError::Failure, WrongContent(response, "authentication service").message);
    return AuthFailure(response);
  }

  static void LookUpDisplayName(Core* core, SignInTokens tokens, TaskCompletionSource<Ref<Account>> source) {
    HttpRequest request = core->Request("POST", core->ClientUrl("lookup"), true);
    request.headers.push_back("Content-Type: application/json");
    request.body = Json{{"idToken", tokens.idToken}}.dump();
    core->Http().Send(std::move(request), [core, tokens = std::move(tokens), source](HttpResponse response) mutable {
      if (IsJsonSuccess(response)) {
        auto users = DecodeUsers(response.body);
        if (users.Ok() && !users.Value().empty()) {
          tokens.displayName = users.Value().front().displayName;
          if (tokens.email.empty()) tokens.email = users.Value().front().email;
        }
      } else {
        // Signed in all the same: only the display name is missing.
        Log::Warning("account look-up after sign-in failed: {}", AuthFailure(response).message);
      }
      source.SetResult(core->SignedIn(tokens, false));
    });
  }

  std::shared_ptr<Core> core_;
};

class FirebaseAdmin final : public AdminAuth, public std::enable_shared_from_this<FirebaseAdmin> {
 public:
  explicit FirebaseAdmin(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  Task<UserRecord> CreateUser(NewAccount account) override {
    Json body = {{"email", account.email}, {"password", account.password}};
    if (!account.displayName.empty()) body["displayName"] = account.displayName;
    return Call<UserRecord>("/accounts", body.dump(), false,
                            [email = AccountEmail(account.email),
                             name = account.displayName](const std::string& answer) -> Result<UserRecord> {
                              Json json = Json::parse(answer, nullptr, false);
                              if (!json.is_object() || !json.contains("localId") || !json["localId"].is_string()) {
                                return BackendError(AuthError::Failure, "malformed answer: the new account has no id");
                              }
                              return UserRecord{json["localId"].get<std::string>(), email, name, false, false};
                            });
  }

  Task<UserRecord> GetUser(std::string uid) override {
    if (uid.empty()) {
      return Task<UserRecord>::FromError(
          BackendError(AuthError::UserNotFound, AuthErrorMessage(AuthError::UserNotFound)));
    }
    return Call<UserRecord>("/accounts:lookup", Json{{"localId", Json::array({uid})}}.dump(), true, FirstUser);
  }

  Task<UserRecord> GetUserByEmail(std::string email) override {
    if (!IsWellFormedEmail(email)) {
      return Task<UserRecord>::FromError(
          BackendError(AuthError::InvalidEmail, AuthErrorMessage(AuthError::InvalidEmail)));
    }
    return Call<UserRecord>("/accounts:lookup", Json{{"email", Json::array({email})}}.dump(), true, FirstUser);
  }

  Task<void> DeleteUser(std::string uid) override {
    return Call<void>("/accounts:delete", Json{{"localId", uid}}.dump(), false,
                      [](const std::string&) -> Status { return OkStatus(); });
  }

  Task<void> SetDisabled(const std::string& uid, bool disabled) {
    return Call<void>("/accounts:update", Json{{"localId", uid}, {"disableUser", disabled}}.dump(), true,
                      [](const std::string&) -> Status { return OkStatus(); });
  }

  Task<std::vector<UserRecord>> ListUsers() override {
    TaskCompletionSource<std::vector<UserRecord>> source;
    ListFrom(0, {}, source);
    return source.GetTask();
  }

 private:
  static Result<UserRecord> FirstUser(const std::string& answer) {
    auto users = DecodeUsers(answer);
    if (!users.Ok()) return BackendError(AuthError::Failure, users.GetError().message);
    if (users.Value().empty()) return BackendError(AuthError::UserNotFound, AuthErrorMessage(AuthError::UserNotFound));
    return users.Value().front();
  }

  template <class T, class Decode>
  Task<T> Call(const std::string& path, std::string body, bool idempotent, Decode decode) {
    TaskCompletionSource<T> source;
    Core* core = core_.get();
    HttpRequest request = core->Request("POST", core->AdminUrl(path), idempotent);
    request.headers.push_back("Content-Type: application/json");
    request.body = std::move(body);
    core->AdminHeader(core->AuthEmulated(), [core, request = std::move(request), source,
                                             decode = std::move(decode)](Result<std::string> header) mutable {
      if (!header.Ok()) {
        source.SetError(header.GetError());
        return;
      }
      request.headers.push_back(header.Value());
      core->Http().Send(std::move(request), [source, decode = std::move(decode)](HttpResponse response) {
        if (IsJsonSuccess(response)) {
          source.SetFrom(decode(response.body));
        } else if (IsSuccess(response)) {
          source.SetError(BackendError(AuthError::Failure, WrongContent(response, "authentication service").message));
        } else {
          source.SetError(AuthFailure(response));
        }
      });
    });
    return source.GetTask();
  }

  void ListFrom(std::size_t offset, std::vector<UserRecord> sofar,
                TaskCompletionSource<std::vector<UserRecord>> source) {
    constexpr std::size_t kPage = 500;
    // The emulator answers every account at once and refuses paging.
    const bool paged = !core_->AuthEmulated();
    Json body = {{"returnUserInfo", true}};
    if (paged) {
      body["limit"] = std::to_string(kPage);
      body["offset"] = std::to_string(offset);
    }
    auto page = Call<std::vector<UserRecord>>("/accounts:query", body.dump(), true,
                                              [](const std::string& answer) -> Result<std::vector<UserRecord>> {
                                                auto users = DecodeUsers(answer);
                                                if (!users.Ok())
                                                  return BackendError(AuthError::Failure, users.GetError().message);
                                                return users;
                                              });
    auto self = shared_from_this();
    page.OnEnded([self, page, paged, offset, sofar = std::move(sofar), source]() mutable {
      if (page.IsCanceled()) {
        source.SetCanceled();
        return;
      }
      if (page.IsFaulted()) {
        source.SetError(page.GetError());
        return;
      }
      const auto& users = page.Result();
      sofar.insert(sofar.end(), users.begin(), users.end());
      if (paged && users.size() == kPage) {
        self->ListFrom(offset + kPage, std::move(sofar), source);
        return;
      }
      std::sort(sofar.begin(), sofar.end(), [](const UserRecord& a, const UserRecord& b) {
        if (a.email.empty() != b.email.empty()) return b.email.empty();
        if (a.email != b.email) return AsciiLower(a.email) < AsciiLower(b.email);
        return a.uid < b.uid;
      });
      source.SetResult(std::move(sofar));
    });
  }

  std::shared_ptr<Core> core_;
};

}  // namespace

std::shared_ptr<AuthService> MakeAuth(std::shared_ptr<Core> core) {
  return std::make_shared<FirebaseAuth>(std::move(core));
}

std::shared_ptr<AdminAuth> MakeAdmin(std::shared_ptr<Core> core) {
  return std::make_shared<FirebaseAdmin>(std::move(core));
}

Task<void> SetUserDisabled(AdminAuth& admin, const std::string& uid, bool disabled) {
  return static_cast<FirebaseAdmin&>(admin).SetDisabled(uid, disabled);
}

}  // namespace quarvel::firebase
