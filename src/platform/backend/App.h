// The backend application: the dependency check, the administrative interface (created at most
// once per run from a service-account credential) and the default instances of every service,
// which the app's start-up installs and components take. The default set is guarded by a lock
// and may be read from any thread; the services it names own their own threads.
#pragma once

#include <memory>
#include <mutex>

#include "platform/backend/Admin.h"
#include "platform/backend/Analytics.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Documents.h"
#include "platform/backend/Storage.h"
#include "platform/core/Error.h"
#include "platform/core/Task.h"

namespace quarvel {

enum class DependencyStatus {
  Available = 0,
  UnavailableDisabled = 1,
  UnavailableInvalid = 2,
  UnavailableMissing = 3,
  UnavailablePermission = 4,
  UnavailableUpdaterequired = 5,
  UnavailableUpdating = 6,
  UnavailableOther = 7,
};

// "Available", "UnavailableMissing", ...
[[nodiscard]] const char* DependencyStatusName(DependencyStatus status);

class BackendApp {
 public:
  virtual ~BackendApp() = default;
  // Checks that what the services need is in place (and fixes what it can); completes with the
  // status on the backend's thread, never faults.
  [[nodiscard]] virtual Task<DependencyStatus> CheckAndFixDependencies() = 0;
  // None until CreateAdminAuth succeeded.
  [[nodiscard]] virtual std::shared_ptr<AdminAuth> DefaultAdminAuth() const = 0;
  // Fails when the administrative interface exists already (it is created once per run) or the
  // credential is not one this backend accepts; the caller shares the result.
  [[nodiscard]] virtual Result<std::shared_ptr<AdminAuth>> CreateAdminAuth(
      const ServiceAccountCredential& credential) = 0;
  // Lets this credential open the administrative interface, for a backend that keeps its own
  // list of keys (the embedded one; its seed does this); ends on the backend's thread, faulted
  // when the key cannot be stored. A backend whose keys are issued by the service itself
  // completes at once and changes nothing.
  [[nodiscard]] virtual Task<void> RegisterServiceAccount(const ServiceAccountCredential& credential);
  // Completes (on the backend's thread, never faulted) once everything asked of the backend
  // before it has run. Scripted runs on the virtual clock wait for it before each frame, so
  // virtual time never runs ahead of the backend. A backend with no work of its own to wait for
  // completes at once.
  [[nodiscard]] virtual Task<void> Settle();
};

// One backend's services, as the app's start-up installs them.
struct Backend {
  std::shared_ptr<BackendApp> app;
  std::shared_ptr<AuthService> auth;
  std::shared_ptr<DocumentStore> documents;
  std::shared_ptr<FileStorage> storage;
  std::shared_ptr<Analytics> analytics;

  static void SetDefault(Backend backend);
  // A copy of the default set; empty members before SetDefault.
  [[nodiscard]] static Backend Default();
  static void ResetDefault();

 private:
  static std::mutex defaultMutex_;
  static Backend default_;
};

}  // namespace quarvel
