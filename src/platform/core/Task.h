// Task<T>: the result of asynchronous work, ending completed (with a value), faulted (with an
// Error) or cancelled. Producers finish it through a TaskCompletionSource from any thread.
// ContinueWith runs its callback on the thread that finishes the task (or at once when it has
// already ended); ContinueWithOnMainThread posts it to the main-thread dispatcher. A callback that
// throws faults the continuation's task with errc::kException; nothing escapes. `co_await task`
// in a coroutine resumes it on the main thread after the task ends.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Assert.h"
#include "platform/core/Dispatcher.h"
#include "platform/core/Error.h"
#include "platform/core/SpinWait.h"
#include "platform/core/WorkerPool.h"

namespace quarvel {

enum class TaskStatus { Running = 0, Completed = 1, Faulted = 2, Canceled = 3 };

template <class T>
class Task;
template <class T>
class TaskCompletionSource;

namespace detail {

template <class T>
using TaskValue = std::conditional_t<std::is_void_v<T>, Unit, T>;

template <class T>
struct TaskState {
  std::mutex mutex;
  std::condition_variable ended;
  TaskStatus status = TaskStatus::Running;
  std::optional<TaskValue<T>> value;
  Error error;
  std::vector<std::function<void()>> continuations;
  std::atomic<bool> hasEnded{false};  // mirrors status != Running, for waiters that spin first

  // Returns false when the task had already ended (the first ending wins).
  template <class Apply>
  bool Finish(TaskStatus newStatus, Apply&& apply) {
    std::vector<std::function<void()>> toRun;
    {
      std::lock_guard lock(mutex);
      if (status != TaskStatus::Running) return false;
      apply(*this);
      status = newStatus;
      hasEnded.store(true, std::memory_order_release);
      toRun.swap(continuations);
    }
    ended.notify_all();
    for (auto& c : toRun) c();
    return true;
  }

  void OnEnded(std::function<void()> callback) {
    {
      std::lock_guard lock(mutex);
      if (status == TaskStatus::Running) {
        continuations.push_back(std::move(callback));
        return;
      }
    }
    callback();
  }
};

// Whether a continuation's return type is a Task, and the value type its result task gets.
template <class X>
struct IsTask : std::false_type {
  using Value = X;
};
template <class X>
struct IsTask<Task<X>> : std::true_type {
  using Value = X;
};

// Runs `produce` and ends `source` with its outcome: its value, the outcome of the Task it
// returns, or errc::kException when it throws. Defined after Task.
template <class U, class Produce>
void Settle(const TaskCompletionSource<U>& source, Produce&& produce);

}  // namespace detail

template <class T>
class TaskCompletionSource {
 public:
  TaskCompletionSource() : state_(std::make_shared<detail::TaskState<T>>()) {}

  [[nodiscard]] Task<T> GetTask() const { return Task<T>(state_); }

  template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
  bool SetResult(detail::TaskValue<U> value) const {
    return state_->Finish(TaskStatus::Completed, [&](auto& s) { s.value.emplace(std::move(value)); });
  }
  template <class U = T, class = std::enable_if_t<std::is_void_v<U>>>
  bool SetResult() const {
    return state_->Finish(TaskStatus::Completed, [](auto& s) { s.value.emplace(); });
  }
  bool SetError(Error error) const {
    return state_->Finish(TaskStatus::Faulted, [&](auto& s) { s.error = std::move(error); });
  }
  bool SetCanceled() const {
    return state_->Finish(TaskStatus::Canceled, [](auto&) {});
  }
  // Completes with the value of `result`, or faults with its error.
  bool SetFrom(Result<detail::TaskValue<T>> result) const {
    if (!result.Ok()) return SetError(result.GetError());
    if constexpr (std::is_void_v<T>) {
      return SetResult();
    } else {
      return SetResult(std::move(result).Value());
    }
  }

 private:
  std::shared_ptr<detail::TaskState<T>> state_;
};

template <class T>
class [[nodiscard]] Task {
 public:
  using ValueType = T;

  // A default Task is already cancelled: it stands for work that never started.
  Task() : Task(Canceled()) {}
  explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

  template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
  static Task FromResult(detail::TaskValue<U> value) {
    TaskCompletionSource<T> source;
    source.SetResult(std::move(value));
    return source.GetTask();
  }
  template <class U = T, class = std::enable_if_t<std::is_void_v<U>>>
  static Task Done() {
    TaskCompletionSource<T> source;
    source.SetResult();
    return source.GetTask();
  }
  static Task FromError(Error error) {
    TaskCompletionSource<T> source;
    source.SetError(std::move(error));
    return source.GetTask();
  }
  static Task Canceled() {
    TaskCompletionSource<T> source;
    source.SetCanceled();
    return source.GetTask();
  }

  [[nodiscard]] TaskStatus Status() const {
    std::lock_guard lock(state_->mutex);
    return state_->status;
  }
  // Ended in any way, as the reference SDK's IsCompleted.
  [[nodiscard]] bool IsCompleted() const { return Status() != TaskStatus::Running; }
  [[nodiscard]] bool IsCompletedSuccessfully() const { return Status() == TaskStatus::Completed; }
  [[nodiscard]] bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
  [[nodiscard]] bool IsCanceled() const { return Status() == TaskStatus::Canceled; }

