/*
 * Gives a component its link to its game object, its enabled state, its coroutines and its timed
 * method calls. The methods here check the component's own state and then hand the work to
 * EngineWorld, which holds the frame list, the routines and the delayed calls. Methods given by
 * name are looked up in TypeRegistry first. The runnable flag and the unused-hook bits exist both
 * here and in the frame list entry, so a change has to reach both.
 */
#include "platform/engine/Component.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "platform/core/Log.h"
#include "platform/engine/EngineWorld.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/engine/TypeRegistry.h"

namespace quarvel {

Component::Component() = default;
Component::~Component() = default;

Ref<SceneObject> Component::gameObject() const {
  if (gameObject_ == nullptr) return nullptr;
  return Ref<SceneObject>(gameObject_);
}

Ref<Transform> Component::transform() const {
  if (gameObject_ == nullptr) return nullptr;
  return gameObject_->transform();
}

void Component::SetEnabled(bool value) {
  if (enabled_ == value) return;
  // Stored before EngineWorld is called, so isActiveAndEnabled already gives the new answer during
  // that call. On an inactive or missing object only the flag changes.
  enabled_ = value;
  if (gameObject_ == nullptr || !gameObject_->activeInHierarchy_) return;
  if (value) {
    EngineWorld::EnableComponent(*this);
  } else {
    EngineWorld::DisableComponent(*this);
  }
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && gameObject_ != nullptr && gameObject_->activeInHierarchy_;
}

void Component::RefreshRunnable() {
  // Has to run after a change to any of these three flags, or the frame list keeps a stale copy.
  // An index of -1 means the component has no entry there.
  runnable_ = started_ && enableSent_ && !destroyPending_;
  if (listIndex_ != static_cast<std::size_t>(-1)) EngineWorld::frameList_[listIndex_].runnable = runnable_;
}

void Component::MarkUnused(std::uint8_t hook) {
  unusedHooks_ |= hook;
  if (listIndex_ != static_cast<std::size_t>(-1)) EngineWorld::frameList_[listIndex_].unusedHooks = unusedHooks_;
}

// The base hooks only record that they were reached, which shows after the first call that the
// class has no override. An override must not call its base version, or its hook is marked as
// unused too.
void Component::Update() { MarkUnused(kNoUpdate); }
void Component::FixedUpdate() { MarkUnused(kNoFixedUpdate); }
void Component::LateUpdate() { MarkUnused(kNoLateUpdate); }
void Component::OnGUI() { MarkUnused(kNoGui); }

Ref<Coroutine> Component::StartCoroutine(Routine routine) {
  if (!routine.valid()) return nullptr;
  // Only the object has to be active; enabled_ is not tested, so a disabled component can still
  // start a routine.
  if (gameObject_ == nullptr || !gameObject_->activeInHierarchy_ || IsDestroyed()) {
    Log::Error("Coroutine couldn't be started because the game object '{}' is inactive!",
               gameObject_ != nullptr ? gameObject_->name : std::string());
    return nullptr;
  }
  return EngineWorld::Start(*this, std::move(routine), std::string());
}

Ref<Coroutine> Component::StartCoroutine(std::string_view methodName) { return StartCoroutine(methodName, Argument{}); }

Ref<Coroutine> Component::StartCoroutine(std::string_view methodName, const Argument& argument) {
  const MethodInfo* method = TypeRegistry::FindMethod(*this, methodName);
  if (method == nullptr || !method->routine) {
    Log::Error("Coroutine '{}' couldn't be started: {} has no such routine.", methodName, TypeName());
    return nullptr;
  }
  // Tested before the routine is made, so the registered method is not called at all for an
  // inactive object.
  if (gameObject_ == nullptr || !gameObject_->activeInHierarchy_ || IsDestroyed()) {
    Log::Error("Coroutine couldn't be started because the game object '{}' is inactive!",
               gameObject_ != nullptr ? gameObject_->name : std::string());
    return nullptr;
  }
  // The method may give no routine or an invalid one; the caller then gets none, without a log
  // entry.
  std::optional<Routine> routine = method->routine(*this, argument);
  if (!routine || !routine->valid()) return nullptr;
  return EngineWorld::Start(*this, std::move(*routine), std::string(methodName));
}

void Component::StopCoroutine(const Ref<Coroutine>& coroutine) {
  // A routine owned by another component is left running.
  if (coroutine.IsNone() || coroutine->owner() != this) return;
  coroutine->Stop();
}

void Component::StopCoroutine(std::string_view methodName) { EngineWorld::StopRoutines(*this, methodName); }

void Component::StopAllCoroutines() { EngineWorld::StopRoutines(*this); }

// The negative repeat time passes the rate check in InvokeRepeating, which refuses only values
// above 0 and up to 0.00001.
void Component::Invoke(std::string_view methodName, float seconds) { InvokeRepeating(methodName, seconds, -1.0f); }

void Component::InvokeRepeating(std::string_view methodName, float seconds, float repeatSeconds) {
  const MethodInfo* method = TypeRegistry::FindMethod(*this, methodName);
  Ref<Component> self(this);
  if (method == nullptr || !method->call || self.IsNone()) {
    Log::Error("Trying to Invoke method: {}.{} couldn't be called.", TypeName(), methodName);
    return;
  }
  if (repeatSeconds > 0.0f && repeatSeconds <= 0.00001f) {
    // A rate this small would call the method on every frame forever.
    Log::Error("Invoke repeat rate has to be larger than 0.00001 ({}.{})", TypeName(), methodName);
    return;
  }
  EngineWorld::DelayedCall call;
  call.target = std::move(self);
  call.method = std::string(methodName);
  // A negative delay counts as 0: at time 12.0, a delay of -3 is due at 12.0 and one of 0.5 at
  // 12.5.
  call.due = Time::timeAsDouble() + static_cast<double>(std::max(seconds, 0.0f));
  call.repeatSeconds = repeatSeconds;
  // Set only when no delay was asked for and updateStarted() is still false; a delay of 0.5 leaves
  // it false at any time.
  call.beforeUpdate = seconds <= 0.0f && !EngineWorld::updateStarted();
  EngineWorld::AddDelayedCall(std::move(call));
}

// A null name stands for every method of this component; the overload below narrows it to one.
void Component::CancelInvoke() { EngineWorld::CancelDelayedCalls(*this, nullptr); }

void Component::CancelInvoke(std::string_view methodName) {
  const std::string name(methodName);
  // The pointer leads to a local copy, so it is valid only for the length of this call.
  EngineWorld::CancelDelayedCalls(*this, &name);
}

bool Component::IsInvoking() const { return EngineWorld::HasDelayedCalls(*this, nullptr); }

bool Component::IsInvoking(std::string_view methodName) const {
  const std::string name(methodName);
  return EngineWorld::HasDelayedCalls(*this, &name);
}

}  // namespace quarvel
