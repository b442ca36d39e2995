/*
 * Implements the backend services over Firebase's HTTP interfaces. One shared Core owns the HTTP
 * client, the session with its tokens, the administrative token and the offline cache, and each
 * service holds it by shared pointer. A document or storage call goes through Core::SendData,
 * which picks an Authorization header and sends the request again once after a 401 while signed
 * in. Account calls carry the API key, and administrative calls a service-account token. Decoders
 * turn an answer into the result that ends a TaskCompletionSource. FirebaseBackend builds the
 * services; the administrative one exists only after CreateAdminAuth.
 */
#include "platform/backend/firebase/FirebaseBackend.h"

#include <fmt/format.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <thread>

#include "platform/backend/firebase/Jwt.h"
#include "platform/backend/firebase/Wire.h"
#include "platform/core/Log.h"

namespace quarvel {

namespace firebase {

namespace {

using Json = nlohmann::json;
using SystemClock = std::chrono::system_clock;

// A token is renewed this long before it runs out, so a call never carries one that expires
// on its way.
constexpr auto kRenewBefore = std::chrono::minutes(5);

// Lowers ASCII letters only, whatever the locale: 'A' (65) becomes 'a' (97), while digits and the
// bytes of multi-byte UTF-8 characters stay as they are.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return text;
}

// Accepts exactly one '@' with something on both sides. "a@b" passes, since at is 1 and 2 < 3.
// "a@" fails because 2 < 2 is false, "@b" because at is 0, and "a@b@c" because the second search
// finds another '@'. Nothing else about the address is judged here.
bool IsWellFormedEmail(std::string_view email) {
  const auto at = email.find('@');
  return at != std::string_view::npos && at > 0 && at + 1 < email.size() &&
         email.find('@', at + 1) == std::string_view::npos;
}

// A response without an answer is ruled out before its status is looked at. Redirects and error
// statuses do not count as success.
bool IsSuccess(const HttpResponse& response) {
  return response.Answered() && response.status >= 200 && response.status < 300;
}

// A 2xx answer that should carry JSON but does not is a failure of its own (a captive portal,
// a proxy's page), not something to decode.
bool IsJsonSuccess(const HttpResponse& response) {
  return IsSuccess(response) && IsJsonContentType(response.contentType);
}

// Account, document and storage callers keep only the message and put it under an error code of
// their own service; the two token fetches keep the error as built here.
Error WrongContent(const HttpResponse& response, const char* service) {
  return Error(errc::kParse, fmt::format("the {} answered with \"{}\" instead of JSON", service,
                                         response.contentType.empty() ? "no content type" : response.contentType));
}

// Makes it very unlikely that two downloads to the same target share a temporary file. Each of the
// eight characters is one of 36; sizeof also counts the literal's terminating zero, hence the
// minus one.
std::string RandomSuffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::string out(8, 'a');
  for (char& c : out) c = kAlphabet[device() % (sizeof(kAlphabet) - 1)];
  return out;
}

std::string BaseUrl(const std::string& emulatorHost, const std::string& production, const char* emulatorPrefix = "") {
  if (emulatorHost.empty()) return production;
  return "http://" + emulatorHost + emulatorPrefix;
}

}  // namespace

// The shared state of every service: the HTTP client, the signed-in session and its tokens,
// the administrative token, the offline cache. Callbacks of the HTTP client refer to it by
// plain pointer: the client is its last member, so every callback has run before the rest goes.
class Core {
 public:
  // The base URLs and the HTTP client are built from options_, which therefore has to be
  // initialised before them. Each service has its own emulator host, so emulated and hosted
  // services can be mixed in one Core.
  explicit Core(FirebaseOptions options)
      : options_(std::move(options)),
        authBase_(BaseUrl(options_.authEmulatorHost, options_.authUrl, "/identitytoolkit.googleapis.com")),
        tokenBase_(BaseUrl(options_.authEmulatorHost, options_.secureTokenUrl, "/securetoken.googleapis.com")),
        firestoreBase_(BaseUrl(options_.firestoreEmulatorHost, options_.firestoreUrl)),
        storageBase_(BaseUrl(options_.storageEmulatorHost, options_.storageUrl)),
        storageApiBase_(BaseUrl(options_.storageEmulatorHost, options_.storageApiUrl)),
        documentsRoot_("projects/" + options_.projectId + "/databases/(default)/documents"),
        http_(std::make_unique<HttpClient>(options_.retry, options_.observer)) {
    // Now() calls the clock without checking it, so an empty one has to be replaced here. Expiry
    // times are computed and compared through Now(), which lets a supplied clock decide when a
    // token counts as running out.
    if (!options_.clock) options_.clock = [] { return SystemClock::now(); };
    Log::AddSecret(options_.apiKey);
  }
  // Pending callbacks hold the address of this object, so a copy could not take its place.
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  const FirebaseOptions& Options() const { return options_; }
  HttpClient& Http() { return *http_; }
  // Asked by the deleter that FirebaseBackend::Create attaches to the shared pointer, to choose
  // the thread on which the core is destroyed.
  bool OnClientThread() const { return http_->OnClientThread(); }
  const std::string& DocumentsRoot() const { return documentsRoot_; }
  bool AuthEmulated() const { return !options_.authEmulatorHost.empty(); }
  bool StorageEmulated() const { return !options_.storageEmulatorHost.empty(); }
  bool FirestoreEmulated() const { return !options_.firestoreEmulatorHost.empty(); }
  SystemClock::time_point Now() const { return options_.clock(); }

  // The account URLs carry a key parameter in any case. With no key configured the word "emulator"
  // fills it; CheckAndFixDependencies reports such a configuration as invalid unless the account
  // service is emulated.
  std::string ApiKey() const { return options_.apiKey.empty() ? std::string("emulator") : options_.apiKey; }
  // Addresses calls that identify themselves by the API key: the verb "signUp" gives
  // ".../v1/accounts:signUp?key=...". AdminUrl instead names the project and relies on an
  // Authorization header.
  std::string ClientUrl(const std::string& verb) const {
    return authBase_ + "/v1/accounts:" + verb + "?key=" + UrlEncode(ApiKey());
  }
  std::string RefreshUrl() const { return tokenBase_ + "/v1/token?key=" + UrlEncode(ApiKey()); }
  std::string AdminUrl(const std::string& path) const {
    return authBase_ + "/v1/projects/" + UrlEncode(options_.projectId) + path;
  }
  // Each segment is encoded on its own and joined with plain slashes, because the slashes divide
  // the path while special characters inside an id must not. DocumentName is the counterpart for
  // JSON bodies, where the name goes in without URL encoding.
  std::string DocumentUrl(const ResourcePath& path) const {
    std::string url = firestoreBase_ + "/v1/" + documentsRoot_;
    for (const auto& segment : path.Segments()) url += "/" + UrlEncode(segment);
    return url;
  }
  std::string DocumentName(const ResourcePath& path) const { return documentsRoot_ + "/" + path.ToString(); }
  // The verb is appended straight to the root, as in ".../documents:commit", so it has to bring
  // its own colon.
  std::string DatabaseUrl(const std::string& verb) const { return firestoreBase_ + "/v1/" + documentsRoot_ + verb; }
  // The service reads the object's whole path as one URL segment, so it is encoded in one piece,
  // unlike the segments in DocumentUrl. The alt=media parameter asks for the content instead of
  // the metadata.
  std::string DownloadUrl(const std::string& objectPath) const {
    return storageBase_ + "/v0/b/" + UrlEncode(options_.storageBucket) + "/o/" + UrlEncode(objectPath) + "?alt=media";
  }
  std::string UploadUrl(const std::string& objectPath) const {
    return storageApiBase_ + "/upload/storage/v1/b/" + UrlEncode(options_.storageBucket) +
           "/o?uploadType=media&name=" + UrlEncode(objectPath);
  }
  // An empty page token stands for the first page and is left out of the URL. ListPage hands in
  // the token of the previous answer to get the next page.
  std::string ListUrl(const std::string& prefix, const std::string& pageToken) const {
    std::string url = storageApiBase_ + "/storage/v1/b/" + UrlEncode(options_.storageBucket) + "/o";
    url += "?prefix=" + UrlEncode(prefix);
    if (!pageToken.empty()) url += "&pageToken=" + UrlEncode(pageToken);
    return url;
  }

