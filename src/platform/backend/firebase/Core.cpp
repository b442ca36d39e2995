#include "platform/backend/firebase/Core.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <random>
#include <utility>

#include "platform/backend/firebase/Jwt.h"
#include "platform/core/Log.h"

namespace quarvel::firebase {

namespace {

using Json = nlohmann::json;

// A token is renewed this long before it runs out, so a call never carries one that expires
// on its way.
constexpr auto kRenewBefore = std::chrono::minutes(5);

std::string BaseUrl(const std::string& emulatorHost, const std::string& production, const char* emulatorPrefix = "") {
  if (emulatorHost.empty()) return production;
  return "http://" + emulatorHost + emulatorPrefix;
}

}  // namespace

bool IsSuccess(const HttpResponse& response) {
  return response.Answered() && response.status >= 200 && response.status < 300;
}

bool IsJsonSuccess(const HttpResponse& response) {
  return IsSuccess(response) && IsJsonContentType(response.contentType);
}

Error WrongContent(const HttpResponse& response, const char* service) {
  return Error(errc::kParse, fmt::format("the {} answered with \"{}\" instead of JSON", service,
                                         response.contentType.empty() ? "no content type" : response.contentType));
}

std::string RandomSuffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::string out(8, 'a');
  for (char& c : out) c = kAlphabet[device() % (sizeof(kAlphabet) - 1)];
  return out;
}

Core::Core(FirebaseOptions options)
    : options_(std::move(options)),
      authBase_(BaseUrl(options_.authEmulatorHost, options_.authUrl, "/identitytoolkit.googleapis.com")),
      tokenBase_(BaseUrl(options_.authEmulatorHost, options_.secureTokenUrl, "/securetoken.googleapis.com")),
      firestoreBase_(BaseUrl(options_.firestoreEmulatorHost, options_.firestoreUrl)),
      storageBase_(BaseUrl(options_.storageEmulatorHost, options_.storageUrl)),
      storageApiBase_(BaseUrl(options_.storageEmulatorHost, options_.storageApiUrl)),
      documentsRoot_("projects/" + options_.projectId + "/databases/(default)/documents"),
      http_(std::make_unique<HttpClient>(options_.retry, options_.observer)) {
  if (!options_.clock) options_.clock = [] { return SystemClock::now(); };
  Log::AddSecret(options_.apiKey);
}

std::string Core::ListUrl(const std::string& prefix, const std::string& pageToken) const {
  std::string url = storageApiBase_ + "/storage/v1/b/" + UrlEncode(options_.storageBucket) + "/o";
  url += "?prefix=" + UrlEncode(prefix);
  if (!pageToken.empty()) url += "&pageToken=" + UrlEncode(pageToken);
  return url;
}

HttpRequest Core::Request(std::string method, std::string url, bool idempotent) const {
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.timeout = options_.timeout;
  request.idempotent = idempotent;
  request.maxResponseBytes = options_.maxResponseBytes;
  return request;
}

Ref<Account> Core::SignedIn(const SignInTokens& tokens, bool anonymous) {
  auto account = MakeRef<Account>(tokens.uid, tokens.email, tokens.displayName, anonymous);
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    Log::AddSecret(tokens.idToken);
    Log::AddSecret(tokens.refreshToken);
    session_.account = account;
    session_.idToken = tokens.idToken;
    session_.refreshToken = tokens.refreshToken;
    session_.expiresAt = Now() + std::chrono::seconds(tokens.expiresInSeconds);
    generation = ++session_.generation;
  }
  ScheduleRefresh(generation, tokens.expiresInSeconds);
  listeners_.Raise();
  return account;
}

void Core::SignedOut() {
  std::vector<std::function<void(Result<std::string>)>> waiting;
  {
    std::lock_guard lock(mutex_);
    session_.account = nullptr;
    session_.idToken.clear();
    session_.refreshToken.clear();
    ++session_.generation;
    refreshing_ = false;
    waiting.swap(tokenWaiters_);
  }
  for (auto& waiter : waiting) waiter(BackendError(DocumentError::Unauthenticated, "signed out"));
}

