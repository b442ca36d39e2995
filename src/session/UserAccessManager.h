// Records module visits in `user_access`: the counter document of the account, device, app
// version, UTC day and module, and one `Horarios` entry per visit with its opening and closing
// time. Sits on a module scene's menu object beside ApplicationMenuController; the visit state is
// static, so it outlives the module scene.
//
// The backend work of visits is done in order: a visit's counter read waits for the writes of
// the visits before it, and a close waits for its visit's read. The close then claims the next
// entry id and writes it with the new count in one batch (VisitWriter), so neither a count it
// does not know nor a second writer on the same counter makes it overwrite an entry.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/backend/Documents.h"
#include "platform/core/Task.h"
#include "platform/engine/Component.h"
#include "records/UserAccess.h"

namespace quarvel {

class UserAccessManager : public Component {
 public:
  static UserAccessCount accessCount;  // the count read for the current visit; 0 after each close
  static DocumentReference docref;     // the counter document of the current visit
  static std::string openTime;         // "HH:mm"
  static std::string closeTime;        // "HH:mm"

  // The current UTC time; tests replace it.
  static std::function<std::chrono::system_clock::time_point()> utcNow;

  void SetOpenApp(const std::string& app);
  // `app` is not used: the visit closed is the one opened last.
  void SetCloseApp(const std::string& app);

  // Ends when the reads and writes of every visit recorded so far have ended (quit, tests).
  [[nodiscard]] static Task<void> Pending();
  [[nodiscard]] static bool HasOpenVisit() { return visitOpen_; }

 private:
  void UpdateAccessCount(const std::string& app);
  [[nodiscard]] static std::string DefineSubstring(const std::string& value);
  [[nodiscard]] static std::string CheckSystem(const std::string& operatingSystem);

  static bool visitOpen_;
  static std::uint64_t visit_;                 // number of the current visit in this run
  static Task<DocumentSnapshot> counterRead_;  // the current visit's counter read
  static Task<void> pending_;                  // the last piece of visit work, in order
  static std::weak_ptr<DocumentStore> pendingStore_;
  // Registers the reset of the visit statics with the engine's shutdown (FrameSystems).
  static const bool resetRegistered_;
};

}  // namespace quarvel
