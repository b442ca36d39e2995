// A decorator over every backend service for failure-path tests: the n-th call of a chosen
// operation faults with a chosen code, is cancelled, or completes late (the real call runs, and
// its outcome is held until the test releases it). Everything else passes through to the
// wrapped services. A faulted or cancelled call never reaches the wrapped service, so nothing
// is written. Faults and cancels end at once on the calling thread; released calls end on the
// thread that releases them. The plan may be changed from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/App.h"
#include "platform/core/Error.h"

namespace quarvel {

enum class BackendOperation {
  DependencyCheck = 0,
  SignIn = 1,
  SignInAnonymously = 2,
  SignOut = 3,
  CreateUser = 4,
  GetUser = 5,
  GetUserByEmail = 6,
  DeleteUser = 7,
  ListUsers = 8,
  GetDocument = 9,
  SetDocument = 10,
  UpdateDocument = 11,
  DeleteDocument = 12,
  RunQuery = 13,
  CommitBatch = 14,
  ClearPersistence = 15,
  Terminate = 16,
  Download = 17,
  Upload = 18,
  ListObjects = 19,
  SetAnalyticsCollection = 20,
  GetAnalyticsCollection = 21,
};

// A call held back by the plan. Release lets its outcome through (at once if it has ended
// already, else when it ends).
class HeldCall {
 public:
  void Release();
  [[nodiscard]] bool Reached() const;  // the held call has been made
  [[nodiscard]] bool Released() const;

 private:
  friend class FaultPlan;
  void Attach(std::function<void()> deliver);
  mutable std::mutex mutex_;
  bool reached_ = false;
  bool released_ = false;
  std::function<void()> deliver_;
};

class FaultPlan {
 public:
  static constexpr int kEveryCall = 0;

  // `nth` counts calls of `operation` from the plan's creation, starting at 1; kEveryCall
  // applies to every later call.
  void Fault(BackendOperation operation, int nth, int code, std::string message = "injected fault");
  void Cancel(BackendOperation operation, int nth);
  [[nodiscard]] std::shared_ptr<HeldCall> Hold(BackendOperation operation, int nth);
  // The dependency check reports this status instead of the real one.
  void SetDependencyStatus(DependencyStatus status);
  void Clear();
  [[nodiscard]] int Calls(BackendOperation operation) const;

  // The decorators' side: counts the call and runs it, faults it, cancels it or holds it.
  template <class T>
  Task<T> Apply(BackendOperation operation, const std::function<Task<T>()>& call);
  [[nodiscard]] std::optional<DependencyStatus> DependencyStatusOverride() const;

 private:
  enum class Action { Pass = 0, Fault = 1, Cancel = 2, Hold = 3 };
  struct Rule {
    BackendOperation operation;
    int nth;
    Action action;
    int code = 0;
    std::string message;
    std::shared_ptr<HeldCall> held;
  };
  struct Decision {
    Action action = Action::Pass;
    int code = 0;
    std::string message;
    std::shared_ptr<HeldCall> held;
  };
  Decision Decide(BackendOperation operation);

  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::map<BackendOperation, int> calls_;
  std::optional<DependencyStatus> dependencyStatus_;
};

template <class T>
Task<T> FaultPlan::Apply(BackendOperation operation, const std::function<Task<T>()>& call) {
  Decision decision = Decide(operation);
  switch (decision.action) {
    case Action::Fault:
      return Task<T>::FromError(Error(decision.code, decision.message));
    case Action::Cancel:
      return Task<T>::Canceled();
    case Action::Hold: {
      Task<T> inner = call();
      TaskCompletionSource<T> outer;
      decision.held->Attach([inner, outer] {
        inner.OnEnded([inner, outer] {
          switch (inner.Status()) {
            case TaskStatus::Completed:
              if constexpr (std::is_void_v<T>) {
                outer.SetResult();
              } else {
                outer.SetResult(inner.Result());
              }
              break;
            case TaskStatus::Faulted:
              outer.SetError(inner.GetError());
              break;
            default:
              outer.SetCanceled();
              break;
          }
        });
      });
      return outer.GetTask();
    }
    case Action::Pass:
      break;
  }
  return call();
}

// The same services as `inner`, with every call going through `plan`.
[[nodiscard]] Backend WithFaults(const Backend& inner, std::shared_ptr<FaultPlan> plan);

// "SignIn", "GetDocument", ...: the enumerator's own name; none for an unknown one.
[[nodiscard]] std::optional<BackendOperation> BackendOperationFromName(std::string_view name);

// A call the plan text holds for a time; whoever runs the clock releases it that long after it
// was reached.
struct TimedHold {
  std::shared_ptr<HeldCall> call;
  double seconds = 0;
};

// Adds the rules of a plan written as text to `plan`: rules separated by ";", each
//   OPERATION:N=fault:CODE   the N-th call (from 1; "*" for every call) faults with CODE
//   OPERATION:N=cancel       it is cancelled
//   OPERATION:N=hold:SECONDS it runs, and its outcome is held back SECONDS (N a number)
//   dependency=STATUS        the dependency check reports STATUS ("UnavailableOther", ...)
// e.g. "GetDocument:1=fault:14;SignIn:*=cancel". A rule that does not parse is an error that
// names it, and nothing is added.
[[nodiscard]] Result<std::vector<TimedHold>> AddPlanRules(FaultPlan& plan, std::string_view text);

}  // namespace quarvel
