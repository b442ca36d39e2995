// The administrative interface of the authentication service, opened once per run and shared by
// the user editor, the list's deletions and the kiosk; and the account chains that go on after
// their scene was left (deletions, roll-backs), which the app's shutdown waits for, bounded.
// Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/backend/Admin.h"
#include "platform/core/Task.h"

namespace quarvel {

class AdminAccess {
 public:
  // The default administrative interface; when there is none yet, it is created once from the
  // key file that the settings name. A missing, unreadable or refused key is logged (never the
  // key itself) and gives none: the caller's operation fails.
  [[nodiscard]] static std::shared_ptr<AdminAuth> GetAdminAuth();
  // Keeps `chain` until it ends, so that quitting the app waits for it.
  static void Track(Task<void> chain);
  // Waits until every tracked chain ended or `timeout` passed; gives whether they all ended.
  static bool WaitForPending(std::chrono::milliseconds timeout);

 private:
  static std::mutex creationMutex_;  // held while the interface is created: two callers never both try
  static std::mutex mutex_;
  static std::condition_variable ended_;
  static int running_;
};

// The account an administrative lookup found, or none: a cancelled or failed lookup and an
// account that does not exist are logged ("GetUser was canceled.", "GetUser error: ...",
// "email not found") and give none.
[[nodiscard]] const UserRecord* FoundAccount(const Task<UserRecord>& lookup);

// Deletes the account `uid` without any component: used when an account was made and what
// should follow it cannot happen any more. Logs the outcome; tracked.
void DeleteAccountInBackground(const std::shared_ptr<AdminAuth>& admin, const std::string& uid);

}  // namespace quarvel
