#include "session/UserAccessManager.h"

#include "platform/backend/App.h"
#include "platform/core/Log.h"
#include "platform/engine/Application.h"
#include "platform/engine/FrameSystems.h"
#include "platform/reflect/Register.h"
#include "records/UsageText.h"
#include "records/VisitWriter.h"
#include "session/FirebaseAuthenticator.h"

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
    if (!read.IsCompletedSuccessfully()) return;
    const Result<std::uint64_t> count = usage::StoredCount(read.Result());
    if (!count.Ok()) {
      Log::Error("counter {}: {}", read.Result().Path().ToString(), count.GetError().message);
      return;
    }
    accessCount = UserAccessCount{static_cast<double>(*count)};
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
  // The store the visit was opened on (the counter reference keeps it alive).
  auto store = pendingStore_.lock();
  pending_ = counterRead_.ContinueWith([store, counter, visit](const Task<DocumentSnapshot>& read) {
    // A failed opening read only means the close reads the counter itself.
    std::optional<DocumentSnapshot> opening;
    if (read.IsCompletedSuccessfully()) opening = read.Result();
    return usage::RecordVisit(store, counter, std::move(opening), visit).ContinueWith([](const Task<void>&) {
      // Logged where it failed; the visits after it go on.
    });
  });
  accessCount = UserAccessCount{};
}

namespace {
const bool kRegistered = reflect::Register<UserAccessManager>("UserAccessManager")
                             .Base<Component>()
                             .Method("SetOpenApp", &UserAccessManager::SetOpenApp)
                             .Method("SetCloseApp", &UserAccessManager::SetCloseApp);
}  // namespace

}  // namespace quarvel