  // Gives each call the same time and size limits from the options. The caller states whether a
  // second delivery would leave the same outcome; creating an account, for example, passes false.
  HttpRequest Request(std::string method, std::string url, bool idempotent) const {
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.timeout = options_.timeout;
    request.idempotent = idempotent;
    request.maxResponseBytes = options_.maxResponseBytes;
    return request;
  }

  // ---- the signed-in session

  struct Session {
    Ref<Account> account;
    std::string idToken;
    std::string refreshToken;
    // Computed from our own clock when the answer arrives plus the lifetime it states, so no clock
    // value of the server is involved.
    SystemClock::time_point expiresAt;
    // Numbers the sessions: it goes up at each sign-in and each sign-out, but not when tokens are
    // renewed. Timers and refresh answers carry the number they started with and do nothing when
    // it no longer matches.
    std::uint64_t generation = 0;
  };

  // Copies the reference under the lock, so the caller keeps its account object even when a
  // sign-out replaces the session right afterwards.
  Ref<Account> CurrentAccount() const {
    std::lock_guard lock(mutex_);
    return session_.account;
  }

  AuthListeners& Listeners() { return listeners_; }

  // Client thread. Installs a new session and raises the changed event.
  Ref<Account> SignedIn(const SignInTokens& tokens, bool anonymous) {
    auto account = MakeRef<Account>(tokens.uid, tokens.email, tokens.displayName, anonymous);
    std::uint64_t generation = 0;
    {
      // The account, both tokens and the expiry change under one lock, so no reader can pair the
      // new account with the former account's token.
      std::lock_guard lock(mutex_);
      Log::AddSecret(tokens.idToken);
      Log::AddSecret(tokens.refreshToken);
      session_.account = account;
      session_.idToken = tokens.idToken;
      session_.refreshToken = tokens.refreshToken;
      session_.expiresAt = Now() + std::chrono::seconds(tokens.expiresInSeconds);
      generation = ++session_.generation;
    }
    // Runs after the lock is released, because a listener may call CurrentAccount, which takes the
    // same non-recursive mutex. Listeners already see the new account, and the sign-in task ends
    // only after they have been told.
    ScheduleRefresh(generation, tokens.expiresInSeconds);
    listeners_.Raise();
    return account;
  }

  // Forgets the session at once; the event follows on the client thread.
  void SignedOut() {
    // The waiters are moved out under the lock and called after it, since a waiter may come back
    // to this object for a token. The swap also empties the list, so none of them is called twice.
    std::vector<std::function<void(Result<std::string>)>> waiting;
    {
      std::lock_guard lock(mutex_);
      session_.account = nullptr;
      session_.idToken.clear();
      session_.refreshToken.clear();
      // The higher number makes a refresh still under way drop its answer. That refresh then
      // neither resets refreshing_ nor serves its waiters, so both are settled here.
      ++session_.generation;
      refreshing_ = false;
      waiting.swap(tokenWaiters_);
    }
    for (auto& waiter : waiting) waiter(Error(static_cast<int>(DocumentError::Unauthenticated), "signed out"));
  }

  // Calls `then` (on any thread) with the signed-in account's ID token, refreshed first when it
  // runs out soon or `force`; an empty token when nobody is signed in.
  void UserToken(bool force, std::function<void(Result<std::string>)> then) {
    bool startRefresh = false;
    std::string refreshToken;
    std::uint64_t generation = 0;
    std::optional<std::string> ready;
    {
      std::lock_guard lock(mutex_);
      if (!session_.account) {
        // An empty string, not an error: having nobody signed in is a normal state, and DataHeader
        // goes on to the administrative token when it sees it.
        ready.emplace();
      } else if (!force && Now() + kRenewBefore < session_.expiresAt) {
        // With the five-minute margin, a token that expires at 12:00 is handed out until just
        // before 11:55. At 11:55 the comparison is 12:00 < 12:00, which is false, and a refresh
        // comes first.
        ready = session_.idToken;
      }
    }
    // Outside the lock: `then` may come back for the token or the admin state.
    if (ready) {
      then(std::move(*ready));
      return;
    }
    // The session is examined again because the lock was open in between. Callers that arrive
    // during a refresh only join tokenWaiters_; the first one sets refreshing_ and sends the
    // request, so ten calls at the same moment cause one refresh.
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
    // When signedOut is false, `then` has been moved into the waiter list and must not be touched
    // here.
    if (signedOut) then(std::string());
    if (startRefresh) Refresh(refreshToken, generation);
  }

  // ---- the administrative token

  void SetAdminCredential(const ServiceAccountCredential& credential) {
    std::lock_guard lock(mutex_);
    adminCredential_ = credential;
  }
  bool HasAdmin() const {
    std::lock_guard lock(mutex_);
    return adminCredential_.has_value();
  }

  // "Bearer <token>" for administrative calls: the emulators' owner token, or an OAuth token
  // of the service account, exchanged once and kept until shortly before it runs out.
  void AdminHeader(bool emulated, std::function<void(Result<std::string>)> then) {
    // The emulators accept the fixed word "owner" as an administrator's token, so neither a
    // credential nor an exchange is needed.
    if (emulated) {
      then(std::string("Authorization: Bearer owner"));
      return;
    }
    ServiceAccountCredential credential;
    std::optional<Result<std::string>> ready;
    {
      // Works like UserToken: the decision is taken under the lock and `then` is called outside
      // it. A token with less than the renewal margin left counts as absent.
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
      // Only the caller that finds adminFetching_ unset starts the exchange; the others wait in
      // the list. The credential is copied because FetchAdminToken works without the lock. It is
      // still present after the gap between the two locks, as nothing resets it once it is set.
      std::lock_guard lock(mutex_);
      adminWaiters_.push_back(std::move(then));
      if (adminFetching_) return;
      adminFetching_ = true;
      credential = *adminCredential_;
    }
    // Called without the lock: when signing fails, FetchAdminToken ends in FinishAdminToken on
    // this same thread, and that takes the mutex itself.
    FetchAdminToken(credential);
  }

