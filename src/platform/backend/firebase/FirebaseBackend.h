// The hosted backend: every service of the backend layer over the hosted services' REST APIs
// (the authentication service, client and admin; the document database; the file storage),
// or over their emulators when the settings name emulator hosts. All calls share one HTTP
// client (one libcurl multi handle on its own thread); tasks end on that thread, so a
// ContinueWith (or a changed-event listener) must not wait for another task of the same
// backend. The signed-in account's ID token is refreshed before it runs out and again when a
// service answers 401; a refresh token the service refuses signs the account out. No token,
// key or password is ever logged.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/backend/App.h"
#include "platform/backend/Storage.h"
#include "platform/backend/firebase/Http.h"
#include "platform/core/Settings.h"
#include "platform/core/Task.h"

namespace quarvel {

struct FirebaseOptions {
  std::string projectId;
  std::string apiKey;  // the project's Web API key; any text for the emulators
  std::string storageBucket;
  // "host:port" of each emulator; empty: the hosted service.
  std::string authEmulatorHost;
  std::string firestoreEmulatorHost;
  std::string storageEmulatorHost;
  std::chrono::milliseconds timeout{30000};
  firebase::RetryPolicy retry;
  bool offlineCache = false;
  // A larger answer is refused (a document is at most 1 MiB; queries and listings are larger).
  std::size_t maxResponseBytes = std::size_t{64} << 20;
  // Where the statistics switch is kept; empty: kept for this run only.
  std::filesystem::path dataFolder;
  // The hosted services' addresses (tests point them at loopback servers).
  std::string authUrl = "https://identitytoolkit.googleapis.com";
  std::string secureTokenUrl = "https://securetoken.googleapis.com";
  std::string firestoreUrl = "https://firestore.googleapis.com";
  std::string storageUrl = "https://firebasestorage.googleapis.com";
  std::string storageApiUrl = "https://storage.googleapis.com";
  // Wall clock for token expiry; tests replace it.
  std::function<std::chrono::system_clock::time_point()> clock;
  // Sees every request as it is sent (benchmarks and tests count them). Client thread.
  firebase::HttpClient::Observer observer;

  [[nodiscard]] static FirebaseOptions FromSettings(const Settings::Firebase& settings,
                                                    const std::filesystem::path& dataFolder);
};

namespace firebase {
class Core;
}

class FirebaseBackend {
 public:
  [[nodiscard]] static std::shared_ptr<FirebaseBackend> Create(FirebaseOptions options);
  ~FirebaseBackend();
  FirebaseBackend(const FirebaseBackend&) = delete;
  FirebaseBackend& operator=(const FirebaseBackend&) = delete;

  // The services; they keep the HTTP client alive while any is held.
  [[nodiscard]] Backend Services() const { return services_; }

  // Downloads an object as FileStorage::Download does, reporting progress; setting `cancel`
  // stops the transfer, the task ends cancelled and the target file is left as it was.
  [[nodiscard]] Task<std::uint64_t> Download(const std::string& objectPath, const std::filesystem::path& localFile,
                                             DownloadProgress progress, firebase::CancelFlag cancel = {});
  // Disables or enables an account (administrative interface needed).
  [[nodiscard]] Task<void> SetUserDisabled(const std::string& uid, bool disabled);

 private:
  explicit FirebaseBackend(std::shared_ptr<firebase::Core> core);
  std::shared_ptr<firebase::Core> core_;
  Backend services_;
};

// The hosted backend the settings describe, as the service set the app installs. The backend
// lives as long as any of the services.
[[nodiscard]] Backend MakeFirebaseBackend(const Settings& settings, const std::filesystem::path& dataFolder);

}  // namespace quarvel
