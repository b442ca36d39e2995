/*
 * Puts a scripted layer in front of a backend, so that chosen calls fail, end as cancelled or
 * wait. WithFaults wraps the services that are present, and the wrappers share one FaultPlan: most
 * of their methods hand it an operation and a lambda that makes the real call. Decide numbers the
 * calls of each operation and returns the first rule that fits. A held call and its release meet
 * in HeldCall, in either order. AddPlanRules fills a plan from text. The plan and each HeldCall
 * guard their state with their own mutex.
 */
#include "platform/backend/faults/Faults.h"

#include <array>
#include <charconv>
#include <utility>

namespace quarvel {

// Opens the hold and runs the waiting delivery, if a call has reached it. When none has, released_
// makes a later Attach deliver at once. A second Release finds deliver_ empty and does nothing
// more.
void HeldCall::Release() {
  std::function<void()> deliver;
  {
    std::lock_guard lock(mutex_);
    released_ = true;
    // Swapped out under the lock, so that two releases at once can't both run it, and called after
    // the lock is dropped, because a delivery that asked Reached or Released under it would lock
    // the same mutex a second time.
    deliver.swap(deliver_);
  }
  if (deliver) deliver();
}

bool HeldCall::Reached() const {
  std::lock_guard lock(mutex_);
  return reached_;
}

bool HeldCall::Released() const {
  std::lock_guard lock(mutex_);
  return released_;
}

// Takes the delivery of a call that came to the hold. Checking released_ and storing deliver_
// under one lock means a Release on another thread comes wholly before or wholly after, so the
// delivery is neither lost nor run twice.
void HeldCall::Attach(std::function<void()> deliver) {
  {
    std::lock_guard lock(mutex_);
    reached_ = true;
    if (!released_) {
      deliver_ = std::move(deliver);
      return;
    }
  }
  deliver();
}

void FaultPlan::Fault(BackendOperation operation, int nth, int code, std::string message) {
  std::lock_guard lock(mutex_);
  rules_.push_back(Rule{operation, nth, Action::Fault, code, std::move(message), nullptr});
}

void FaultPlan::Cancel(BackendOperation operation, int nth) {
  std::lock_guard lock(mutex_);
  rules_.push_back(Rule{operation, nth, Action::Cancel, 0, {}, nullptr});
}

// The rule and the caller share one HeldCall: the rule passes it on through Decide, the caller
// uses it to watch and release the call.
std::shared_ptr<HeldCall> FaultPlan::Hold(BackendOperation operation, int nth) {
  auto held = std::make_shared<HeldCall>();
  std::lock_guard lock(mutex_);
  rules_.push_back(Rule{operation, nth, Action::Hold, 0, {}, held});
  return held;
}

void FaultPlan::SetDependencyStatus(DependencyStatus status) {
  std::lock_guard lock(mutex_);
  dependencyStatus_ = status;
}

// The call counts stay: after three SignIn calls and a Clear, the next one is number 4, so a new
// rule for call 1 would not match. HeldCalls already handed out live on with their holders and
// still need a Release if a call waits in them.
void FaultPlan::Clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
  dependencyStatus_.reset();
}

int FaultPlan::Calls(BackendOperation operation) const {
  std::lock_guard lock(mutex_);
  auto it = calls_.find(operation);
  return it == calls_.end() ? 0 : it->second;
}

std::optional<DependencyStatus> FaultPlan::DependencyStatusOverride() const {
  std::lock_guard lock(mutex_);
  return dependencyStatus_;
}

// Counts the call even when no rule fits, so nth is a position among the calls since the plan was
// made, not since the rule was added. The earliest added rule wins. With GetDocument:2 as a fault
// followed by GetDocument:* as a cancel, call 1 is cancelled, call 2 faults and call 3 is
// cancelled; in the other order the fault is never reached.
FaultPlan::Decision FaultPlan::Decide(BackendOperation operation) {
  std::lock_guard lock(mutex_);
  const int call = ++calls_[operation];
  for (const auto& rule : rules_) {
    if (rule.operation != operation) continue;
    if (rule.nth != kEveryCall && rule.nth != call) continue;
    return Decision{rule.action, rule.code, rule.message, rule.held};
  }
  return {};
}