  // The Authorization header a document or storage call carries: the signed-in account's ID
  // token, else the administrative token, else none.
  void DataHeader(bool emulated, const char* scheme, bool forceRefresh, std::function<void(Result<std::string>)> then) {
    // The scheme is carried as a plain pointer into callbacks that may run later, so callers have
    // to pass something as long-lived as the string literals they use now. It applies to the
    // user's token only; AdminHeader writes "Bearer" in each case.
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
      // With neither an account nor a credential the request goes out without an Authorization
      // header, and the service's access rules decide what it may do. SendData recognises this
      // case by the empty string.
      then(std::string());
    });
  }

  // Sends a document or storage call with the data header; a 401 while signed in refreshes the
  // token once and sends the call again.
  void SendData(HttpRequest request, bool emulated, const char* scheme, std::function<void(HttpResponse)> done,
                bool retried = false) {
    // The retry flag doubles as the force flag. The first round passes false and may use the token
    // at hand; after a 401 the second round passes true, which forces a refresh. A 401 in the
    // second round goes to `done`, so a call is sent at most twice from here.
    DataHeader(emulated, scheme, retried,
               [this, request = std::move(request), emulated, scheme, done = std::move(done),
                retried](Result<std::string> header) mutable {
                 if (!header.Ok()) {
                   // When no token can be had, nothing is sent. The failure is dressed as a 401
                   // answer in the service's own JSON form, so that callers need only one path for
                   // errors: the one that decodes a response.
                   HttpResponse refused;
                   refused.status = 401;
                   refused.contentType = "application/json";
                   refused.body =
                       Json{{"error", {{"message", header.GetError().message}, {"status", "UNAUTHENTICATED"}}}}.dump();
                   done(std::move(refused));
                   return;
                 }
                 // Only the copy gets the header. The original stays without one for a retry,
                 // which would otherwise carry the old token beside the new one.
                 HttpRequest sent = request;
                 if (!header.Value().empty()) sent.headers.push_back(header.Value());
                 // Noted before sending, because the account may be gone when the answer arrives.
                 // Without an account the call used the administrative token or none, and renewing
                 // a user's token could not cure its 401.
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

  // ---- the offline cache

  bool CacheEnabled() const { return options_.offlineCache; }
  // An empty `fields` is an entry too: it records that the document is known not to exist, which
  // is different from having no entry at all.
  void CacheDocument(const ResourcePath& path, std::optional<FieldMap> fields) {
    if (!options_.offlineCache) return;
    std::lock_guard lock(cacheMutex_);
    documentsCache_[path.ToString()] = std::move(fields);
  }
  void CacheUpdate(const ResourcePath& path, const FieldUpdates& updates) {
    if (!options_.offlineCache) return;
    std::lock_guard lock(cacheMutex_);
    auto it = documentsCache_.find(path.ToString());
    // A partial update can only be applied to fields that are known. Otherwise the entry is
    // dropped: the update has succeeded, so a recorded "does not exist" is outdated, and the
    // document's full content is unknown.
    if (it != documentsCache_.end() && it->second) {
      ApplyFieldUpdates(*it->second, updates);
    } else {
      documentsCache_.erase(path.ToString());
    }
  }
  // The outer optional tells whether anything is known about the path, the inner one whether the
  // document exists. GetDocument answers with the failure itself when the outer one is empty, and
  // with a snapshot that has no fields when only the inner one is.
  std::optional<std::optional<FieldMap>> CachedDocument(const ResourcePath& path) const {
    std::lock_guard lock(cacheMutex_);
    auto it = documentsCache_.find(path.ToString());
    if (it == documentsCache_.end()) return std::nullopt;
    return it->second;
  }
  // Keeps the latest answer for exactly this query. Document writes do not change this map, so a
  // query answered from it shows the state of its last successful run.
  void CacheQuery(const std::string& key, std::vector<DecodedDocument> documents) {
    if (!options_.offlineCache) return;
    std::lock_guard lock(cacheMutex_);
    queryCache_[key] = std::move(documents);
  }
  std::optional<std::vector<DecodedDocument>> CachedQuery(const std::string& key) const {
    std::lock_guard lock(cacheMutex_);
    auto it = queryCache_.find(key);
    if (it == queryCache_.end()) return std::nullopt;
    return it->second;
  }
  void ClearCache() {
    std::lock_guard lock(cacheMutex_);
    documentsCache_.clear();
    queryCache_.clear();
  }

 private:
  // Sets a timer for the renewal margin before expiry: a lifetime of 3600 seconds gives 3300. A
  // lifetime of 300 seconds or less sets none, and UserToken then renews when a call asks for the
  // token.
  void ScheduleRefresh(std::uint64_t generation, std::int64_t expiresInSeconds) {
    const auto lead = std::chrono::seconds(expiresInSeconds) - kRenewBefore;
    if (lead <= std::chrono::seconds(0)) return;
    http_->After(std::chrono::duration_cast<std::chrono::milliseconds>(lead), [this, generation] {
      {
        // The lock covers the comparison only and has to be gone before UserToken runs, which
        // takes the same mutex. A timer left over from an earlier session ends here.
        std::lock_guard lock(mutex_);
        if (session_.generation != generation) return;
      }
      // Goes through UserToken instead of straight to Refresh, so that it joins a refresh already
      // under way instead of sending a second one.
      UserToken(true, [](Result<std::string> token) {
        if (!token.Ok()) Log::Warning("the ID token could not be renewed: {}", token.GetError().message);
      });
    });
  }

  // Trades the refresh token for a new ID token. It works on copies of the token and the
  // generation taken under the lock, and touches the session again only after checking that the
  // generation is unchanged.
  void Refresh(const std::string& refreshToken, std::uint64_t generation) {
    HttpRequest request = Request("POST", RefreshUrl(), true);
    request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    request.body = "grant_type=refresh_token&refresh_token=" + UrlEncode(refreshToken);
    http_->Send(std::move(request), [this, generation](HttpResponse response) {
      // Only a placeholder, since Result needs a value to start with; each of the three branches
      // below overwrites it.
      Result<SignInTokens> tokens = Error(errc::kUnknown, "");
      // Decides whether the session ends or merely this attempt fails. A 400 turns the token down
      // and signs the account out; a 429, a 503 or a lost connection says nothing about the token,
      // so the session stays and a later call can try again.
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
          // The generation is left alone, because this is still the same session. The refresh
          // token is replaced as well, as the answer may bring a new one.
          session_.idToken = tokens.Value().idToken;
          session_.refreshToken = tokens.Value().refreshToken;
          session_.expiresAt = Now() + std::chrono::seconds(tokens.Value().expiresInSeconds);
        } else if (refused) {
          signOut = true;
        }
      }
      if (tokens.Ok()) {
        // Sets the timer for the next renewal, which keeps an idle session's token fresh without
        // any call asking for it.
        ScheduleRefresh(generation, tokens.Value().expiresInSeconds);
        for (auto& waiter : waiting) waiter(tokens.Value().idToken);
        return;
      }
      Log::Warning("ID token refresh failed ({}): {}", tokens.GetError().code, tokens.GetError().message);
      // The session is cleared before the listeners are told, so they find no account. The waiters
      // were swapped out above and are beyond SignedOut's reach, so they get their error in the
      // loop below and not a second one.
      if (signOut) {
        SignedOut();
        listeners_.Raise();
      }
      const Error failure(static_cast<int>(DocumentError::Unauthenticated),
                          "the session could not be renewed: " + tokens.GetError().message);
      for (auto& waiter : waiting) waiter(failure);
    });
  }

  void FetchAdminToken(const ServiceAccountCredential& credential) {
    // Seconds since the epoch, the unit in which JWT times are written, taken from the same clock
    // that later judges the token's expiry.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
    Result<std::string> assertion = SignAssertion(credential, kCloudPlatformScope, now);
    if (!assertion.Ok()) {
      // Ending through FinishAdminToken matters here too: it resets adminFetching_ and answers the
      // waiting calls. A bare return would leave them and later calls waiting for an exchange that
      // never started.
      FinishAdminToken(BackendError(AuthError::InvalidCredential, assertion.GetError().message));
      return;
    }
    HttpRequest request =
        Request("POST", credential.tokenUri.empty() ? std::string(kDefaultTokenUri) : credential.tokenUri, true);
    request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    // The grant type is written out already percent-encoded. The assertion is appended as it is,
    // because a signed JWT consists of base64url characters and dots, which need no encoding in a
    // form body.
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
          // Stored before FinishAdminToken resets adminFetching_, so that a caller arriving after
          // the reset finds the token and starts no second exchange.
          std::lock_guard lock(mutex_);
          adminToken_ = token.Value().accessToken;
          adminExpiresAt_ = Now() + std::chrono::seconds(token.Value().expiresInSeconds);
        }
        FinishAdminToken("Authorization: Bearer " + token.Value().accessToken);
        return;
      }
      Error failure = IsSuccess(response) ? WrongContent(response, "OAuth token service") : AuthFailure(response);
      // Only an answer that turns the request down blames the credential. A 429, a server error or
      // a network failure keeps its own error, so a passing outage is not reported as a bad key.
      if (response.Answered() && response.status >= 400 && response.status < 500 && response.status != 429) {
        failure = BackendError(AuthError::InvalidCredential,
                               "the service-account credential was refused: " + failure.message);
      }
      FinishAdminToken(failure);
    });
  }

  // The common end of a successful and a failed exchange. Failures are not remembered, so the next
  // call tries again. The waiters run outside the lock, since they go on to send their requests
  // through this object.
  void FinishAdminToken(Result<std::string> header) {
    std::vector<std::function<void(Result<std::string>)>> waiting;
    {
      std::lock_guard lock(mutex_);
      adminFetching_ = false;
      waiting.swap(adminWaiters_);
    }
    for (auto& waiter : waiting) waiter(header);
  }

  // Declared first because the members below it are initialised from it, and C++ initialises
  // members in the order of their declaration.
  FirebaseOptions options_;
  const std::string authBase_;
  const std::string tokenBase_;
  const std::string firestoreBase_;
  const std::string storageBase_;
  const std::string storageApiBase_;
  const std::string documentsRoot_;

  // Guards the session and the administrative token together with their flags and waiter lists.
  // Callbacks must be called after it is released, as they may ask for a token again.
  mutable std::mutex mutex_;
  Session session_;
  bool refreshing_ = false;
  std::vector<std::function<void(Result<std::string>)>> tokenWaiters_;
  std::optional<ServiceAccountCredential> adminCredential_;
  std::string adminToken_;
  SystemClock::time_point adminExpiresAt_;
  bool adminFetching_ = false;
  std::vector<std::function<void(Result<std::string>)>> adminWaiters_;
  AuthListeners listeners_;

  // Separate from mutex_, so that copying cached documents does not hold up calls asking for a
  // token. No method takes both locks at once, so there is no lock order to respect.
  mutable std::mutex cacheMutex_;
  // Keyed by the document's path. A present key with an empty value means that the document is
  // known not to exist.
  std::map<std::string, std::optional<FieldMap>> documentsCache_;
  // Keyed by the request URL, a line break and the JSON body, as RunQuery builds it.
  std::map<std::string, std::vector<DecodedDocument>> queryCache_;

  std::unique_ptr<HttpClient> http_;  // last: its callbacks use everything above
};

