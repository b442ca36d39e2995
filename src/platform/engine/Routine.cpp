#include "platform/engine/Routine.h"

#include "platform/core/Log.h"
#include "platform/engine/Component.h"
#include "platform/engine/EngineWorld.h"
#include "platform/engine/Time.h"

namespace quarvel {

namespace detail {

int RoutineFrame() { return Time::frameCount(); }
double RoutineTime() { return Time::timeAsDouble(); }
double RoutineRealTime() { return Time::unscaledTimeAsDouble(); }

void ResumeAfterTask(const std::weak_ptr<Coroutine>& coroutine) {
  auto c = coroutine.lock();
  if (!c || c->isDone() || c->state().wait != RoutineWait::Task) return;
  Component* owner = c->owner();
  // A routine only goes on while its component is there and its object active; deactivation and
  // destruction stop routines anyway, this guards the window in between.
  if (owner == nullptr || owner->IsDestroyed() || !owner->gameObject() || !owner->gameObject()->activeInHierarchy()) {
    c->Stop();
    return;
  }
  c->Resume();
}

bool CoroutineDone(const Coroutine& coroutine) { return coroutine.isDone(); }

bool RoutineStopped(const std::weak_ptr<Coroutine>& coroutine) {
  auto c = coroutine.lock();
  return c != nullptr && c->isDone();
}

std::shared_ptr<Coroutine> StartNested(Component* owner, Routine routine) {
  if (owner == nullptr) return nullptr;
  return owner->StartCoroutine(std::move(routine)).Shared();
}

void LogRoutineException(const char* what) { Log::Exception("routine threw: {}", what); }

}  // namespace detail

Coroutine::Coroutine(Component* owner, Routine routine, std::string methodName)
    : owner_(owner), routine_(std::move(routine)), methodName_(std::move(methodName)) {}

Coroutine::~Coroutine() = default;

RoutineWait Coroutine::waitingFor() const {
  if (isDone() || !routine_.valid()) return RoutineWait::None;
  return routine_.handle().promise().state.wait;
}

detail::RoutineState& Coroutine::state() { return routine_.handle().promise().state; }

void Coroutine::Resume() {
  if (isDone() || !routine_.valid() || running_) return;
  auto keep = std::static_pointer_cast<Coroutine>(shared_from_this());
  state().wait = RoutineWait::None;
  running_ = true;
  routine_.handle().resume();
  running_ = false;
  if (stopped_) {
    routine_.Reset();
  } else if (routine_.done()) {
    finished_ = true;
    if (owner_ != nullptr) --owner_->routineCount_;
    routine_.Reset();
    ObjectAccess::MarkDestroyed(*this);
    // A routine awaiting this one goes on in the same frame.
    EngineWorld::ResumeWaitersOf(*this);
  }
}

void Coroutine::Stop() {
  if (isDone()) return;
  stopped_ = true;
  if (owner_ != nullptr) --owner_->routineCount_;
  ObjectAccess::MarkDestroyed(*this);
  // A routine that stops itself finishes its current step first; Resume drops it then.
  if (!running_) routine_.Reset();
}

}  // namespace quarvel
