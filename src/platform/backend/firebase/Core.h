// What every service of the hosted backend shares: the options and the services' addresses, the
// HTTP client, the signed-in session and its tokens, the administrative token, the offline cache.
// Callbacks of the HTTP client refer to it by plain pointer: the client is its last member, so
// every callback has run before the rest goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/Admin.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Documents.h"
#include "platform/backend/Storage.h"
#include "platform/backend/firebase/FirebaseBackend.h"
#include "platform/backend/firebase/Http.h"
#include "platform/backend/firebase/Wire.h"
#include "platform/core/Error.h"
#include "platform/core/Task.h"

namespace quarvel::firebase {

using SystemClock = std::chrono::system_clock;

class Core {
 public:
  explicit Core(FirebaseOptions options);
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  const FirebaseOptions& Options() const { return options_; }
  HttpClient& Http() { return *http_; }
  bool OnClientThread() const { return http_->OnClientThread(); }
  const std::string& DocumentsRoot() const { return documentsRoot_; }
  bool AuthEmulated() const { return !options_.authEmulatorHost.empty(); }
  bool StorageEmulated() const { return !options_.storageEmulatorHost.empty(); }
  bool FirestoreEmulated() const { return !options_.firestoreEmulatorHost.empty(); }
  SystemClock::time_point Now() const { return options_.clock(); }

  std::string ApiKey() const { return options_.apiKey.empty() ? std::string("emulator") : options_.apiKey; }
  std::string ClientUrl(const std::string& verb) const {
    return authBase_ + "/v1/accounts:" + verb + "?key=" + UrlEncode(ApiKey());
  }
  std::string RefreshUrl() const { return tokenBase_ + "/v1/token?key=" + UrlEncode(ApiKey()); }
  std::string AdminUrl(const std::string& path) const {
    return authBase_ + "/v1/projects/" + UrlEncode(options_.projectId) + path;
  }
  std::string DocumentUrl(const ResourcePath& path) const {
    std::string url = firestoreBase_ + "/v1/" + documentsRoot_;
    for (const auto& segment : path.Segments()) url += "/" + UrlEncode(segment);
    return url;
  }
  std::string DocumentName(const ResourcePath& path) const { return documentsRoot_ + "/" + path.ToString(); }
  std::string DatabaseUrl(const std::string& verb) const { return firestoreBase_ + "/v1/" + documentsRoot_ + verb; }
  std::string DownloadUrl(const std::string& objectPath) const {
    return storageBase_ + "/v0/b/" + UrlEncode(options_.storageBucket) + "/o/" + UrlEncode(objectPath) + "?alt=media";
  }
  std::string UploadUrl(const std::string& objectPath) const {
    return storageApiBase_ + "/upload/storage/v1/b/" + UrlEncode(options_.storageBucket) +
           "/o?uploadType=media&name=" + UrlEncode(objectPath);
  }
  std::string ListUrl(const std::string& prefix, const std::string& pageToken) const;

  HttpRequest Request(std::string method, std::string url, bool idempotent) const;

  // ---- the signed-in session

  struct Session {
    Ref<Account> account;
    std::string idToken;
    std::string refreshToken;
    SystemClock::time_point expiresAt;
    std::uint64_t generation = 0;
  };

  Ref<Account> CurrentAccount() const {
    std::lock_guard lock(mutex_);
    return session_.account;
  }

  AuthListeners& Listeners() { return listeners_; }

  // Client thread. Installs a new session and raises the changed event.
  Ref<Account> SignedIn(const SignInTokens& tokens, bool anonymous);

  // Forgets the session at once; the event follows on the client thread.
  void SignedOut();

  // Calls `then` (on any thread) with the signed-in account's ID token, refreshed first when it
  // runs out soon or `force`; an empty token when nobody is signed in.
  void UserToken(bool force, std::function<void(Result<std::string>)> then);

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
  void AdminHeader(bool emulated, std::function<void(Result<std::string>)> then);

  // The Authorization header a document or storage call carries: the signed-in account's ID
  // token, else the administrative token, else none.
  void DataHeader(bool emulated, const char* scheme, bool forceRefresh, std::function<void(Result<std::string>)> then);

  // Sends a document or storage call with the data header; a 401 while signed in refreshes the
  // token once and sends the call again.
  void SendData(HttpRequest request, bool emulated, const char* scheme, std::function<void(HttpResponse)> done,
                bool retried = false);

  // ---- the offline cache

  bool CacheEnabled() const { return options_.offlineCache; }
  void CacheDocument(const ResourcePath& path, std::optional<FieldMap> fields) {
    if (!options_.offlineCache) return;
    std::lock_guard lock(cacheMutex_);
    documentsCache_[path.ToString()] = std::move(fields);
  }
  void CacheUpdate(const ResourcePath& path, const FieldUpdates& updates);
  std::optional<std::optional<FieldMap>> CachedDocument(const ResourcePath& path) const;
  void CacheQuery(const std::string& key, std::vector<DecodedDocument> documents) {
    if (!options_.offlineCache) return;
    std::lock_guard lock(cacheMutex_);
    queryCache_[key] = std::move(documents);
  }
  std::optional<std::vector<DecodedDocument>> CachedQuery(const std::string& key) const;
  void ClearCache() {
    std::lock_guard lock(cacheMutex_);
    documentsCache_.clear();
    queryCache_.clear();
  }

 private:
  void ScheduleRefresh(std::uint64_t generation, std::int64_t expiresInSeconds);

  void Refresh(const std::string& refreshToken, std::uint64_t generation);

  void FetchAdminToken(const ServiceAccountCredential& credential);

  void FinishAdminToken(Result<std::string> header);

  FirebaseOptions options_;
  const std::string authBase_;
  const std::string tokenBase_;
  const std::string firestoreBase_;
  const std::string storageBase_;
  const std::string storageApiBase_;
  const std::string documentsRoot_;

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

  mutable std::mutex cacheMutex_;
  std::map<std::string, std::optional<FieldMap>> documentsCache_;
  std::map<std::string, std::vector<DecodedDocument>> queryCache_;

  std::unique_ptr<HttpClient> http_;  // last: its callbacks use everything above
};

// A 2xx answer.
[[nodiscard]] bool IsSuccess(const HttpResponse& response);
// A 2xx answer that should carry JSON and does. One that does not is a failure of its own (a
// captive portal, a proxy's page), not something to decode.
[[nodiscard]] bool IsJsonSuccess(const HttpResponse& response);
[[nodiscard]] Error WrongContent(const HttpResponse& response, const char* service);
// Eight letters and digits from the system's random source.
[[nodiscard]] std::string RandomSuffix();

// The services over one core (each in a file of its own).
[[nodiscard]] std::shared_ptr<AuthService> MakeAuth(std::shared_ptr<Core> core);
[[nodiscard]] std::shared_ptr<AdminAuth> MakeAdmin(std::shared_ptr<Core> core);
[[nodiscard]] std::shared_ptr<DocumentStore> MakeDocuments(std::shared_ptr<Core> core);
[[nodiscard]] std::shared_ptr<FileStorage> MakeStorage(std::shared_ptr<Core> core);
// What the hosted services offer beyond the interfaces, on services made above.
[[nodiscard]] Task<void> SetUserDisabled(AdminAuth& admin, const std::string& uid, bool disabled);
[[nodiscard]] Task<std::uint64_t> DownloadWithProgress(FileStorage& storage, const std::string& objectPath,
                                                       const std::filesystem::path& localFile,
                                                       DownloadProgress progress, CancelFlag cancel);

}  // namespace quarvel::firebase