namespace {

// ---------------------------------------------------------------------------------------------
// Accounts

class FirebaseAuth final : public AuthService {
 public:
  explicit FirebaseAuth(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  // The session lives in the core and not here, so account state is the same for each service that
  // shares the core.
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
    // Nothing is sent in this case. The error is posted to the client thread, so the task ends
    // there, as it does when an answer arrives, and not before the caller has received it from
    // this method's own thread.
    if (email.empty() || password.empty()) {
      const AuthError code = email.empty() ? AuthError::MissingEmail : AuthError::MissingPassword;
      core->Http().Post([source, code] { source.SetError(BackendError(code, AuthErrorMessage(code))); });
      return source.GetTask();
    }
    // Marked as idempotent because repeating a sign-in merely yields another set of tokens.
    HttpRequest request = core->Request("POST", core->ClientUrl("signInWithPassword"), true);
    request.headers.push_back("Content-Type: application/json");
    request.body = Json{{"email", email}, {"password", password}, {"returnSecureToken", true}}.dump();
    // The callback captures the core and the source but not `this`, so it can still finish when
    // the service object has been dropped. The helpers it uses are static for the same reason.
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

  // Creates an anonymous account through the sign-up call. It is not idempotent, since a second
  // delivery would create a second account. There is no display name to look up, so the session is
  // installed directly from the answer.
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

  // The session is gone when this returns, so CurrentAccount is already null for the caller. The
  // listeners hear of it later on the client thread, and the task ends after them.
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
  // Sorts an answer into three kinds: a JSON success is decoded, a success with other content and
  // a body that cannot be decoded become AuthError::Failure, and the rest is translated by
  // AuthFailure.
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

  // The session is installed only when the look-up has ended, so listeners first see the account
  // with its display name if there is one. A failed look-up does not fail the sign-in: each path
  // leads to the same SetResult.
  static void LookUpDisplayName(Core* core, SignInTokens tokens, TaskCompletionSource<Ref<Account>> source) {
    HttpRequest request = core->Request("POST", core->ClientUrl("lookup"), true);
    request.headers.push_back("Content-Type: application/json");
    request.body = Json{{"idToken", tokens.idToken}}.dump();
    core->Http().Send(std::move(request), [core, tokens = std::move(tokens), source](HttpResponse response) mutable {
      if (IsJsonSuccess(response)) {
        auto users = DecodeUsers(response.body);
        if (users.Ok() && !users.Value().empty()) {
          tokens.displayName = users.Value().front().displayName;
          // The address from the sign-in answer has precedence; the look-up only fills a gap.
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

// Has to be owned by a shared pointer, as CreateAdminAuth arranges, because ListFrom calls
// shared_from_this to live through its chain of pages.
class FirebaseAdmin final : public AdminAuth, public std::enable_shared_from_this<FirebaseAdmin> {
 public:
  explicit FirebaseAdmin(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  Task<UserRecord> CreateUser(NewAccount account) override {
    Json body = {{"email", account.email}, {"password", account.password}};
    // The name is left out of the request when it is empty, so that no empty display name is set.
    if (!account.displayName.empty()) body["displayName"] = account.displayName;
    return Call<UserRecord>(
        "/accounts", body.dump(), false,
        [email = Lower(account.email), name = account.displayName](const std::string& answer) -> Result<UserRecord> {
          // With the last argument false, broken JSON gives a discarded value instead of an
          // exception. That value is not an object, so the check below catches it. Only the id is
          // read from the answer; the e-mail and name in the record come from the request.
          Json json = Json::parse(answer, nullptr, false);
          if (!json.is_object() || !json.contains("localId") || !json["localId"].is_string()) {
            return BackendError(AuthError::Failure, "malformed answer: the new account has no id");
          }
          return UserRecord{json["localId"].get<std::string>(), email, name, false, false};
        });
  }

  Task<UserRecord> GetUser(std::string uid) override {
    // An empty id cannot belong to an account, so the answer is given without a request, with the
    // same code that FirstUser uses when nothing matches.
    if (uid.empty()) {
      return Task<UserRecord>::FromError(
          BackendError(AuthError::UserNotFound, AuthErrorMessage(AuthError::UserNotFound)));
    }
    return Call<UserRecord>("/accounts:lookup", Json{{"localId", Json::array({uid})}}.dump(), true, FirstUser);
  }

  // A malformed address is refused at once as InvalidEmail. Otherwise it would come back as a mere
  // absence of matches and be reported as UserNotFound.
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

  // Not part of the AdminAuth interface; FirebaseBackend::SetUserDisabled reaches it through the
  // concrete type. It sets a state instead of toggling one, so it may be repeated.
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
  // The look-up succeeds with an empty list when no account matches, so absence has to be turned
  // into an error here.
  static Result<UserRecord> FirstUser(const std::string& answer) {
    auto users = DecodeUsers(answer);
    if (!users.Ok()) return BackendError(AuthError::Failure, users.GetError().message);
    if (users.Value().empty()) return BackendError(AuthError::UserNotFound, AuthErrorMessage(AuthError::UserNotFound));
    return users.Value().front();
  }

  // The common path of the administrative calls: obtain the header, send the request, decode the
  // answer. `decode` sees only bodies of successful JSON answers and returns a Result or Status,
  // from which SetFrom ends the task. Without a header the task fails and nothing is sent.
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

  // Fetches one page and calls itself for the next, carrying along what it has so far. With 1200
  // accounts the offsets are 0, 500 and 1000, and the third page with 200 entries ends the chain.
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
    // Keeps this object alive until the page has ended, since the caller may drop its pointer
    // while the listing runs. The page is captured as well, because the callback gets no argument
    // and reads the outcome from it.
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
      // A full page is the only hint that more may follow. With exactly 1000 accounts a third
      // request is made, and its empty page ends the listing.
      if (paged && users.size() == kPage) {
        self->ListFrom(offset + kPage, std::move(sofar), source);
        return;
      }
      std::sort(sofar.begin(), sofar.end(), [](const UserRecord& a, const UserRecord& b) {
        // Puts accounts without an e-mail address, such as anonymous ones, after those that have
        // one: when only b's address is empty, a comes first.
        if (a.email.empty() != b.email.empty()) return b.email.empty();
        if (a.email != b.email) return Lower(a.email) < Lower(b.email);
        return a.uid < b.uid;
      });
      source.SetResult(std::move(sofar));
    });
  }

  std::shared_ptr<Core> core_;
};

// ---------------------------------------------------------------------------------------------
// Documents

Json EncodeJsonValue(const Value& value) { return Json::parse(EncodeValue(value)); }

// Translates a query into Firestore's structured form. The body names only the last segment of the
// collection; the document it lies under is expressed by the URL that RunQuery chooses.
std::string QueryBody(const QueryDescription& query) {
  Json structured = Json::object();
  structured["from"] = Json::array({Json{{"collectionId", query.collection.LastSegment()}}});
  Json filters = Json::array();
  for (const auto& [field, value] : query.equals) {
    const Json path = {{"fieldPath", field.ToString()}};
    const auto number = value.AsDouble();
    // Null and NaN need their own unary operators, because an ordinary EQUAL comparison does not
    // match them in Firestore.
    if (value.IsNull()) {
      filters.push_back({{"unaryFilter", {{"field", path}, {"op", "IS_NULL"}}}});
    } else if (number && std::isnan(*number)) {
      filters.push_back({{"unaryFilter", {{"field", path}, {"op", "IS_NAN"}}}});
    } else {
      filters.push_back({{"fieldFilter", {{"field", path}, {"op", "EQUAL"}, {"value", EncodeJsonValue(value)}}}});
    }
  }
  // No filter leaves "where" out, one filter stands alone, and two or more are joined by a
  // composite AND.
  if (filters.size() == 1) {
    structured["where"] = filters[0];
  } else if (filters.size() > 1) {
    structured["where"] = {{"compositeFilter", {{"op", "AND"}, {"filters", filters}}}};
  }
  if (!query.orderBy.empty()) {
    Json order = Json::array();
    for (const auto& [field, direction] : query.orderBy) {
      order.push_back({{"field", {{"fieldPath", field.ToString()}}},
                       {"direction", direction == Direction::Descending ? "DESCENDING" : "ASCENDING"}});
    }
    structured["orderBy"] = order;
  }
  if (query.limit) structured["limit"] = *query.limit;
  return Json{{"structuredQuery", structured}}.dump();
}

// Wraps each request in Send, which counts the calls in flight; Terminate uses the count to end
// only when they have. Successful answers also feed the core's offline cache, from which reads are
// served when the network gives no answer.
class FirebaseDocuments final : public DocumentStore {
 public:
  explicit FirebaseDocuments(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  Task<DocumentSnapshot> GetDocument(const ResourcePath& path) override {
    if (auto refused = Refuse<DocumentSnapshot>(path.IsDocument())) return *refused;
    Core* core = core_.get();
    HttpRequest request = core->Request("GET", core->DocumentUrl(path), true);
    return Send<DocumentSnapshot>(
        std::move(request), [core, path](const HttpResponse& response) -> Result<DocumentSnapshot> {
          // A missing document is a normal result: it gives a snapshot without fields, and its
          // absence is cached. The body is checked as well, because a 404 from a proxy or a wrong
          // host says nothing about the document.
          if (response.Answered() && response.status == 404 && IsNotFoundBody(response)) {
            core->CacheDocument(path, std::nullopt);
            return DocumentSnapshot(path);
          }
          if (!IsSuccess(response)) {
            // Only a call that got no answer may fall back on the cache. An answered error, such
            // as a 403, is reported as it is, since a cached copy would hide that the service has
            // refused the read.
            if (!response.Answered() && !response.canceled && core->CacheEnabled()) {
              if (auto cached = core->CachedDocument(path)) {
                return *cached ? DocumentSnapshot(path, std::move(**cached)) : DocumentSnapshot(path);
              }
            }
            return DocumentFailure(response);
          }
          if (!IsJsonContentType(response.contentType)) return Unreadable(response);
          Result<DecodedDocument> document = DecodeDocument(response.body, core->DocumentsRoot());
          if (!document.Ok()) return BackendError(DocumentError::DataLoss, document.GetError().message);
          // Guards against an answer that belongs to another document, which would otherwise be
          // cached under the requested path and returned as its content.
          if (!(document.Value().path == path)) {
            return BackendError(DocumentError::DataLoss, "the database answered with another document");
          }
          // Copies the fields into the cache before the next line moves them into the snapshot;
          // the two lines cannot change places.
          core->CacheDocument(path, document.Value().fields);
          return DocumentSnapshot(path, std::move(document.Value().fields));
        });
  }

  Task<void> SetDocument(const ResourcePath& path, FieldMap fields) override {
    if (auto refused = Refuse<void>(path.IsDocument())) return *refused;
    Core* core = core_.get();
    // A PATCH without an update mask or a precondition replaces the whole document and creates it
    // when it is missing. Sending it twice leaves the same document, so it counts as idempotent.
    HttpRequest request = core->Request("PATCH", core->DocumentUrl(path), true);
    request.headers.push_back("Content-Type: application/json");
    request.body = "{\"fields\":" + EncodeFields(fields) + "}";
    return Send<void>(std::move(request),
                      [core, path, fields = std::move(fields)](const HttpResponse& response) -> Status {
                        // The cache changes only after the database has confirmed the write, so a
                        // failed write leaves the cached copy as it was.
                        if (Status s = WriteAnswer(response); !s.Ok()) return s;
                        core->CacheDocument(path, fields);
                        return OkStatus();
                      });
  }

  Task<void> UpdateDocument(const ResourcePath& path, FieldUpdates updates) override {
    if (auto refused = Refuse<void>(path.IsDocument() && ValidUpdates(updates))) return *refused;
    Core* core = core_.get();
    // The precondition makes the database refuse the update when the document does not exist; a
    // plain PATCH would create it.
    std::string url = core->DocumentUrl(path) + "?currentDocument.exists=true";
    // Applying the updates to an empty map turns field paths into the nested maps the body needs,
    // so a value for "a.b" ends up as b inside a. The mask in the URL names each updated path in
    // its flat form.
    FieldMap nested;
    ApplyFieldUpdates(nested, updates);
    for (const auto& [field, value] : updates) url += "&updateMask.fieldPaths=" + UrlEncode(field.ToString());
    HttpRequest request = core->Request("PATCH", url, true);
    request.headers.push_back("Content-Type: application/json");
    request.body = "{\"fields\":" + EncodeFields(nested) + "}";
    return Send<void>(std::move(request),
                      [core, path, updates = std::move(updates)](const HttpResponse& response) -> Status {
                        if (Status s = WriteAnswer(response); !s.Ok()) return s;
                        core->CacheUpdate(path, updates);
                        return OkStatus();
                      });
  }

  Task<void> DeleteDocument(const ResourcePath& path) override {
    if (auto refused = Refuse<void>(path.IsDocument())) return *refused;
    Core* core = core_.get();
    HttpRequest request = core->Request("DELETE", core->DocumentUrl(path), true);
    return Send<void>(std::move(request), [core, path](const HttpResponse& response) -> Status {
      if (Status s = WriteAnswer(response); !s.Ok()) return s;
      // The deletion is recorded as known absence instead of removing the entry, so an offline
      // read reports a missing document and not a network error.
      core->CacheDocument(path, std::nullopt);
      return OkStatus();
    });
  }

  Task<QuerySnapshot> RunQuery(const QueryDescription& query) override {
    if (auto refused = Refuse<QuerySnapshot>(query.collection.IsCollection())) return *refused;
    Core* core = core_.get();
    std::string url = core->DatabaseUrl(":runQuery");
    // A root collection is queried at the database root, a nested one at the document that owns
    // it. For "users/u1/notes" the URL ends in "/users/u1:runQuery" and the body names "notes".
    if (query.collection.Segments().size() > 1) url = core->DocumentUrl(query.collection.Parent()) + ":runQuery";
    HttpRequest request = core->Request("POST", url, true);
    request.headers.push_back("Content-Type: application/json");
    request.body = QueryBody(query);
    // The body alone would not identify the query: collections of the same name under different
    // documents give equal bodies and differ only in the URL.
    std::string key = url + "\n" + request.body;
    return Send<QuerySnapshot>(std::move(request),
                               [core, key = std::move(key),
                                collection = query.collection](const HttpResponse& response) -> Result<QuerySnapshot> {
                                 // Used for both cached and fresh results, so that they reach the
                                 // caller in the same form. It takes the list by value and moves
                                 // the documents out of it.
                                 auto snapshot = [](std::vector<DecodedDocument> documents) {
                                   std::vector<DocumentSnapshot> out;
                                   out.reserve(documents.size());
                                   for (auto& d : documents) out.emplace_back(std::move(d.path), std::move(d.fields));
                                   return QuerySnapshot(std::move(out));
                                 };
                                 if (!IsSuccess(response)) {
                                   if (!response.Answered() && !response.canceled && core->CacheEnabled()) {
                                     if (auto cached = core->CachedQuery(key)) return snapshot(std::move(*cached));
                                   }
                                   return DocumentFailure(response);
                                 }
                                 if (!IsJsonContentType(response.contentType)) return Unreadable(response);
                                 auto documents = DecodeQueryResults(response.body, core->DocumentsRoot());
                                 if (!documents.Ok())
                                   return BackendError(DocumentError::DataLoss, documents.GetError().message);
                                 // One document from elsewhere rejects the whole answer, and this
                                 // happens before the result is cached.
                                 for (const auto& d : documents.Value()) {
                                   if (!(d.path.Parent() == collection)) {
                                     return BackendError(DocumentError::DataLoss,
                                                         "the query answered with a document of another collection");
                                   }
                                 }
                                 if (core->CacheEnabled()) core->CacheQuery(key, documents.Value());
                                 return snapshot(std::move(documents).Value());
                               });
  }

  // A collection-group query over the whole database: every collection of that id at any depth,
  // in the order of document names, from after the cursor's document, with the page's limit.
  Task<QuerySnapshot> ReadCollectionGroup(const std::string& collectionId, const ResourcePath& after,
                                          std::size_t limit) override {
    if (auto refused = Refuse<QuerySnapshot>(!collectionId.empty() && collectionId.find('/') == std::string::npos &&
                                             limit > 0 && (after.Segments().empty() || after.IsDocument()))) {
      return *refused;
    }
    Core* core = core_.get();
    Json structured = Json::object();
    structured["from"] = Json::array({Json{{"collectionId", collectionId}, {"allDescendants", true}}});
    structured["orderBy"] = Json::array({Json{{"field", {{"fieldPath", "__name__"}}}, {"direction", "ASCENDING"}}});
    // The cursor is the full resource name of the last document already read. With "before" set to
    // false the page starts after it, so that document does not appear again.
    if (!after.Segments().empty()) {
      structured["startAt"] = {{"values", Json::array({Json{{"referenceValue", core->DocumentName(after)}}})},
                               {"before", false}};
    }
    structured["limit"] = limit;
    HttpRequest request = core->Request("POST", core->DatabaseUrl(":runQuery"), true);
    request.headers.push_back("Content-Type: application/json");
    request.body = Json{{"structuredQuery", structured}}.dump();
    return Send<QuerySnapshot>(
        std::move(request), [core, collectionId](const HttpResponse& response) -> Result<QuerySnapshot> {
          // Unlike RunQuery, this read neither fills the cache nor falls back on it, so without a
          // network the failure goes to the caller.
          if (!IsSuccess(response)) return DocumentFailure(response);
          if (!IsJsonContentType(response.contentType)) return Unreadable(response);
          auto documents = DecodeQueryResults(response.body, core->DocumentsRoot());
          if (!documents.Ok()) return BackendError(DocumentError::DataLoss, documents.GetError().message);
          std::vector<DocumentSnapshot> out;
          out.reserve(documents.Value().size());
          for (auto& d : documents.Value()) {
            // The parent varies here, as documents come from any depth; only the collection's own
            // id is compared. "a/1/posts/2" has the parent "a/1/posts", which passes for "posts".
            if (d.path.Parent().LastSegment() != collectionId) {
              return BackendError(DocumentError::DataLoss, "the query answered with a document of another collection");
            }
            out.emplace_back(std::move(d.path), std::move(d.fields));
          }
          return QuerySnapshot(std::move(out));
        });
  }

  Task<void> CommitBatch(std::vector<Write> writes) override {
    // Each write is checked before anything is sent, so one bad path refuses the whole batch.
    // ValidUpdates holds for an empty list, which lets writes without field updates through.
    bool valid = true;
    for (const auto& write : writes) valid = valid && write.path.IsDocument() && ValidUpdates(write.updates);
    if (auto refused = Refuse<void>(valid)) return *refused;
    Core* core = core_.get();
    Json list = Json::array();
    for (const auto& write : writes) {
      const std::string name = core->DocumentName(write.path);
      if (write.kind == Write::Kind::Delete) {
        list.push_back({{"delete", name}});
      } else if (write.kind == Write::Kind::Set) {
        list.push_back({{"update", {{"name", name}, {"fields", Json::parse(EncodeFields(write.fields))}}}});
      } else if (write.kind == Write::Kind::Create) {
        // Create-only: the service refuses the whole commit when the document exists.
        list.push_back({{"update", {{"name", name}, {"fields", Json::parse(EncodeFields(write.fields))}}},
                        {"currentDocument", {{"exists", false}}}});
      } else {
        // The same form as in UpdateDocument: nested values, a mask of flat field paths, and the
        // precondition that the document exists.
        FieldMap nested;
        ApplyFieldUpdates(nested, write.updates);
        Json mask = Json::array();
        for (const auto& [field, value] : write.updates) mask.push_back(field.ToString());
        list.push_back({{"update", {{"name", name}, {"fields", Json::parse(EncodeFields(nested))}}},
                        {"updateMask", {{"fieldPaths", mask}}},
                        {"currentDocument", {{"exists", true}}}});
      }
    }
    // One commit whatever the count: the service takes any number of writes in one atomic
    // commit, and splitting would give up the all-or-nothing promise.
    HttpRequest request = core->Request("POST", core->DatabaseUrl(":commit"), false);
    request.headers.push_back("Content-Type: application/json");
    request.body = Json{{"writes", list}}.dump();
    // The count and the search for creates have to come before the lambda below, which moves
    // `writes` away.
    const std::size_t count = writes.size();
    const bool creates =
        std::any_of(writes.begin(), writes.end(), [](const Write& w) { return w.kind == Write::Kind::Create; });
    return Send<void>(std::move(request),
                      [core, count, creates, writes = std::move(writes)](const HttpResponse& response) -> Status {
                        if (!IsSuccess(response)) {
                          Error failure = DocumentFailure(response);
                          // Some emulators answer a broken "must not exist" with FAILED_PRECONDITION;
                          // the only precondition of that kind a batch carries is a create's.
                          if (creates && failure.code == static_cast<int>(DocumentError::FailedPrecondition)) {
                            failure.code = static_cast<int>(DocumentError::AlreadyExists);
                          }
                          return failure;
                        }
                        if (!IsJsonContentType(response.contentType)) return Unreadable(response);
                        if (Status s = DecodeCommit(response.body, count); !s.Ok()) {
                          return BackendError(DocumentError::DataLoss, s.GetError().message);
                        }
                        // Applied in the order of the batch, so when two writes concern the same
                        // document the cache ends up with the later one. Nothing is cached unless
                        // the whole commit went through.
                        for (const auto& write : writes) {
                          if (write.kind == Write::Kind::Set || write.kind == Write::Kind::Create) {
                            core->CacheDocument(write.path, write.fields);
                          }
                          if (write.kind == Write::Kind::Delete) core->CacheDocument(write.path, std::nullopt);
                          if (write.kind == Write::Kind::Update) core->CacheUpdate(write.path, write.updates);
                        }
                        return OkStatus();
                      });
  }

  Task<void> ClearPersistence() override {
    // Only the cached copies go; the session and its tokens are not affected. After Terminate the
    // call is refused like the others.
    if (terminated_) return Terminated<void>();
    core_->ClearCache();
    TaskCompletionSource<void> source;
    core_->Http().Post([source] { source.SetResult(); });
    return source.GetTask();
  }

  Task<void> Terminate() override {
    TaskCompletionSource<void> source;
    {
      // The flag and the count are handled under the mutex that Finished also takes. The last call
      // is therefore either still counted, and will end this waiter, or already done, in which
      // case the task ends through the post below.
      std::lock_guard lock(mutex_);
      terminated_ = true;
      if (inFlight_ > 0) {
        terminateWaiters_.push_back(source);
        return source.GetTask();
      }
    }
    core_->Http().Post([source] { source.SetResult(); });
    return source.GetTask();
  }

 private:
  template <class T>
  static Task<T> Terminated() {
    return Task<T>::FromError(
        BackendError(DocumentError::FailedPrecondition, "The client has already been terminated."));
  }

  // The common entry check: it returns a finished, failed task to hand back at once, or nothing
  // when the call may go on. Termination is looked at first, so it is what the caller hears about
  // even when the path is bad too.
  template <class T>
  std::optional<Task<T>> Refuse(bool valid) {
    if (terminated_) return Terminated<T>();
    if (!valid) return Task<T>::FromError(BackendError(DocumentError::InvalidArgument, "invalid path or field path"));
    return std::nullopt;
  }

  static bool ValidUpdates(const FieldUpdates& updates) {
    return std::all_of(updates.begin(), updates.end(), [](const auto& u) { return u.first.IsValid(); });
  }

  // The database's NOT_FOUND, not a 404 of something else on the way (a proxy, a wrong host).
  static bool IsNotFoundBody(const HttpResponse& response) {
    // DocumentFailure alone is not enough for the decision; the content type must be JSON as well,
    // which an HTML error page fails.
    const Error failure = DocumentFailure(response);
    return failure.code == static_cast<int>(DocumentError::NotFound) && IsJsonContentType(response.contentType);
  }

  static Error Unreadable(const HttpResponse& response) {
    return BackendError(DocumentError::DataLoss, WrongContent(response, "document database").message);
  }

  // Checks the form of a write's answer without using its content. A success that carries
  // something other than a JSON object is reported as DataLoss, because it does not confirm the
  // write.
  static Status WriteAnswer(const HttpResponse& response) {
    if (!IsSuccess(response)) return DocumentFailure(response);
    if (!IsJsonContentType(response.contentType)) return Unreadable(response);
    Json json = Json::parse(response.body, nullptr, false);
    if (!json.is_object())
      return BackendError(DocumentError::DataLoss, "malformed answer: the write result is not an object");
    return OkStatus();
  }

  template <class T, class Decode>
  Task<T> Send(HttpRequest request, Decode decode) {
    // Counts the call before it is sent, because the answer may arrive on another thread before
    // SendData returns. Each increment here is matched by one Finished call in the callback.
    TaskCompletionSource<T> source;
    {
      std::lock_guard lock(mutex_);
      ++inFlight_;
    }
    // The store stays alive until its calls have ended.
    auto self = std::static_pointer_cast<FirebaseDocuments>(shared_from_this());
    core_->SendData(std::move(request), core_->FirestoreEmulated(), "Bearer",
                    [self, source, decode = std::move(decode)](HttpResponse response) {
                      // Cancellation is handled here for all document calls, so the decoders never
                      // see a cancelled response.
                      if (response.canceled) {
                        source.SetCanceled();
                      } else {
                        source.SetFrom(decode(response));
                      }
                      // Comes after the call's own task has been ended, so a Terminate that waits
                      // for it does not end first.
                      self->Finished();
                    });
    return source.GetTask();
  }

  // The waiters are taken only when the last call ends: with two in flight the first goes from 2
  // to 1 and leaves them alone. They are completed outside the lock, because a continuation may
  // call this store again.
  void Finished() {
    std::vector<TaskCompletionSource<void>> waiting;
    {
      std::lock_guard lock(mutex_);
      if (--inFlight_ == 0) waiting.swap(terminateWaiters_);
    }
    for (auto& waiter : waiting) waiter.SetResult();
  }

  std::shared_ptr<Core> core_;
  // Atomic because Refuse and ClearPersistence read it without taking mutex_. It is never set
  // back, so a terminated store stays that way.
  std::atomic<bool> terminated_{false};
  std::mutex mutex_;
  std::size_t inFlight_ = 0;
  std::vector<TaskCompletionSource<void>> terminateWaiters_;
};

// ---------------------------------------------------------------------------------------------
// Storage

class FirebaseStorage final : public FileStorage {
 public:
  explicit FirebaseStorage(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  std::string Bucket() const override { return core_->Options().storageBucket; }

  Task<std::uint64_t> Download(const std::string& objectPath, const std::filesystem::path& localFile,
                               DownloadProgress progress) override {
    return DownloadWithProgress(objectPath, localFile, std::move(progress), {});
  }

  Task<std::uint64_t> DownloadWithProgress(const std::string& objectPath, const std::filesystem::path& localFile,
                                           DownloadProgress progress, CancelFlag cancel) {
    TaskCompletionSource<std::uint64_t> source;
    std::error_code ec;
    const std::filesystem::path folder = localFile.has_parent_path() ? localFile.parent_path() : ".";
    // Catches a path that ends in a slash and a folder that does not exist before any request is
    // made. The error_code overload keeps a failing file system query from throwing.
    if (localFile.filename().empty() || !std::filesystem::is_directory(folder, ec)) {
      source.SetError(
          BackendError(StorageError::Unknown, "cannot write \"" + localFile.string() + "\": no such folder"));
      return source.GetTask();
    }
    // Written in the folder above the target's and renamed into place, so a failed or cancelled
    // transfer never leaves a partial file where the caller looks, and the target's folder (whose
    // every file may be read as a model) never holds one.
    const std::filesystem::path staging = std::filesystem::absolute(folder, ec).parent_path();
    auto partial = std::make_shared<std::filesystem::path>(
        staging / ("." + localFile.filename().string() + ".part-" + RandomSuffix()));
    auto file = std::make_shared<std::FILE*>(std::fopen(partial->c_str(), "wb"));
    if (*file == nullptr) {
      source.SetError(BackendError(StorageError::Unknown, "cannot write \"" + partial->string() + "\""));
      return source.GetTask();
    }
    Core* core = core_.get();
    HttpRequest request = core->Request("GET", core->DownloadUrl(objectPath), true);
    request.cancel = std::move(cancel);
    request.progress = std::move(progress);
    // Writes the body to disk piece by piece instead of holding it in memory. A short write, as on
    // a full disk, is reported to the client as false.
    request.sink = [file](std::string_view bytes) {
      return std::fwrite(bytes.data(), 1, bytes.size(), *file) == bytes.size();
    };
    core->SendData(
        std::move(request), core->StorageEmulated(), "Firebase",
        [source, file, partial, localFile, objectPath](HttpResponse response) {
          // Closing flushes the buffered rest, so a full disk may show only here; the result is
          // kept for the check before the rename. The file is closed before each outcome,
          // including those that remove it.
          const bool closed = std::fclose(*file) == 0;
          std::error_code error;
          if (response.canceled) {
            std::filesystem::remove(*partial, error);
            source.SetCanceled();
            return;
          }
          if (!IsSuccess(response)) {
            std::filesystem::remove(*partial, error);
            source.SetError(StorageFailure(response, objectPath));
            return;
          }
          // The target appears only after a complete transfer and a clean close. If either the
          // close or the rename failed, the temporary file is removed and the previous target is
          // left as it was.
          if (closed) std::filesystem::rename(*partial, localFile, error);
          if (!closed || error) {
            std::filesystem::remove(*partial, error);
            source.SetError(BackendError(StorageError::Unknown, "cannot write \"" + localFile.string() + "\""));
            return;
          }
          source.SetResult(static_cast<std::uint64_t>(std::filesystem::file_size(localFile, error)));
        });
    return source.GetTask();
  }

  // Sends the object in a single request. Uploading the same bytes to the same name again leaves
  // the same content, hence the idempotent mark.
  Task<void> Upload(const std::string& objectPath, std::string bytes) override {
    TaskCompletionSource<void> source;
    Core* core = core_.get();
    HttpRequest request = core->Request("POST", core->UploadUrl(objectPath), true);
    request.headers.push_back("Content-Type: application/octet-stream");
    request.body = std::move(bytes);
    core->SendData(std::move(request), core->StorageEmulated(), "Firebase",
                   [source, objectPath](HttpResponse response) {
                     if (response.canceled) {
                       source.SetCanceled();
                     } else if (!IsSuccess(response)) {
                       source.SetError(StorageFailure(response, objectPath));
                     } else {
                       source.SetResult();
                     }
                   });
    return source.GetTask();
  }

  Task<std::vector<std::string>> List(const std::string& prefix) override {
    TaskCompletionSource<std::vector<std::string>> source;
    ListPage(prefix, {}, {}, source);
    return source.GetTask();
  }

 private:
  // Fetches one page and calls itself with the next token until an answer comes without one. The
  // names gathered so far travel along, so an error or a cancellation on a later page discards
  // them all.
  void ListPage(std::string prefix, std::string pageToken, std::vector<std::string> sofar,
                TaskCompletionSource<std::vector<std::string>> source) {
    Core* core = core_.get();
    HttpRequest request = core->Request("GET", core->ListUrl(prefix, pageToken), true);
    auto self = std::static_pointer_cast<FirebaseStorage>(shared_from_this());
    core->SendData(
        std::move(request), core->StorageEmulated(), "Firebase",
        [self, prefix, sofar = std::move(sofar), source](HttpResponse response) mutable {
          if (response.canceled) {
            source.SetCanceled();
            return;
          }
          if (!IsSuccess(response)) {
            source.SetError(StorageFailure(response, prefix));
            return;
          }
          if (!IsJsonContentType(response.contentType)) {
            source.SetError(BackendError(StorageError::Unknown, WrongContent(response, "file storage").message));
            return;
          }
          auto page = DecodeStorageList(response.body);
          if (!page.Ok()) {
            source.SetError(BackendError(StorageError::Unknown, page.GetError().message));
            return;
          }
          // The listing matches by text prefix; keep the object itself and what lies
          // under it as a folder.
          for (auto& name : page.Value().names) {
            // The prefix "models" keeps "models" and "models/a.bin" but drops "models2/a.bin",
            // which the service's text match also returns. rfind with position 0 tests whether the
            // name starts with the text.
            if (prefix.empty() || name == prefix || name.rfind(prefix + "/", 0) == 0) {
              sofar.push_back(std::move(name));
            }
          }
          if (!page.Value().nextPageToken.empty()) {
            self->ListPage(prefix, page.Value().nextPageToken, std::move(sofar), source);
            return;
          }
          // std::unique removes only neighbouring duplicates, so the sort has to come first. It
          // also gives the caller a stable order whatever the pages looked like.
          std::sort(sofar.begin(), sofar.end());
          sofar.erase(std::unique(sofar.begin(), sofar.end()), sofar.end());
          source.SetResult(std::move(sofar));
        });
  }

  std::shared_ptr<Core> core_;
};

// ---------------------------------------------------------------------------------------------
// Analytics and the app

class FirebaseAnalytics final : public Analytics {
 public:
  // Reads the kept switch at start-up. Only a first line of exactly "true" turns it on; a missing
  // file, an empty data folder or other text leaves it off.
  explicit FirebaseAnalytics(std::shared_ptr<Core> core) : core_(std::move(core)), state_(std::make_shared<State>()) {
    const auto& folder = core_->Options().dataFolder;
    if (!folder.empty()) state_->file = folder / "firebase-analytics";
    std::ifstream in(state_->file);
    std::string text;
    if (in && std::getline(in, text)) state_->enabled = text == "true";
  }

  Task<void> SetAnalyticsCollectionEnabled(bool enabled) override {
    TaskCompletionSource<void> source;
    // The callback holds the shared state and not `this`, so the switch can still be written after
    // the service object is gone.
    core_->Http().Post([state = state_, source, enabled] {
      state->enabled = enabled;
      // Without a data folder there is no file, and the switch lasts only as long as this object's
      // state.
      if (!state->file.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(state->file.parent_path(), ec);
        std::ofstream out(state->file, std::ios::trunc);
        out << (enabled ? "true" : "false") << "\n";
        if (!out) {
          source.SetError(BackendError(DocumentError::Internal, "cannot keep the statistics switch"));
          return;
        }
      }
      source.SetResult();
    });
    return source.GetTask();
  }

  Task<bool> IsAnalyticsCollectionEnabled() override {
    TaskCompletionSource<bool> source;
    core_->Http().Post([state = state_, source] { source.SetResult(state->enabled.load()); });
    return source.GetTask();
  }

 private:
  struct State {
    std::filesystem::path file;
    // Atomic, and shared with the callbacks, which use it on the client thread.
    std::atomic<bool> enabled{false};
  };
  std::shared_ptr<Core> core_;
  std::shared_ptr<State> state_;
};

class FirebaseApp final : public BackendApp {
 public:
  explicit FirebaseApp(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  Task<DependencyStatus> CheckAndFixDependencies() override {
    TaskCompletionSource<DependencyStatus> source;
    const auto& o = core_->Options();
    // Nothing is contacted: only the configuration is judged. A project id is needed in any case,
    // an API key only when the account service is not emulated.
    const bool complete = !o.projectId.empty() && (!o.apiKey.empty() || core_->AuthEmulated());
    core_->Http().Post([source, complete] {
      source.SetResult(complete ? DependencyStatus::Available : DependencyStatus::UnavailableInvalid);
    });
    return source.GetTask();
  }

  std::shared_ptr<AdminAuth> DefaultAdminAuth() const override {
    // Null until CreateAdminAuth has succeeded. The lock is needed because that call may come from
    // another thread.
    std::lock_guard lock(mutex_);
    return admin_;
  }

  // Ends when the HTTP client reports itself idle, which lets a caller wait for work it holds no
  // task for.
  Task<void> Settle() override {
    TaskCompletionSource<void> source;
    core_->Http().WhenIdle([source] { source.SetResult(); });
    return source.GetTask();
  }

  Result<std::shared_ptr<AdminAuth>> CreateAdminAuth(const ServiceAccountCredential& credential) override {
    std::lock_guard lock(mutex_);
    // At most one administrative interface is made per app. A failed attempt leaves admin_ empty,
    // so the caller may try again with another credential.
    if (admin_) return Error(errc::kInvalidArgument, "the administrative interface exists already");
    // The emulator takes its owner token whatever the credential; the hosted service needs a
    // key of this project that OpenSSL can sign with.
    if (!core_->AuthEmulated()) {
      if (credential.projectId != core_->Options().projectId) {
        return Error(errc::kInvalidArgument, "the service-account credential belongs to another project");
      }
      if (Status s = CheckPrivateKey(credential); !s.Ok()) return s.GetError();
    }
    // The credential goes to the core only after the checks. From then on document and storage
    // calls made without a signed-in account also use its token, through DataHeader.
    core_->SetAdminCredential(credential);
    admin_ = std::make_shared<FirebaseAdmin>(core_);
    return std::shared_ptr<AdminAuth>(admin_);
  }

  // Returns the concrete type, which SetUserDisabled needs for a call outside the AdminAuth
  // interface.
  std::shared_ptr<FirebaseAdmin> Admin() const {
    std::lock_guard lock(mutex_);
    return admin_;
  }

 private:
  std::shared_ptr<Core> core_;
  mutable std::mutex mutex_;
  std::shared_ptr<FirebaseAdmin> admin_;
};

}  // namespace

}  // namespace firebase

// Copies the user's settings and turns plain millisecond counts into durations. Options not set
// here, such as the service URLs, the clock and the response size limit, keep their defaults.
FirebaseOptions FirebaseOptions::FromSettings(const Settings::Firebase& settings,
                                              const std::filesystem::path& dataFolder) {
  FirebaseOptions options;
  options.projectId = settings.projectId;
  options.apiKey = settings.apiKey;
  options.storageBucket = settings.storageBucket;
  options.authEmulatorHost = settings.authEmulatorHost;
  options.firestoreEmulatorHost = settings.firestoreEmulatorHost;
  options.storageEmulatorHost = settings.storageEmulatorHost;
  options.timeout = std::chrono::milliseconds(settings.timeoutMilliseconds);
  options.retry.maxAttempts = settings.maxAttempts;
  options.retry.backoff = std::chrono::milliseconds(settings.backoffMilliseconds);
  options.offlineCache = settings.offlineCache;
  options.dataFolder = dataFolder;
  return options;
}

std::shared_ptr<FirebaseBackend> FirebaseBackend::Create(FirebaseOptions options) {
  // The core's HTTP thread must never end up destroying the core (it would join itself): when
  // the last service goes inside a continuation on that thread, another thread does it.
  std::shared_ptr<firebase::Core> core(new firebase::Core(std::move(options)), [](firebase::Core* c) {
    if (c->OnClientThread()) {
      // The new thread may block in the destructor until the callback that led here has returned
      // and the client thread can end. Waiting for it here would therefore never finish, so it is
      // detached.
      std::thread([c] { delete c; }).detach();
    } else {
      delete c;
    }
  });
  return std::shared_ptr<FirebaseBackend>(new FirebaseBackend(std::move(core)));
}

// The app comes without an administrative interface. The concrete types chosen here are what the
// casts in Download and SetUserDisabled rely on.
FirebaseBackend::FirebaseBackend(std::shared_ptr<firebase::Core> core) : core_(std::move(core)) {
  services_.app = std::make_shared<firebase::FirebaseApp>(core_);
  services_.auth = std::make_shared<firebase::FirebaseAuth>(core_);
  services_.documents = std::make_shared<firebase::FirebaseDocuments>(core_);
  services_.storage = std::make_shared<firebase::FirebaseStorage>(core_);
  services_.analytics = std::make_shared<firebase::FirebaseAnalytics>(core_);
}

FirebaseBackend::~FirebaseBackend() = default;

// Offers what the FileStorage interface lacks: a download that can be cancelled. The path is
// checked through a StorageReference first, and its FullPath is used from then on; an empty one,
// the root of the bucket, names no object and is refused.
Task<std::uint64_t> FirebaseBackend::Download(const std::string& objectPath, const std::filesystem::path& localFile,
                                              DownloadProgress progress, firebase::CancelFlag cancel) {
  auto storage = std::static_pointer_cast<firebase::FirebaseStorage>(services_.storage);
  StorageReference reference(services_.storage, objectPath);
  if (!reference.IsValid() || reference.FullPath().empty()) {
    return Task<std::uint64_t>::FromError(
        BackendError(StorageError::Unknown, "invalid storage path \"" + objectPath + "\""));
  }
  return storage->DownloadWithProgress(reference.FullPath(), localFile, std::move(progress), std::move(cancel));
}

// Works only after CreateAdminAuth has succeeded on this backend's app; before that the task fails
// at once and no request is sent.
Task<void> FirebaseBackend::SetUserDisabled(const std::string& uid, bool disabled) {
  auto app = std::static_pointer_cast<firebase::FirebaseApp>(services_.app);
  auto admin = app->Admin();
  if (!admin) return Task<void>::FromError(BackendError(AuthError::InvalidCredential, "no administrative interface"));
  return admin->SetDisabled(uid, disabled);
}

// The FirebaseBackend object itself is gone when this returns. The services live on, as each holds
// the core by its own shared pointer, and the core ends with the last of them.
Backend MakeFirebaseBackend(const Settings& settings, const std::filesystem::path& dataFolder) {
  return FirebaseBackend::Create(FirebaseOptions::FromSettings(settings.backend.firebase, dataFolder))->Services();
}

}  // namespace quarvel
