#include "session/UserAccessManager.h"

#include "platform/backend/App.h"
#include "platform/core/Log.h"
#include "platform/engine/Application.h"
#include "platform/engine/FrameSystems.h"
#include "platform/reflect/Register.h"
#include "session/FirebaseAuthenticator.h"
#include "session/UsageText.h"

namespace quarvel {

UserAccessCount UserAccessManager::accessCount;
DocumentReference UserAccessManager::docref;
std::string UserAccessManager::openTime;
std::string UserAccessManager::closeTime;
std::function<std::chrono::system_clock::time_point()> UserAccessManager::utcNow = [] {
  return std::chrono::system_clock::now();
};
bool UserAccessManager::visitOpen_ = false;
std::uint64_t UserAccessManager::visit_ = 0;
Task<DocumentSnapshot> UserAccessManager::counterRead_;
Task<void> UserAccessManager::pending_ = Task<void>::Done();
std::weak_ptr<DocumentStore> UserAccessManager::pendingStore_;

// The visit in hand goes back to none with the engine. The visit number keeps counting, so a
// read of an earlier run that ends late is never taken for a new visit, and the pending work
// stays for the shutdown to wait on.
const bool UserAccessManager::resetRegistered_ = [] {
  FrameSystems::RegisterReset("session.user-access", [] {
    accessCount = {};
    docref = {};
    openTime.clear();
    closeTime.clear();
    utcNow = [] { return std::chrono::system_clock::now(); };
    visitOpen_ = false;
    counterRead_ = {};
  });
  return true;
}();

namespace {

double CountOf(const DocumentSnapshot& counter) { return counter.GetNumber("count").value_or(0.0); }

}  // namespace

std::string UserAccessManager::DefineSubstring(const std::string& value) { return usage::DefineSubstring(value); }

std::string UserAccessManager::CheckSystem(const std::string& operatingSystem) {
  return usage::CheckSystem(operatingSystem);
}

Task<void> UserAccessManager::Pending() { return pending_; }

void UserAccessManager::SetOpenApp(const std::string& app) {
  UpdateAccessCount(app);
  openTime = usage::FormatTime(utcNow());
}

void UserAccessManager::UpdateAccessCount(const std::string& app) {
  const std::string date = usage::FormatDate(utcNow());
  const std::string& operatingSystem = SystemInfo::operatingSystem();
  const std::string family = CheckSystem(operatingSystem);
  const std::string system = DefineSubstring(operatingSystem);
  const std::string model = DefineSubstring(SystemInfo::deviceModel());
  std::string email;
  if (!FirebaseAuthenticator::instance.IsNone() && !FirebaseAuthenticator::instance->User.IsNone()) {
    email = FirebaseAuthenticator::instance->User->Email();
  }

  auto documents = Backend::Default().documents;
  // Each text is one path segment, whatever characters it holds; an empty one makes the
  // reference invalid, and its read faults.
  docref = DocumentReference(documents, ResourcePath({"user_access", email, family, system, model,
                                                      "Versao: " + Application::version(), "Data: " + date, app}));
  visitOpen_ = true;
  const std::uint64_t visit = ++visit_;

  // Work on another store (a new backend) does not wait for the old one's.
  if (pendingStore_.lock() != documents) pending_ = Task<void>::Done();
  pendingStore_ = documents;
  const DocumentReference counter = docref;
  counterRead_ = pending_.ContinueWith([counter](const Task<void>&) { return counter.Get(); });
  (void)counterRead_.ContinueWithOnMainThread([visit](const Task<DocumentSnapshot>& read) {
    if (read.IsFaulted()) {
      Log::Error(read.GetError().message);
      return;
    }
    // A visit closed before its read ended keeps the 0 of its close; a later visit has its own.
    if (visit != visit_ || !visitOpen_) return;
    if (read.IsCompletedSuccessfully()) accessCount = UserAccessCount{CountOf(read.Result())};
  });
}

void UserAccessManager::SetCloseApp(const std::string& /*app*/) {
  closeTime = usage::FormatTime(utcNow());
  if (!visitOpen_) {
    Log::Warning("no open visit to close");
    return;
  }
  visitOpen_ = false;
  const DocumentReference counter = docref;
  const UserAccess visit{openTime, closeTime};
  pending_ = counterRead_.ContinueWith([counter, visit](const Task<DocumentSnapshot>& read) -> Task<void> {
    if (read.IsCompletedSuccessfully()) return WriteVisit(counter, CountOf(read.Result()), visit);
    // The count of this visit is unknown: read it again rather than number the entry from 0.
    return counter.Get().ContinueWith([counter, visit](const Task<DocumentSnapshot>& again) -> Task<void> {
      if (!again.IsCompletedSuccessfully()) {
        Log::Error("visit of {} not recorded: the counter could not be read{}", counter.Path(),
                   again.IsFaulted() ? ": " + again.GetError().message : std::string());
        return Task<void>::Done();
      }
      return WriteVisit(counter, CountOf(again.Result()), visit);
    });
  });
  accessCount = UserAccessCount{};
}

Task<void> UserAccessManager::WriteVisit(const DocumentReference& counter, double count, UserAccess visit) {
  FieldMap entry{{"openApp", Value(visit.openApp)}, {"closeApp", Value(visit.closeApp)}};
  FieldMap total{{"count", Value(count + 1.0)}};
  // Issued one after the other without waiting; the visit work ends when both have.
  Task<void> entryWrite = counter.Collection("Horarios").Document(usage::EntryId(count)).Set(std::move(entry));
  Task<void> counterWrite = counter.Set(std::move(total));
  return entryWrite.ContinueWith([counter, counterWrite](const Task<void>& written) -> Task<void> {
    if (written.IsFaulted())
      Log::Error("visit entry under {} not written: {}", counter.Path(), written.GetError().message);
    return counterWrite.ContinueWith([counter](const Task<void>& counted) {
      if (counted.IsFaulted()) Log::Error("counter {} not written: {}", counter.Path(), counted.GetError().message);
    });
  });
}

namespace {
const bool kRegistered = reflect::Register<UserAccessManager>("UserAccessManager")
                             .Base<Component>()
                             .Method("SetOpenApp", &UserAccessManager::SetOpenApp)
                             .Method("SetCloseApp", &UserAccessManager::SetCloseApp);
}  // namespace

}  // namespace quarvel
