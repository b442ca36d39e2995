/*
 * Opens the administrative interface on demand and counts the account chains that run on after
 * their caller. GetAdminAuth hands out the backend's default interface or creates it from the key
 * file. DeleteAccountInBackground passes its chain to Track, which raises running_ until the chain
 * ends, and WaitForPending sleeps on ended_ until that count is zero. The two mutexes are
 * separate, so a chain can be counted off while another thread is still reading the key file.
 */
#include "admin/AdminAccess.h"

#include <string>

#include "platform/backend/App.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Log.h"
#include "platform/engine/FrameSystems.h"

namespace quarvel {

std::mutex AdminAccess::creationMutex_;
std::mutex AdminAccess::mutex_;
std::condition_variable AdminAccess::ended_;
int AdminAccess::running_ = 0;

std::shared_ptr<AdminAuth> AdminAccess::GetAdminAuth() {
  std::shared_ptr<BackendApp> app = Backend::Default().app;
  if (!app) {
    Log::Error("no backend application to open the administrative interface with");
    return nullptr;
  }
  // Taken before the check for an existing interface, so a second caller waits and checks again
  // instead of creating in parallel.
  std::lock_guard creating(creationMutex_);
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
  {
    std::lock_guard lock(mutex_);
    // Counted before OnEnded is attached: a chain that has already ended can then never take the
    // count below zero.
    ++running_;
  }
  // The chain's own end (on whatever thread) counts it off; nothing here keeps the task.
  chain.OnEnded([] {
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    ended_.notify_all();
  });
}

bool AdminAccess::WaitForPending(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate is tested under the lock before sleeping, so with nothing running this returns
  // true at once.
  return ended_.wait_for(lock, timeout, [] { return running_ == 0; });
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

const UserRecord* FoundAccount(const Task<UserRecord>& lookup) {
  if (lookup.IsCanceled()) {
    Log::Error("GetUser was canceled.");
    return nullptr;
  }
  if (lookup.IsFaulted()) {
    Log::Error("GetUser error: {}", lookup.GetError().message);
    return nullptr;
  }
  // A lookup can succeed and still find nobody; an empty uid marks that case.
  if (lookup.Result().uid.empty()) {
    Log::Info("email not found");
    return nullptr;
  }
  // Points into the lookup's own result, so the task must outlive the use of the pointer.
  return &lookup.Result();
}

}  // namespace quarvel
