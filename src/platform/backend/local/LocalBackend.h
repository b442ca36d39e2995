// The embedded backend: every service of the backend layer over one SQLite file (WAL mode, busy
// timeout, versioned schema) and a folder of storage objects. Accounts keep argon2id hashes;
// documents are stored as typed JSON, with the expression indexes the options name. All work
// runs in the order it was asked for, on the backend's own thread, except that a document read or
// a short write asked for while nothing else is pending runs at once in its caller, and its task
// has ended when the call returns. Tasks that end on the backend's thread run their ContinueWith
// (or a changed-event listener) there, which must not wait for another task of the same backend:
// it would wait for its own thread. Two processes may use one file at once. A backend whose file
// cannot be opened still answers: its dependency check reports UnavailableOther and every call
// faults.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/App.h"
#include "platform/core/Error.h"
#include "platform/core/Settings.h"
#include "platform/core/Task.h"

namespace quarvel {

struct LocalBackendOptions {
  std::filesystem::path databasePath;  // the SQLite file; its folder is created when missing
  std::filesystem::path storagePath;   // folder of the storage objects
  std::string bucket = "quarvel-demo.appspot.com";
  std::string projectId = "quarvel-demo";
  int busyTimeoutMs = 5000;
  // Failed sign-ins of one account that, within the window, make further attempts fail with 13.
  int maxFailedSignIns = 5;
  std::chrono::seconds failedSignInWindow{300};
  // Argon2id cost. Tests use Minimum to stay quick; stored hashes carry their own cost.
  enum class HashCost { Interactive = 0, Minimum = 1 };
  HashCost hashCost = HashCost::Interactive;
  // Wall clock for the sign-in lock-out; tests replace it.
  std::function<std::chrono::system_clock::time_point()> clock;
  // Composite indexes over document fields (paths of plain names), made at the open when missing
  // and never dropped. A query uses the first that serves it: equality filters on exactly the
  // first k fields and no order, or no filter and an ascending order by the first field. Other
  // queries read the whole collection.
  std::vector<std::vector<FieldPath>> documentIndexes;
  // Collections whose documents each belong to one account; writes are checked against them.
  OwnedCollections ownedCollections;

  // The database and storage folder under `dataFolder`/backend.
  [[nodiscard]] static LocalBackendOptions InDataFolder(const std::filesystem::path& dataFolder);
  // The configured paths, or those under `dataFolder` where the settings leave them empty (the
  // storage folder then sits beside the database).
  [[nodiscard]] static LocalBackendOptions FromSettings(const Settings::LocalBackend& settings,
                                                        const std::filesystem::path& dataFolder);
};

namespace local {
class Core;
}

class LocalBackend {
 public:
  // Never fails; see OpenError.
  [[nodiscard]] static std::shared_ptr<LocalBackend> Create(LocalBackendOptions options);
  ~LocalBackend();
  LocalBackend(const LocalBackend&) = delete;
  LocalBackend& operator=(const LocalBackend&) = delete;

  // The services; they keep the backend's file and thread alive while any is held.
  [[nodiscard]] Backend Services() const { return services_; }
  // Why the file could not be opened or migrated, if so.
  [[nodiscard]] std::optional<Error> OpenError() const;
  // The same as the app's RegisterServiceAccount and Settle.
  [[nodiscard]] Task<void> RegisterServiceAccount(const ServiceAccountCredential& credential);
  [[nodiscard]] Task<void> Flush();

 private:
  explicit LocalBackend(std::shared_ptr<local::Core> core);
  std::shared_ptr<local::Core> core_;
  Backend services_;
};

}  // namespace quarvel
