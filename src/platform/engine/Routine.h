// Timed routines on C++20 coroutines: a component method returning Routine may co_await
// NextFrame(), WaitForSeconds(s), WaitForSecondsRealtime(s), WaitUntil(f), WaitWhile(f),
// WaitForEndOfFrame(), a Task<T> (gives the ended task back), another Routine (runs it as a
// nested routine and waits for it) or a Ref<Coroutine>. Component::StartCoroutine runs the body
// at once up to its first wait; the main loop resumes it afterwards, always on the main thread.
// The engine owns a started routine through its Coroutine handle; a stopped routine is
// destroyed without resuming.
#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/core/Dispatcher.h"
#include "platform/core/Ref.h"
#include "platform/core/Task.h"
#include "platform/engine/Fwd.h"

namespace quarvel {

// Resumes in the next frame, after every Update of that frame.
struct NextFrame {};
// Resumes in the first frame whose (scaled) time is at least `seconds` after the wait began.
struct WaitForSeconds {
  explicit WaitForSeconds(float waitSeconds) : seconds(waitSeconds) {}
  float seconds;
};
// As WaitForSeconds, on unscaled time.
struct WaitForSecondsRealtime {
  explicit WaitForSecondsRealtime(float waitSeconds) : seconds(waitSeconds) {}
  float seconds;
};
// Resumes in the first later frame in which `condition` returns true (checked once per frame).
struct WaitUntil {
  explicit WaitUntil(std::function<bool()> test) : condition(std::move(test)) {}
  std::function<bool()> condition;
};
// Resumes in the first later frame in which `condition` returns false.
struct WaitWhile {
  explicit WaitWhile(std::function<bool()> test) : condition(std::move(test)) {}
  std::function<bool()> condition;
};
// Resumes at the end of the current frame, after the GUI pass and rendering.
struct WaitForEndOfFrame {};

enum class RoutineWait {
  None = 0,
  NextFrame = 1,
  Seconds = 2,
  RealSeconds = 3,
  Until = 4,
  While = 5,
  Task = 6,
  Nested = 7,
  EndOfFrame = 8
};

namespace detail {

// What a suspended routine waits for; read by the main loop.
struct RoutineState {
  RoutineWait wait = RoutineWait::None;
  double until = 0.0;  // Seconds: scaled time; RealSeconds: unscaled time
  int frame = 0;       // frame in which the wait began; resumption only in later frames
  std::function<bool()> condition;
  std::shared_ptr<Coroutine> awaited;  // Nested: the routine waited for
  std::weak_ptr<Coroutine> self;       // set when started
  Component* owner = nullptr;
};

[[nodiscard]] int RoutineFrame();
[[nodiscard]] double RoutineTime();
[[nodiscard]] double RoutineRealTime();
// Main thread, from the dispatcher: resumes a routine whose awaited task ended, if it still waits.
void ResumeAfterTask(const std::weak_ptr<Coroutine>& coroutine);
[[nodiscard]] bool CoroutineDone(const Coroutine& coroutine);
// Whether the routine was stopped (or ended) while it runs, so an await must not go on.
[[nodiscard]] bool RoutineStopped(const std::weak_ptr<Coroutine>& coroutine);

}  // namespace detail

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle handle) : handle_(handle) {}
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  [[nodiscard]] bool valid() const { return static_cast<bool>(handle_); }
  [[nodiscard]] bool done() const { return !handle_ || handle_.done(); }
  [[nodiscard]] Handle handle() const { return handle_; }
  // Destroys the coroutine frame (never while it runs).
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

 private:
  Handle handle_;
};

namespace detail {
// Starts `routine` as a nested routine of `owner` (runs it up to its first wait).
std::shared_ptr<Coroutine> StartNested(Component* owner, Routine routine);
void LogRoutineException(const char* what);
}  // namespace detail