namespace {

using Op = BackendOperation;

class FaultyAuth final : public AuthService {
 public:
  FaultyAuth(std::shared_ptr<AuthService> inner, std::shared_ptr<FaultPlan> plan)
      : inner_(std::move(inner)), plan_(std::move(plan)) {}
  // State and listeners go straight to the inner service and are not counted.
  Ref<Account> CurrentAccount() const override { return inner_->CurrentAccount(); }
  ListenerId AddStateChangedListener(std::function<void()> listener) override {
    return inner_->AddStateChangedListener(std::move(listener));
  }
  void RemoveStateChangedListener(ListenerId id) override { inner_->RemoveStateChangedListener(id); }
  Task<Ref<Account>> SignInWithEmailAndPassword(std::string email, std::string password) override {
    // The lambda captures the parameters by reference, so it has to run before this method
    // returns. The moves sit inside it, so the strings are given up only if the real call is made.
    // The other wrappers follow the same pattern.
    return plan_->Apply<Ref<Account>>(
        Op::SignIn, [&] { return inner_->SignInWithEmailAndPassword(std::move(email), std::move(password)); });
  }
  Task<Ref<Account>> SignInAnonymously() override {
    return plan_->Apply<Ref<Account>>(Op::SignInAnonymously, [&] { return inner_->SignInAnonymously(); });
  }
  Task<void> SignOut() override {
    return plan_->Apply<void>(Op::SignOut, [&] { return inner_->SignOut(); });
  }

 private:
  std::shared_ptr<AuthService> inner_;
  std::shared_ptr<FaultPlan> plan_;
};

class FaultyAdmin final : public AdminAuth {
 public:
  FaultyAdmin(std::shared_ptr<AdminAuth> inner, std::shared_ptr<FaultPlan> plan)
      : inner_(std::move(inner)), plan_(std::move(plan)) {}
  Task<UserRecord> CreateUser(NewAccount account) override {
    return plan_->Apply<UserRecord>(Op::CreateUser, [&] { return inner_->CreateUser(std::move(account)); });
  }
  Task<UserRecord> GetUser(std::string uid) override {
    return plan_->Apply<UserRecord>(Op::GetUser, [&] { return inner_->GetUser(std::move(uid)); });
  }
  Task<UserRecord> GetUserByEmail(std::string email) override {
    return plan_->Apply<UserRecord>(Op::GetUserByEmail, [&] { return inner_->GetUserByEmail(std::move(email)); });
  }
  Task<void> DeleteUser(std::string uid) override {
    return plan_->Apply<void>(Op::DeleteUser, [&] { return inner_->DeleteUser(std::move(uid)); });
  }
  Task<std::vector<UserRecord>> ListUsers() override {
    return plan_->Apply<std::vector<UserRecord>>(Op::ListUsers, [&] { return inner_->ListUsers(); });
  }

 private:
  std::shared_ptr<AdminAuth> inner_;
  std::shared_ptr<FaultPlan> plan_;
};

class FaultyDocuments final : public DocumentStore {
 public:
  FaultyDocuments(std::shared_ptr<DocumentStore> inner, std::shared_ptr<FaultPlan> plan)
      : inner_(std::move(inner)), plan_(std::move(plan)) {}
  Task<DocumentSnapshot> GetDocument(const ResourcePath& path) override {
    return plan_->Apply<DocumentSnapshot>(Op::GetDocument, [&] { return inner_->GetDocument(path); });
  }
  Task<void> SetDocument(const ResourcePath& path, FieldMap fields) override {
    return plan_->Apply<void>(Op::SetDocument, [&] { return inner_->SetDocument(path, std::move(fields)); });
  }
  Task<void> UpdateDocument(const ResourcePath& path, FieldUpdates updates) override {
    return plan_->Apply<void>(Op::UpdateDocument, [&] { return inner_->UpdateDocument(path, std::move(updates)); });
  }
  Task<void> DeleteDocument(const ResourcePath& path) override {
    return plan_->Apply<void>(Op::DeleteDocument, [&] { return inner_->DeleteDocument(path); });
  }
  Task<QuerySnapshot> RunQuery(const QueryDescription& query) override {
    return plan_->Apply<QuerySnapshot>(Op::RunQuery, [&] { return inner_->RunQuery(query); });
  }
  Task<void> CommitBatch(std::vector<Write> writes) override {
    return plan_->Apply<void>(Op::CommitBatch, [&] { return inner_->CommitBatch(std::move(writes)); });
  }
  Task<QuerySnapshot> ReadCollectionGroup(const std::string& collectionId, const ResourcePath& after,
                                          std::size_t limit) override {
    return plan_->Apply<QuerySnapshot>(Op::ReadCollectionGroup,
                                       [&] { return inner_->ReadCollectionGroup(collectionId, after, limit); });
  }
  Task<void> ClearPersistence() override {
    return plan_->Apply<void>(Op::ClearPersistence, [&] { return inner_->ClearPersistence(); });
  }
  Task<void> Terminate() override {
    return plan_->Apply<void>(Op::Terminate, [&] { return inner_->Terminate(); });
  }