void Core::UserToken(bool force, std::function<void(Result<std::string>)> then) {
  bool startRefresh = false;
  std::string refreshToken;
  std::uint64_t generation = 0;
  std::optional<std::string> ready;
  {
    std::lock_guard lock(mutex_);
    if (!session_.account) {
      ready.emplace();
    } else if (!force && Now() + kRenewBefore < session_.expiresAt) {
      ready = session_.idToken;
    }
  }
  // Outside the lock: `then` may come back for the token or the admin state.
  if (ready) {
    then(std::move(*ready));
    return;
  }
  bool signedOut = false;
  {
    std::lock_guard lock(mutex_);
    signedOut = !session_.account;  // signed out in between
    if (!signedOut) tokenWaiters_.push_back(std::move(then));
    if (!signedOut && !refreshing_) {
      refreshing_ = true;
      startRefresh = true;
      refreshToken = session_.refreshToken;
      generation = session_.generation;
    }
  }
  // `then` was moved into the waiters only when still signed in.
  if (signedOut) then(std::string());  // NOLINT(bugprone-use-after-move)
  if (startRefresh) Refresh(refreshToken, generation);
}

void Core::AdminHeader(bool emulated, std::function<void(Result<std::string>)> then) {
  if (emulated) {
    then(std::string("Authorization: Bearer owner"));
    return;
  }
  ServiceAccountCredential credential;
  std::optional<Result<std::string>> ready;
  {
    std::lock_guard lock(mutex_);
    if (!adminCredential_) {
      ready.emplace(BackendError(AuthError::InvalidCredential, "no service-account credential"));
    } else if (!adminToken_.empty() && Now() + kRenewBefore < adminExpiresAt_) {
      ready.emplace("Authorization: Bearer " + adminToken_);
    }
  }
  if (ready) {
    then(std::move(*ready));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    adminWaiters_.push_back(std::move(then));
    if (adminFetching_) return;
    adminFetching_ = true;
    credential = *adminCredential_;
  }
  FetchAdminToken(credential);
}

void Core::DataHeader(bool emulated, const char* scheme, bool forceRefresh,
                      std::function<void(Result<std::string>)> then) {
  UserToken(forceRefresh, [this, emulated, scheme, then = std::move(then)](Result<std::string> token) mutable {
    if (!token.Ok()) {
      then(token.GetError());
      return;
    }
    if (!token.Value().empty()) {
      then(std::string("Authorization: ") + scheme + " " + token.Value());
      return;
    }
    // Without a signed-in account the administrative token goes, and on an emulator its owner
    // token (what the vendor's admin tools send there).
    if (HasAdmin() || emulated) {
      AdminHeader(emulated, std::move(then));
      return;
    }
    then(std::string());
  });
}

void Core::SendData(HttpRequest request, bool emulated, const char* scheme, std::function<void(HttpResponse)> done,
                    bool retried) {
  DataHeader(emulated, scheme, retried,
             [this, request = std::move(request), emulated, scheme, done = std::move(done),
              retried](Result<std::string> header) mutable {
               if (!header.Ok()) {
                 HttpResponse refused;
                 refused.status = 401;
                 refused.contentType = "application/json";
                 refused.body =
                     Json{{"error", {{"message", header.GetError().message}, {"status", "UNAUTHENTICATED"}}}}.dump();
                 done(std::move(refused));
                 return;
               }
               HttpRequest sent = request;
               if (!header.Value().empty()) sent.headers.push_back(header.Value());
               const bool signedIn = static_cast<bool>(CurrentAccount());
               http_->Send(std::move(sent), [this, request = std::move(request), emulated, scheme, retried, signedIn,
                                             done = std::move(done)](HttpResponse response) mutable {
                 if (response.status == 401 && signedIn && !retried) {
                   SendData(std::move(request), emulated, scheme, std::move(done), true);
                   return;
                 }
                 done(std::move(response));
               });
             });
}

void Core::CacheUpdate(const ResourcePath& path, const FieldUpdates& updates) {
  if (!options_.offlineCache) return;
  std::lock_guard lock(cacheMutex_);
  auto it = documentsCache_.find(path.ToString());
  if (it != documentsCache_.end() && it->second) {
    ApplyFieldUpdates(*it->second, updates);
  } else {
    documentsCache_.erase(path.ToString());
  }
}