struct Routine::promise_type {
  detail::RoutineState state;

  Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() {}
  // The rethrow is how a coroutine reads its exception, and catch (...) below takes every one.
  // NOLINTNEXTLINE(bugprone-exception-escape)
  void unhandled_exception() noexcept {
    try {
      throw;
    } catch (const std::exception& e) {
      detail::LogRoutineException(e.what());
    } catch (...) {
      detail::LogRoutineException("unknown exception");
    }
  }

  struct Suspend {
    bool ready = false;
    bool await_ready() const noexcept { return ready; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
  };

  Suspend Wait(RoutineWait wait) {
    state.wait = wait;
    state.frame = detail::RoutineFrame();
    return {};
  }
  Suspend await_transform(NextFrame) { return Wait(RoutineWait::NextFrame); }
  Suspend await_transform(WaitForEndOfFrame) { return Wait(RoutineWait::EndOfFrame); }
  Suspend await_transform(WaitForSeconds w) {
    state.until = detail::RoutineTime() + static_cast<double>(w.seconds);
    return Wait(RoutineWait::Seconds);
  }
  Suspend await_transform(WaitForSecondsRealtime w) {
    state.until = detail::RoutineRealTime() + static_cast<double>(w.seconds);
    return Wait(RoutineWait::RealSeconds);
  }
  Suspend await_transform(WaitUntil w) {
    state.condition = std::move(w.condition);
    return Wait(RoutineWait::Until);
  }
  Suspend await_transform(WaitWhile w) {
    state.condition = std::move(w.condition);
    return Wait(RoutineWait::While);
  }
  // Goes on at once, unless this routine was stopped in the step that awaits: then it suspends
  // for good, and the engine drops it when the step returns.
  Suspend GoOn() {
    if (!detail::RoutineStopped(state.self)) return Suspend{true};
    state.wait = RoutineWait::None;
    return Suspend{false};
  }
  Suspend await_transform(Routine nested) {
    auto child = detail::StartNested(state.owner, std::move(nested));
    if (!child || detail::CoroutineDone(*child)) return GoOn();
    state.awaited = std::move(child);
    return Wait(RoutineWait::Nested);
  }
  Suspend await_transform(const Ref<Coroutine>& other) {
    if (other.IsNone() || detail::CoroutineDone(*other)) return GoOn();
    state.awaited = other.Shared();
    return Wait(RoutineWait::Nested);
  }

  template <class T>
  struct TaskAwaiter {
    Task<T> task;
    promise_type* promise;
    bool await_ready() const { return task.IsCompleted() && !detail::RoutineStopped(promise->state.self); }
    void await_suspend(std::coroutine_handle<>) const {
      if (detail::RoutineStopped(promise->state.self)) return;  // dropped when the step returns
      promise->Wait(RoutineWait::Task);
      task.OnEnded(
          [self = promise->state.self] { MainThreadDispatcher::Post([self] { detail::ResumeAfterTask(self); }); });
    }
    Task<T> await_resume() const { return task; }
  };
  template <class T>
  TaskAwaiter<T> await_transform(const Task<T>& task) {
    return TaskAwaiter<T>{task, this};
  }
};

// The handle of a started routine. Owned by the engine until the routine ends or is stopped;
// a Ref to it tests as none afterwards.
class Coroutine : public Object {
 public:
  Coroutine(Component* owner, Routine routine, std::string methodName);
  ~Coroutine() override;

  // Finished, stopped, or its owner went away.
  [[nodiscard]] bool isDone() const { return finished_ || stopped_; }
  [[nodiscard]] const std::string& methodName() const { return methodName_; }
  [[nodiscard]] Component* owner() const { return owner_; }
  [[nodiscard]] RoutineWait waitingFor() const;

  // Engine side: runs the body up to its next wait. Stops the routine's frame when it was
  // stopped during the step.
  void Resume();
  // Engine side: ends the routine without resuming it (now, or once its current step returns).
  void Stop();
  [[nodiscard]] detail::RoutineState& state();

 private:
  Component* owner_;
  Routine routine_;
  std::string methodName_;
  bool running_ = false;
  bool stopped_ = false;
  bool finished_ = false;
};

}  // namespace quarvel