 private:
  std::shared_ptr<DocumentStore> inner_;
  std::shared_ptr<FaultPlan> plan_;
};

class FaultyStorage final : public FileStorage {
 public:
  FaultyStorage(std::shared_ptr<FileStorage> inner, std::shared_ptr<FaultPlan> plan)
      : inner_(std::move(inner)), plan_(std::move(plan)) {}
  std::string Bucket() const override { return inner_->Bucket(); }
  Task<std::uint64_t> Download(const std::string& objectPath, const std::filesystem::path& localFile,
                               DownloadProgress progress) override {
    return plan_->Apply<std::uint64_t>(Op::Download,
                                       [&] { return inner_->Download(objectPath, localFile, std::move(progress)); });
  }
  Task<void> Upload(const std::string& objectPath, std::string bytes) override {
    return plan_->Apply<void>(Op::Upload, [&] { return inner_->Upload(objectPath, std::move(bytes)); });
  }
  Task<std::vector<std::string>> List(const std::string& prefix) override {
    return plan_->Apply<std::vector<std::string>>(Op::ListObjects, [&] { return inner_->List(prefix); });
  }

 private:
  std::shared_ptr<FileStorage> inner_;
  std::shared_ptr<FaultPlan> plan_;
};

class FaultyAnalytics final : public Analytics {
 public:
  FaultyAnalytics(std::shared_ptr<Analytics> inner, std::shared_ptr<FaultPlan> plan)
      : inner_(std::move(inner)), plan_(std::move(plan)) {}
  Task<void> SetAnalyticsCollectionEnabled(bool enabled) override {
    return plan_->Apply<void>(Op::SetAnalyticsCollection,
                              [&] { return inner_->SetAnalyticsCollectionEnabled(enabled); });
  }
  Task<bool> IsAnalyticsCollectionEnabled() override {
    return plan_->Apply<bool>(Op::GetAnalyticsCollection, [&] { return inner_->IsAnalyticsCollectionEnabled(); });
  }

 private:
  std::shared_ptr<Analytics> inner_;
  std::shared_ptr<FaultPlan> plan_;
};

class FaultyApp final : public BackendApp {
 public:
  FaultyApp(std::shared_ptr<BackendApp> inner, std::shared_ptr<FaultPlan> plan)
      : inner_(std::move(inner)), plan_(std::move(plan)) {}
  Task<DependencyStatus> CheckAndFixDependencies() override {
    return plan_->Apply<DependencyStatus>(Op::DependencyCheck, [&]() -> Task<DependencyStatus> {
      // The override is read when the lambda runs, so a status set after wrapping still counts,
      // and the inner check is then skipped.
      if (auto status = plan_->DependencyStatusOverride()) return Task<DependencyStatus>::FromResult(*status);
      return inner_->CheckAndFixDependencies();
    });
  }
  // Setup and the frame's wait: passed through, never faulted.
  Task<void> RegisterServiceAccount(const ServiceAccountCredential& credential) override {
    return inner_->RegisterServiceAccount(credential);
  }
  Task<void> Settle() override { return inner_->Settle(); }
  // Gives the wrapped admin kept by CreateAdminAuth, or null until one was created; the inner app
  // is not asked.
  std::shared_ptr<AdminAuth> DefaultAdminAuth() const override {
    std::lock_guard lock(mutex_);
    return admin_;
  }
  // Wraps the inner admin service and keeps it for DefaultAdminAuth; a later success replaces it,
  // a failure leaves the earlier one. The lock is held across the inner call, so that call must
  // not come back into this object's admin methods on the same thread.
  Result<std::shared_ptr<AdminAuth>> CreateAdminAuth(const ServiceAccountCredential& credential) override {
    std::lock_guard lock(mutex_);
    Result<std::shared_ptr<AdminAuth>> inner = inner_->CreateAdminAuth(credential);
    if (!inner.Ok()) return inner;
    admin_ = std::make_shared<FaultyAdmin>(inner.Value(), plan_);
    return admin_;
  }

