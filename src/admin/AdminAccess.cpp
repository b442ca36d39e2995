#include "admin/AdminAccess.h"

#include <string>

#include "platform/backend/App.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Log.h"
#include "platform/engine/FrameSystems.h"

namespace quarvel {

std::mutex AdminAccess::mutex_;
std::vector<Task<void>> AdminAccess::pending_;

namespace {

// Held while the interface is created, so two callers never both try.
std::mutex& CreationMutex() {
  static std::mutex creation;
  return creation;
}

}  // namespace

std::shared_ptr<AdminAuth> AdminAccess::GetAdminAuth() {
  std::shared_ptr<BackendApp> app = Backend::Default().app;
  if (!app) {
    Log::Error("no backend application to open the administrative interface with");
    return nullptr;
  }
  std::lock_guard creating(CreationMutex());
  if (auto existing = app->DefaultAdminAuth()) return existing;
  Log::Info("Creating the administrative interface from the service-account key");
  const std::string& path = CurrentSettings::Get().serviceAccountPath;
  if (path.empty()) {
    Log::Error("no service-account key is configured (serviceAccountPath)");
    return nullptr;
  }
  Result<ServiceAccountCredential> credential = ServiceAccountCredential::ReadFile(path);
  if (!credential.Ok()) {
    Log::Error("the service-account key cannot be used: {}", credential.GetError().message);
    return nullptr;
  }
  Result<std::shared_ptr<AdminAuth>> created = app->CreateAdminAuth(credential.Value());
  if (!created.Ok()) {
    Log::Error("the service-account key was refused: {}", created.GetError().message);
    return nullptr;
  }
  return created.Value();
}

void AdminAccess::Track(Task<void> chain) {
  static std::once_flag registered;
  std::call_once(registered, [] {
    // Quitting waits for deletions still on their way, without the main loop.
    FrameSystems::RegisterReset("admin.accounts", [] { (void)AdminAccess::WaitForPending(std::chrono::seconds(10)); });
  });
  std::lock_guard lock(mutex_);
  std::erase_if(pending_, [](const Task<void>& t) { return t.IsCompleted(); });
  pending_.push_back(std::move(chain));
}

bool AdminAccess::WaitForPending(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A chain may add the next one while we wait: look again until none is left.
  for (;;) {
    std::vector<Task<void>> pending;
    {
      std::lock_guard lock(mutex_);
      std::erase_if(pending_, [](const Task<void>& t) { return t.IsCompleted(); });
      pending = pending_;
    }
    if (pending.empty()) return true;
    for (const Task<void>& task : pending) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !task.WaitFor(left)) return false;
    }
  }
}

void DeleteAccountInBackground(const std::shared_ptr<AdminAuth>& admin, const std::string& uid) {
  if (!admin || uid.empty()) return;
  Task<void> deleted = admin->DeleteUser(uid).ContinueWith([uid](const Task<void>& done) {
    if (done.IsCanceled()) {
      Log::Error("Delete canceled.");
    } else if (done.IsFaulted()) {
      Log::Error("Delete error: {}", done.GetError().message);
    } else {
      Log::Info("User deleted successfully.");
    }
  });
  AdminAccess::Track(std::move(deleted));
}

}  // namespace quarvel
