/*
 * Holds the process-wide default set of backend services behind one mutex, names the dependency
 * states, and supplies the do-nothing answers for backends without their own key list or pending
 * work.
 */
#include "platform/backend/App.h"

namespace quarvel {

std::mutex Backend::defaultMutex_;
Backend Backend::default_;

const char* DependencyStatusName(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available:
      return "Available";
    case DependencyStatus::UnavailableDisabled:
      return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid:
      return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing:
      return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission:
      return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdaterequired:
      return "UnavailableUpdaterequired";
    case DependencyStatus::UnavailableUpdating:
      return "UnavailableUpdating";
    case DependencyStatus::UnavailableOther:
      return "UnavailableOther";
  }
  // Reached by a number cast to the enum that matches no enumerator.
  return "UnavailableOther";
}

Task<void> BackendApp::RegisterServiceAccount(const ServiceAccountCredential& /*credential*/) {
  return Task<void>::Done();
}

Task<void> BackendApp::Settle() { return Task<void>::Done(); }

void Backend::SetDefault(Backend backend) {
  std::lock_guard lock(defaultMutex_);
  // The old set is released while the lock is held, so a service destructor that runs here must
  // not call back into Backend.
  default_ = std::move(backend);
}

Backend Backend::Default() {
  std::lock_guard lock(defaultMutex_);
  // The copy shares ownership, so its services outlive a later ResetDefault.
  return default_;
}

void Backend::ResetDefault() {
  std::lock_guard lock(defaultMutex_);
  default_ = Backend{};
}

}  // namespace quarvel