  // Only after the task completed successfully; the value is owned by the task and shared by
  // every copy of it.
  [[nodiscard]] const detail::TaskValue<T>& Result() const {
    std::lock_guard lock(state_->mutex);
    QUARVEL_ASSERT(state_->status == TaskStatus::Completed, "Task::Result() on a task that did not complete");
    return *state_->value;
  }
  // Only after the task faulted.
  [[nodiscard]] const Error& GetError() const {
    std::lock_guard lock(state_->mutex);
    return state_->error;
  }

  // Blocks the calling thread until the task ends (tools and tests; never the main loop).
  void Wait() const {
    // Backend calls often end within microseconds: look for a short while before sleeping, so
    // a blocking caller does not pay for a wake-up it did not need.
    if (SpinWait::For(std::chrono::microseconds(50),
                      [&] { return state_->hasEnded.load(std::memory_order_acquire); })) {
      return;
    }
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [&] { return state_->status != TaskStatus::Running; });
  }
  bool WaitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->ended.wait_for(lock, timeout, [&] { return state_->status != TaskStatus::Running; });
  }

  // Runs `f(task)` on the thread that ends this task. If f returns a Task<U>, the result is that
  // task's outcome; otherwise the result completes with f's return value.
  template <class F>
  auto ContinueWith(F f) const {
    return Continue(std::move(f), [](std::function<void()> run) { run(); });
  }
  // Runs `f(task)` on the main thread, through the dispatcher, after this task ends.
  template <class F>
  auto ContinueWithOnMainThread(F f) const {
    return Continue(std::move(f), [](std::function<void()> run) { MainThreadDispatcher::Post(std::move(run)); });
  }

  // Low-level hook: `callback` runs once the task ends, on the thread that ends it.
  void OnEnded(std::function<void()> callback) const { state_->OnEnded(std::move(callback)); }

  // co_await: suspends until the task ends, then resumes on the main thread. Routines of the
  // engine wrap this with their own liveness checks.
  struct Awaiter {
    Task task;
    bool await_ready() const { return task.IsCompleted(); }
    void await_suspend(std::coroutine_handle<> handle) const {
      task.OnEnded([handle] { MainThreadDispatcher::Post([handle] { handle.resume(); }); });
    }
    Task await_resume() const { return task; }
  };
  Awaiter operator co_await() const { return Awaiter{*this}; }

 private:
  template <class F, class Schedule>
  auto Continue(F f, Schedule schedule) const {
    using R = std::invoke_result_t<F, const Task&>;
    TaskCompletionSource<typename detail::IsTask<R>::Value> source;
    // The callback lives in this task's own state: a strong handle there would keep a task that
    // never ends (its source dropped, as at shutdown) and all its continuations alive for ever.
    // While the callback runs, the state is ending and alive.
    std::weak_ptr<detail::TaskState<T>> weak = state_;
    OnEnded([weak, source, f = std::move(f), schedule]() mutable {
      Task self(weak.lock());
      schedule([self, source, f = std::move(f)]() mutable { detail::Settle(source, [&]() -> R { return f(self); }); });
    });
    return source.GetTask();
  }

  template <class U, class Produce>
  friend void detail::Settle(const TaskCompletionSource<U>& source, Produce&& produce);

  template <class U>
  static void Forward(const Task<U>& from, const TaskCompletionSource<U>& to) {
    switch (from.Status()) {
      case TaskStatus::Completed:
        if constexpr (std::is_void_v<U>) {
          to.SetResult();
        } else {
          to.SetResult(from.Result());
        }
        break;
      case TaskStatus::Faulted:
        to.SetError(from.GetError());
        break;
      default:
        to.SetCanceled();
        break;
    }
  }

  std::shared_ptr<detail::TaskState<T>> state_;
};

namespace detail {

template <class U, class Produce>
void Settle(const TaskCompletionSource<U>& source, Produce&& produce) {
  using R = std::invoke_result_t<Produce>;
  try {
    if constexpr (IsTask<R>::value) {
      R inner = produce();
      // Weak for the same reason as in Continue: the callback is stored in inner's own state.
      inner.OnEnded([weak = std::weak_ptr(inner.state_), source] { Task<U>::Forward(Task<U>(weak.lock()), source); });
    } else if constexpr (std::is_void_v<R>) {
      produce();
      source.SetResult();
    } else {
      source.SetResult(produce());
    }
  } catch (const std::exception& e) {
    source.SetError(Error(errc::kException, e.what()));
  } catch (...) {
    source.SetError(Error(errc::kException, "continuation threw"));
  }
}

}  // namespace detail

// Runs `work()` on the shared worker pool; the task ends with its value, or faults with
// errc::kException when it throws.
template <class F>
auto RunOnWorker(F work) {
  using R = std::invoke_result_t<F>;
  TaskCompletionSource<R> source;
  WorkerPool::Shared().Submit([source, work = std::move(work)]() mutable { detail::Settle(source, work); });
  return source.GetTask();
}

// Blocks until `task` ends and gives its value, or an Error whose message starts with `what`
// (a cancel becomes errc::kUnknown "<what>: cancelled"). For tools and tests; never the main loop.
template <class T>
[[nodiscard]] Result<detail::TaskValue<T>> WaitForResult(const Task<T>& task, const std::string& what) {
  task.Wait();
  if (task.IsCanceled()) return Error(errc::kUnknown, what + ": cancelled");
  if (task.IsFaulted()) return Error(task.GetError().code, what + ": " + task.GetError().message);
  if constexpr (std::is_void_v<T>) {
    return Unit{};
  } else {
    return task.Result();
  }
}

}  // namespace quarvel