std::optional<std::optional<FieldMap>> Core::CachedDocument(const ResourcePath& path) const {
  std::lock_guard lock(cacheMutex_);
  auto it = documentsCache_.find(path.ToString());
  if (it == documentsCache_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::vector<DecodedDocument>> Core::CachedQuery(const std::string& key) const {
  std::lock_guard lock(cacheMutex_);
  auto it = queryCache_.find(key);
  if (it == queryCache_.end()) return std::nullopt;
  return it->second;
}

void Core::ScheduleRefresh(std::uint64_t generation, std::int64_t expiresInSeconds) {
  const auto lead = std::chrono::seconds(expiresInSeconds) - kRenewBefore;
  if (lead <= std::chrono::seconds(0)) return;
  http_->After(std::chrono::duration_cast<std::chrono::milliseconds>(lead), [this, generation] {
    {
      std::lock_guard lock(mutex_);
      if (session_.generation != generation) return;
    }
    UserToken(true, [](Result<std::string> token) {
      if (!token.Ok()) Log::Warning("the ID token could not be renewed: {}", token.GetError().message);
    });
  });
}

void Core::Refresh(const std::string& refreshToken, std::uint64_t generation) {
  HttpRequest request = Request("POST", RefreshUrl(), true);
  request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
  request.body = "grant_type=refresh_token&refresh_token=" + UrlEncode(refreshToken);
  http_->Send(std::move(request), [this, generation](HttpResponse response) {
    Result<SignInTokens> tokens = Error(errc::kUnknown, "");
    bool refused = false;
    if (IsJsonSuccess(response)) {
      tokens = DecodeRefresh(response.body);
    } else if (IsSuccess(response)) {
      tokens = WrongContent(response, "token service");
    } else {
      tokens = AuthFailure(response);
      // An answer (not a network failure) that turns the refresh token down ends the session.
      refused = response.Answered() && response.status >= 400 && response.status < 500 && response.status != 429;
    }
    std::vector<std::function<void(Result<std::string>)>> waiting;
    bool signOut = false;
    {
      std::lock_guard lock(mutex_);
      if (session_.generation != generation) return;  // signed out or in again meanwhile
      refreshing_ = false;
      waiting.swap(tokenWaiters_);
      if (tokens.Ok()) {
        Log::AddSecret(tokens.Value().idToken);
        Log::AddSecret(tokens.Value().refreshToken);
        session_.idToken = tokens.Value().idToken;
        session_.refreshToken = tokens.Value().refreshToken;
        session_.expiresAt = Now() + std::chrono::seconds(tokens.Value().expiresInSeconds);
      } else if (refused) {
        signOut = true;
      }
    }
    if (tokens.Ok()) {
      ScheduleRefresh(generation, tokens.Value().expiresInSeconds);
      for (auto& waiter : waiting) waiter(tokens.Value().idToken);
      return;
    }
    Log::Warning("ID token refresh failed ({}): {}", tokens.GetError().code, tokens.GetError().message);
    if (signOut) {
      SignedOut();
      listeners_.Raise();
    }
    const Error failure(static_cast<int>(DocumentError::Unauthenticated),
                        "the session could not be renewed: " + tokens.GetError().message);
    for (auto& waiter : waiting) waiter(failure);
  });
}

void Core::FetchAdminToken(const ServiceAccountCredential& credential) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
  Result<std::string> assertion = SignAssertion(credential, kCloudPlatformScope, now);
  if (!assertion.Ok()) {
    FinishAdminToken(BackendError(AuthError::InvalidCredential, assertion.GetError().message));
    return;
  }
  HttpRequest request =
      Request("POST", credential.tokenUri.empty() ? std::string(kDefaultTokenUri) : credential.tokenUri, true);
  request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
  request.body = "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=" + assertion.Value();
  http_->Send(std::move(request), [this](HttpResponse response) {
    if (IsJsonSuccess(response)) {
      Result<OAuthToken> token = DecodeOAuthToken(response.body);
      if (!token.Ok()) {
        FinishAdminToken(BackendError(AuthError::Failure, token.GetError().message));
        return;
      }
      Log::AddSecret(token.Value().accessToken);
      {
        std::lock_guard lock(mutex_);
        adminToken_ = token.Value().accessToken;
        adminExpiresAt_ = Now() + std::chrono::seconds(token.Value().expiresInSeconds);
      }
      FinishAdminToken("Authorization: Bearer " + token.Value().accessToken);
      return;
    }
    Error failure = IsSuccess(response) ? WrongContent(response, "OAuth token service") : AuthFailure(response);
    if (response.Answered() && response.status >= 400 && response.status < 500 && response.status != 429) {
      failure =
          BackendError(AuthError::InvalidCredential, "the service-account credential was refused: " + failure.message);
    }
    FinishAdminToken(failure);
  });
}

void Core::FinishAdminToken(Result<std::string> header) {
  std::vector<std::function<void(Result<std::string>)>> waiting;
  {
    std::lock_guard lock(mutex_);
    adminFetching_ = false;
    waiting.swap(adminWaiters_);
  }
  for (auto& waiter : waiting) waiter(header);
}

}  // namespace quarvel::firebase