 private:
  std::shared_ptr<BackendApp> inner_;
  std::shared_ptr<FaultPlan> plan_;
  mutable std::mutex mutex_;
  std::shared_ptr<AdminAuth> admin_;
};

}  // namespace

// An absent service stays null in the result, so callers can still tell that it is missing.
// Sharing the plan gives one set of counts across the services.
Backend WithFaults(const Backend& inner, std::shared_ptr<FaultPlan> plan) {
  Backend wrapped;
  if (inner.app) wrapped.app = std::make_shared<FaultyApp>(inner.app, plan);
  if (inner.auth) wrapped.auth = std::make_shared<FaultyAuth>(inner.auth, plan);
  if (inner.documents) wrapped.documents = std::make_shared<FaultyDocuments>(inner.documents, plan);
  if (inner.storage) wrapped.storage = std::make_shared<FaultyStorage>(inner.storage, plan);
  if (inner.analytics) wrapped.analytics = std::make_shared<FaultyAnalytics>(inner.analytics, plan);
  return wrapped;
}

namespace {

// The size has to match the rows: with a larger number the spare entries would have an empty name,
// which a rule such as ":1=cancel" would then match.
constexpr std::array<std::pair<std::string_view, BackendOperation>, 22> kOperationNames{{
    {"DependencyCheck", BackendOperation::DependencyCheck},
    {"SignIn", BackendOperation::SignIn},
    {"SignInAnonymously", BackendOperation::SignInAnonymously},
    {"SignOut", BackendOperation::SignOut},
    {"CreateUser", BackendOperation::CreateUser},
    {"GetUser", BackendOperation::GetUser},
    {"GetUserByEmail", BackendOperation::GetUserByEmail},
    {"DeleteUser", BackendOperation::DeleteUser},
    {"ListUsers", BackendOperation::ListUsers},
    {"GetDocument", BackendOperation::GetDocument},
    {"SetDocument", BackendOperation::SetDocument},
    {"UpdateDocument", BackendOperation::UpdateDocument},
    {"DeleteDocument", BackendOperation::DeleteDocument},
    {"RunQuery", BackendOperation::RunQuery},
    {"CommitBatch", BackendOperation::CommitBatch},
    {"ClearPersistence", BackendOperation::ClearPersistence},
    {"Terminate", BackendOperation::Terminate},
    {"Download", BackendOperation::Download},
    {"Upload", BackendOperation::Upload},
    {"ListObjects", BackendOperation::ListObjects},
    {"SetAnalyticsCollection", BackendOperation::SetAnalyticsCollection},
    {"GetAnalyticsCollection", BackendOperation::GetAnalyticsCollection},
}};

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// True only when the whole text is one number: "12" passes, "12x" stops at the x, and an empty
// text, a leading blank or a plus sign fails. On failure out may already hold the part that was
// read, as 12 for "12x".
template <class T>
bool ParseNumber(std::string_view text, T& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

std::optional<DependencyStatus> DependencyStatusFromName(std::string_view name) {
  // Tries the values from 0 up to UnavailableOther, so the enum has to stay contiguous and end
  // there; a status numbered beyond it would not be found by name.
  for (int value = 0; value <= static_cast<int>(DependencyStatus::UnavailableOther); ++value) {
    const auto status = static_cast<DependencyStatus>(value);
    if (name == DependencyStatusName(status)) return status;
  }
  return std::nullopt;
}

}  // namespace

std::optional<BackendOperation> BackendOperationFromName(std::string_view name) {
  for (const auto& [text, operation] : kOperationNames) {
    if (text == name) return operation;
  }
  return std::nullopt;
}

// Adds the rules of a text such as "SignIn:1=cancel; GetDocument:2=hold:0.5": this one gives a
// cancel and one TimedHold of 0.5 seconds. The returned holds follow the order of the text, and
// nothing here releases them; that is left to the caller.
Result<std::vector<TimedHold>> AddPlanRules(FaultPlan& plan, std::string_view text) {
  // Parsed whole first, so a bad rule adds nothing.
  std::vector<std::function<void(std::vector<TimedHold>&)>> rules;
  std::size_t start = 0;
  // The <= allows an empty piece after a final semicolon. When no semicolon is left, find gives
  // npos, min turns it into the text's size, and start ends one past it, which stops the loop.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    const std::string_view rule = TrimBlanks(text.substr(start, end - start));
    start = end + 1;
    if (rule.empty()) continue;
    const auto bad = [&](const std::string& why) {
      return Error(errc::kInvalidArgument, "fault plan rule \"" + std::string(rule) + "\": " + why);
    };
    const auto equals = rule.find('=');
    if (equals == std::string_view::npos) return bad("expected OPERATION:N=OUTCOME or dependency=STATUS");
    const std::string_view target = rule.substr(0, equals);
    const std::string_view outcome = rule.substr(equals + 1);
    if (target == "dependency") {
      const auto status = DependencyStatusFromName(outcome);
      if (!status) return bad("unknown dependency status");
      rules.push_back([&plan, status = *status](std::vector<TimedHold>&) { plan.SetDependencyStatus(status); });
      continue;
    }
    const auto colon = target.find(':');
    if (colon == std::string_view::npos) return bad("expected OPERATION:N before \"=\"");
    const auto operation = BackendOperationFromName(target.substr(0, colon));
    if (!operation) return bad("unknown operation");
    const std::string_view callText = target.substr(colon + 1);
    int nth = FaultPlan::kEveryCall;
    // The * is tested first and leaves nth at kEveryCall; otherwise 0, negative numbers and
    // trailing characters are refused.
    if (callText != "*" && (!ParseNumber(callText, nth) || nth < 1)) return bad("the call is a number from 1, or *");
    if (outcome == "cancel") {
      rules.push_back([&plan, op = *operation, nth](std::vector<TimedHold>&) { plan.Cancel(op, nth); });
    } else if (outcome.starts_with("fault:")) {
      int code = 0;
      if (!ParseNumber(outcome.substr(6), code)) return bad("fault takes an error code");
      // Copies the operation, nth and code because the closure outlives this turn of the loop; the
      // plan is held by reference, as the closures run before the function returns.
      rules.push_back([&plan, op = *operation, nth, code](std::vector<TimedHold>&) {
        plan.Fault(op, nth, code, "injected fault " + std::to_string(code));
      });
    } else if (outcome.starts_with("hold:")) {
      double seconds = 0;
      if (!ParseNumber(outcome.substr(5), seconds) || seconds < 0) return bad("hold takes seconds");
      // One held call stands for one call: a hold of every call would keep only the last.
      if (nth == FaultPlan::kEveryCall) return bad("hold names one call, not *");
      rules.push_back([&plan, op = *operation, nth, seconds](std::vector<TimedHold>& holds) {
        holds.push_back(TimedHold{plan.Hold(op, nth), seconds});
      });
    } else {
      return bad("the outcome is fault:CODE, cancel or hold:SECONDS");
    }
  }
  std::vector<TimedHold> holds;
  // The rules are added in text order, which matters because Decide takes the first fit, and they
  // go after rules the plan already has.
  for (const auto& add : rules) add(holds);
  return holds;
}

}  // namespace quarvel
