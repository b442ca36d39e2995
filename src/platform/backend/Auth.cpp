#include "platform/backend/Auth.h"

#include <algorithm>
#include <exception>

#include "platform/core/Log.h"
#include "platform/core/Strings.h"

namespace quarvel {

std::string AccountEmail(std::string_view email) { return AsciiLower(email); }

bool IsWellFormedEmail(std::string_view email) {
  const auto at = email.find('@');
  return at != std::string_view::npos && at > 0 && at + 1 < email.size() &&
         email.find('@', at + 1) == std::string_view::npos;
}

AuthService::ListenerId AuthListeners::Add(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  const auto id = nextId_++;
  entries_.push_back(Entry{id, std::move(listener)});
  return id;
}

void AuthListeners::Remove(AuthService::ListenerId id) {
  // Wait for a raise in progress on another thread, so the caller may free what the listener
  // uses once this returns. From inside a listener the raising lock is ours already.
  std::lock_guard raising(raising_);
  std::lock_guard lock(mutex_);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; }),
                 entries_.end());
}

void AuthListeners::Raise() {
  std::lock_guard raising(raising_);
  std::vector<Entry> snapshot;
  {
    std::lock_guard lock(mutex_);
    snapshot = entries_;
  }
  for (auto& entry : snapshot) {
    {
      // Skip listeners that an earlier listener removed during this raise.
      std::lock_guard lock(mutex_);
      const bool present =
          std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == entry.id; });
      if (!present) continue;
    }
    try {
      entry.listener();
    } catch (const std::exception& e) {
      Log::Exception("signed-in account listener threw: {}", e.what());
    } catch (...) {
      Log::Exception("signed-in account listener threw");
    }
  }
}

}  // namespace quarvel
