/*
 * Keeps the engine's flat lists of live objects, frame components, routines, delayed calls and
 * pending destroys, and sends the lifecycle hooks from them. UpdateActivation turns objects on and
 * off, EnableComponent queues Start, and FlushStarts runs it. Destruction sends the last hooks,
 * marks objects destroyed and blanks their list slots. Their owning pointers move to the
 * graveyard, so raw pointers held by a running walk stay valid until EndFrame, Quit or Reset
 * clears it. Hooks may change nearly any of this state, so walks use snapshots, indices or
 * batches.
 */
#include "platform/engine/EngineWorld.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_set>

#include "platform/core/Log.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/engine/TypeRegistry.h"

namespace quarvel {

namespace {

// Drops the released links of destroyed objects. Their registered Ref fields are cleared first:
// components that refer to each other (or to themselves) would otherwise keep each other alive.
void ClearGraveyard(std::vector<std::shared_ptr<Object>>& graveyard) {
  for (const auto& held : graveyard) {
    if (auto* component = dynamic_cast<Component*>(held.get()); component != nullptr && component->IsDestroyed()) {
      TypeRegistry::ReleaseFields(*component);
    }
  }
  graveyard.clear();
}

}  // namespace

std::vector<SceneObject*> EngineWorld::liveObjects_;
// A component's listIndex_ is its slot here. Removal blanks the slot instead of erasing it, so
// other indices and a walk in progress stay correct.
std::vector<EngineWorld::FrameEntry> EngineWorld::frameList_;
std::size_t EngineWorld::frameHoles_ = 0;
std::size_t EngineWorld::liveHoles_ = 0;
std::vector<Ref<Component>> EngineWorld::startQueue_;
std::vector<std::shared_ptr<Coroutine>> EngineWorld::coroutines_;
std::vector<EngineWorld::DelayedCall> EngineWorld::delayedCalls_;
std::vector<EngineWorld::PendingDestroy> EngineWorld::destroyQueue_;
// Owning pointers to destroyed objects and components, which keep their memory valid for code
// still on the call stack.
std::vector<std::shared_ptr<Object>> EngineWorld::graveyard_;
int EngineWorld::guiPasses_ = 1;
bool EngineWorld::updateStarted_ = false;

namespace {
constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
}

void EngineWorld::LogHookException(const Component& component, const char* hook, const char* what) {
  // The owner is null once the component was released, so the name falls back to an empty string.
  const SceneObject* object = component.owner();
  Log::Exception("{} of {} on '{}' threw: {}", hook, component.TypeName(), object ? object->name : std::string(), what);
}

void EngineWorld::Register(SceneObject& object) {
  if (object.liveIndex_ != kNoSlot) return;
  object.liveIndex_ = liveObjects_.size();
  liveObjects_.push_back(&object);
}

void EngineWorld::Unregister(SceneObject& object) {
  if (object.liveIndex_ == kNoSlot) return;
  // With five objects, removing slot 2 leaves a null there, and slots 3 and 4 keep their numbers.
  // Readers of the list must therefore skip nulls; EndFrame closes the holes later.
  liveObjects_[object.liveIndex_] = nullptr;
  object.liveIndex_ = kNoSlot;
  ++liveHoles_;
}

void EngineWorld::AddToFrameList(Component& component) {
  // A plain Transform has no per-frame hooks; leaving it out keeps the frame list to behaviours.
  // Transform subclasses (RectTransform) may have some, so they are listed.
  if (component.listIndex_ != kNoSlot || typeid(component) == typeid(Transform)) return;
  component.listIndex_ = frameList_.size();
  // The entry holds copies of the flags so RunPass can skip a component without touching its
  // memory. A change to the component's own flags has to reach this copy too.
  frameList_.push_back({&component, component.runnable_, component.unusedHooks_});
}

void EngineWorld::RemoveFromFrameList(Component& component) {
  if (component.listIndex_ == kNoSlot) return;
  frameList_[component.listIndex_] = FrameEntry{};
  component.listIndex_ = kNoSlot;
  ++frameHoles_;
}

void EngineWorld::MakeHierarchyLive(SceneObject& root) {
  // A hook run earlier in the same load (an Awake of another root) may have destroyed it.
  if (root.IsDestroyed() || root.transform_ == nullptr) return;
  // The whole hierarchy is made live and listed before the first hook runs, so an Awake on the
  // root already finds its children live.
  for (SceneObject* o : root.Hierarchy(true)) {
    if (o->IsDestroyed()) continue;
    o->live_ = true;
    o->isTemplate_ = false;
    Register(*o);
    for (auto& c : o->components_) AddToFrameList(*c);
  }
  UpdateActivation(root);
}

// Recomputes whether an object is active from its own flag and its parent's state, sends the
// matching hooks, then does the same for its children. An unchanged result ends the descent: when
// a parent turns on, a child whose own flag is off stays inactive and its subtree is not visited.
void EngineWorld::UpdateActivation(SceneObject& object) {
  const SceneObject* parent = object.ParentObject();
  const bool parentActive = parent == nullptr || parent->activeInHierarchy_;
  const bool target = object.live_ && !object.dying_ && object.activeSelf_ && parentActive;
  if (target == object.activeInHierarchy_) return;
  object.activeInHierarchy_ = target;
  if (target) object.wasActive_ = true;
  // Index loop: a hook may add components to this object while we walk them.
  for (std::size_t i = 0; i < object.components_.size(); ++i) {
    // Owns the component for this turn, since a hook may take it out of the list.
    std::shared_ptr<Component> c = object.components_[i];
    if (object.activeInHierarchy_ != target) break;  // a hook flipped the object back
    if (target) {
      if (!c->awoken_) {
        // Set before the call, so Awake isn't sent twice if the hook leads back here.
        c->awoken_ = true;
        Guard(*c, "Awake", [&] { c->Awake(); });
      }
      // Tested after Awake, which may have disabled the component or deactivated the object;
      // OnEnable is then not sent.
      if (object.activeInHierarchy_ && c->enabled_) EnableComponent(*c);
    } else {
      // DisableComponent leaves routines running, so deactivation stops them here, before
      // OnDisable.
      StopRoutines(*c);
      DisableComponent(*c);
    }
  }
  // A hook may have destroyed the object, in which case Release has cleared its transform.
  if (object.transform_ == nullptr) return;
  const auto children = object.transform_->children_;  // hooks may reparent
  for (const auto& child : children) UpdateActivation(*child);
}

void EngineWorld::EnableComponent(Component& c) {
  // enableSent_ pairs the two hooks: OnEnable isn't sent again until OnDisable has gone out. A
  // component that hasn't had Awake, or is on its way out, is refused.
  if (c.enableSent_ || c.destroyPending_ || !c.awoken_) return;
  c.enableSent_ = true;
  Guard(c, "OnEnable", [&] { c.OnEnable(); });
  // Start is queued and not called, so it runs at the next FlushStarts, after the OnEnable hooks
  // of the whole hierarchy.
  if (!c.started_) QueueStart(c);
  c.RefreshRunnable();
}

void EngineWorld::DisableComponent(Component& c) {
  if (!c.enableSent_) return;
  c.enableSent_ = false;
  // The runnable state is refreshed before the hook, with enableSent_ already clear, so OnDisable
  // sees the component as disabled.
  c.RefreshRunnable();
  Guard(c, "OnDisable", [&] { c.OnDisable(); });
}

void EngineWorld::QueueStart(Component& component) {
  if (component.startQueued_ || component.started_) return;
  Ref<Component> ref(&component);
  if (ref.IsNone()) return;
  component.startQueued_ = true;
  startQueue_.push_back(std::move(ref));
}

void EngineWorld::FlushStarts() {
  // Starts may make objects whose Starts join the queue; run until it is empty.
  while (!startQueue_.empty()) {
    std::vector<Ref<Component>> batch;
    // Swapping empties the queue before any hook runs; a Start that enables new components fills
    // the next batch without disturbing this one.
    batch.swap(startQueue_);
    for (auto& c : batch) {
      c->startQueued_ = false;
      // Conditions are tested again because an earlier Start may have changed them. If A's Start
      // disables B in the same batch, B is skipped here and EnableComponent queues it again when
      // it is next enabled.
      if (!c || c->started_ || !c->enableSent_ || c->destroyPending_) continue;
      c->started_ = true;
      Guard(*c, "Start", [&] { c->Start(); });
      c->RefreshRunnable();
    }
  }
}

void EngineWorld::DestroyObjectNow(SceneObject& root) {
  // The dying_ test ends recursion when a hook of this tree destroys the root again.
  if (root.IsDestroyed() || root.dying_) return;
  const std::shared_ptr<SceneObject> keep = std::static_pointer_cast<SceneObject>(root.shared_from_this());
  // OnDisable across the hierarchy first.
  for (SceneObject* o : root.Hierarchy(true)) o->dying_ = true;
  // Every object of the tree is marked dying, so this turns the whole active part off.
  UpdateActivation(root);
  // Then OnDestroy, parent before child. The hooks may add objects to the tree (OnDisable or
  // OnDestroy re-parenting or making children), so the tree is taken again until a round adds
  // nothing: whatever it holds at the end is released and leaves the live list.
  std::vector<std::shared_ptr<SceneObject>> held;
  // Addresses are enough to recognise an object, because `held` owns each one and its address
  // can't be reused meanwhile.
  std::unordered_set<const SceneObject*> taken;
  auto destroyHooks = [&](SceneObject& o) {
    const auto components = o.components_;
    for (const auto& c : components) {
      StopRoutines(*c);
      // A component that never had Awake gets no OnDestroy either.
      if (c->IsDestroyed() || !c->awoken_) continue;
      c->destroyPending_ = true;
      c->RefreshRunnable();
      Guard(*c, "OnDestroy", [&] { c->OnDestroy(); });
    }
  };
  // Hooks that keep adding children get a few rounds; what they add after that is released
  // without further calls.
  constexpr int kHookRounds = 8;
  // Round 0 takes the whole tree. If an OnDestroy adds one child, round 1 takes just that child.
  // Rounds 0 to 7 send hooks; from round 8 on, new objects are only held and marked. The loop ends
  // when a round finds nothing new.
  for (int round = 0;; ++round) {
    std::vector<SceneObject*> added;
    for (SceneObject* o : root.Hierarchy(true)) {
      if (taken.insert(o).second) added.push_back(o);
    }
    if (added.empty()) break;
    for (SceneObject* o : added) {
      held.push_back(std::static_pointer_cast<SceneObject>(o->shared_from_this()));
      // Objects of the original tree were marked and disabled above. One added since is turned off
      // here first, so its OnDisable still precedes its OnDestroy.
      if (o->dying_) continue;
      o->dying_ = true;
      if (round < kHookRounds) UpdateActivation(*o);
    }
    if (round >= kHookRounds) continue;
    for (SceneObject* o : added) destroyHooks(*o);
  }
  // Detach the root from whatever owns it.
  if (auto* list = root.transform_ != nullptr ? root.transform_->OwnerList() : nullptr) {
    auto it = std::find_if(list->begin(), list->end(), [&](const auto& p) { return p.get() == &root; });
    if (it != list->end()) {
      // Ownership passes to the graveyard before the erase, so the root outlives this call.
      graveyard_.push_back(*it);
      list->erase(it);
    }
    if (Transform* parent = root.transform_->parent_; parent != nullptr && parent->gameObject_ != nullptr) {
      const auto components = parent->gameObject_->components_;  // a hook may add components
      for (const auto& c : components) {
        Guard(*c, "OnTransformChildrenChanged", [&] { c->OnTransformChildrenChanged(); });
      }
    }
  }
  // Release unlinks an object from its children but not from its own parent, so the root's link is
  // cut here.
  if (root.transform_ != nullptr) root.transform_->parent_ = nullptr;
  // Mark and release.
  for (auto& o : held) Release(*o);
}

// Sends no hooks: it marks the object and its components destroyed, takes them off the lists and
// cuts their links. Those hooks must have run before, since components lose their owner here.
void EngineWorld::Release(SceneObject& o) {
  ObjectAccess::MarkDestroyed(o);
  Unregister(o);
  o.activeInHierarchy_ = false;
  o.live_ = false;
  for (auto& c : o.components_) {
    ObjectAccess::MarkDestroyed(*c);
    RemoveFromFrameList(*c);
    c->runnable_ = false;
    c->gameObject_ = nullptr;
    // Clearing components_ below could otherwise free a component whose hook is still running.
    graveyard_.push_back(c);
  }
  if (o.transform_ != nullptr) {
    for (auto& child : o.transform_->children_) {
      // Children are unlinked as well as kept, so a released child doesn't point at a parent that
      // may be freed before it.
      child->transform_->parent_ = nullptr;
      graveyard_.push_back(child);
    }
    o.transform_->children_.clear();
  }
  o.components_.clear();
  o.transform_ = nullptr;
  o.scene_ = nullptr;
}

void EngineWorld::DestroyComponentNow(Component& component) {
  if (component.IsDestroyed()) return;
  // Saved now because gameObject_ is cleared before the component is taken out of its owner's
  // list.
  SceneObject* object = component.gameObject_;
  auto keep = component.shared_from_this();
  StopRoutines(component);
  component.destroyPending_ = true;
  // Sends OnDisable if it is still owed. After Engine::Destroy without delay it has already gone
  // out, so enableSent_ is false and this does nothing.
  DisableComponent(component);
  if (component.awoken_) Guard(component, "OnDestroy", [&] { component.OnDestroy(); });
  ObjectAccess::MarkDestroyed(component);
  RemoveFromFrameList(component);
  component.runnable_ = false;
  component.gameObject_ = nullptr;
  if (object != nullptr) {
    auto& list = object->components_;
    // Searched for after the hooks, which may have added or removed components and moved its
    // place.
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &component; });
    if (it != list.end()) {
      graveyard_.push_back(*it);
      list.erase(it);
    }
  }
}

// Releases a tree that never went live, without any hooks. Each object enters the graveyard before
// its links are cut, so the remaining raw pointers from Hierarchy stay valid.
void EngineWorld::Discard(SceneObject& root) {
  for (SceneObject* o : root.Hierarchy(true)) {
    graveyard_.push_back(o->shared_from_this());
    Release(*o);
  }
}

// A negative due time means the end of the frame; zero or more is a moment in scaled time.
void EngineWorld::QueueDestroy(const Ref<Object>& target, double due) { destroyQueue_.push_back({target, due}); }

void EngineWorld::ProcessDestroyQueue(bool endOfFrame) {
  const double now = Time::timeAsDouble();
  // OnDestroy may destroy more; keep going until nothing due is left.
  bool any = true;
  while (any) {
    any = false;
    std::vector<PendingDestroy> due;
    // The predicate is true for entries to keep. At time 12 and end of frame, entries due at -1
    // and 11.5 are taken and one at 15 stays. The stable partition preserves the order of
    // requests.
    auto keepIt = std::stable_partition(destroyQueue_.begin(), destroyQueue_.end(), [&](const PendingDestroy& p) {
      return !((p.due < 0.0 && endOfFrame) || (p.due >= 0.0 && p.due <= now));
    });
    due.assign(std::make_move_iterator(keepIt), std::make_move_iterator(destroyQueue_.end()));
    // Taken out before any hook runs, since OnDestroy may add to this queue.
    destroyQueue_.erase(keepIt, destroyQueue_.end());
    for (auto& p : due) {
      // The target may have been destroyed by another route. It doesn't count as progress, so a
      // round of dead entries ends the loop.
      if (!p.target) continue;
      any = true;
      if (auto* object = dynamic_cast<SceneObject*>(p.target.Get())) {
        DestroyObjectNow(*object);
      } else if (auto* component = dynamic_cast<Component*>(p.target.Get())) {
        DestroyComponentNow(*component);
      }
    }
  }
}

Ref<Coroutine> EngineWorld::Start(Component& owner, Routine routine, std::string methodName) {
  auto coroutine = std::make_shared<Coroutine>(&owner, std::move(routine), std::move(methodName));
  coroutine->state().self = coroutine;
  coroutine->state().owner = &owner;
  ++owner.routineCount_;
  // Listed before its first run, so a routine that stops its owner's routines before its first
  // wait is found too.
  coroutines_.push_back(coroutine);
  coroutine->Resume();
  return Ref<Coroutine>(coroutine);
}

void EngineWorld::StopRoutines(Component& owner) {
  if (owner.routineCount_ <= 0) return;
  // Stopped routines stay in the list until ResumeRoutines removes finished ones; erasing here
  // could break a walk further up the stack.
  for (auto& c : coroutines_) {
    if (c->owner() == &owner) c->Stop();
  }
}

void EngineWorld::StopRoutines(Component& owner, std::string_view methodName) {
  if (owner.routineCount_ <= 0) return;
  for (auto& c : coroutines_) {
    if (c->owner() == &owner && c->methodName() == methodName) c->Stop();
  }
}

void EngineWorld::ResumeRoutines(bool endOfFrame) {
  if (coroutines_.empty()) return;
  const int frame = Time::frameCount();
  const double now = Time::timeAsDouble();
  const double realNow = Time::unscaledTimeAsDouble();
  // Snapshot: routines started while we resume wait for the next frame.
  const std::vector<std::shared_ptr<Coroutine>> snapshot = coroutines_;
  auto due = [&](Coroutine& c, bool timePass) {
    if (c.isDone()) return false;
    auto& s = c.state();
    // A wait recorded in frame 7 is first due in frame 8. This also keeps a routine resumed in the
    // first pass from running again in the second. End-of-frame waits are exempt and can end in
    // the frame they began.
    if (s.frame >= frame && s.wait != RoutineWait::EndOfFrame) return false;
    switch (s.wait) {
      case RoutineWait::EndOfFrame:
        return endOfFrame;
      case RoutineWait::NextFrame:
        return !endOfFrame && !timePass;
      case RoutineWait::Until:
        return !endOfFrame && !timePass && s.condition && s.condition();
      case RoutineWait::While:
        // Without a condition, While counts as false and resumes, whereas Until above stays
        // waiting.
        return !endOfFrame && !timePass && !(s.condition && s.condition());
      case RoutineWait::Nested:
        return !endOfFrame && !timePass && (!s.awaited || s.awaited->isDone());
      case RoutineWait::Seconds:
        return !endOfFrame && timePass && now >= s.until;
      case RoutineWait::RealSeconds:
        return !endOfFrame && timePass && realNow >= s.until;
      default:
        return false;
    }
  };
  // Frame waits first, then time waits.
  for (int pass = 0; pass < (endOfFrame ? 1 : 2); ++pass) {
    for (const auto& c : snapshot) {
      if (!due(*c, pass == 1)) continue;
      // Cleared before resuming, because the routine may set a new awaited routine as it runs.
      c->state().awaited.reset();
      c->Resume();
    }
  }
  std::erase_if(coroutines_, [](const std::shared_ptr<Coroutine>& c) { return c->isDone(); });
}

void EngineWorld::ResumeWaitersOf(const Coroutine& finished) {
  // Waiters are collected first, since resuming one may start routines and grow the list being
  // walked.
  std::vector<std::shared_ptr<Coroutine>> waiters;
  for (const auto& c : coroutines_) {
    if (!c->isDone() && c->waitingFor() == RoutineWait::Nested && c->state().awaited.get() == &finished) {
      waiters.push_back(c);
    }
  }
  for (const auto& c : waiters) {
    c->state().awaited.reset();
    c->Resume();
  }
}

void EngineWorld::AddDelayedCall(DelayedCall call) { delayedCalls_.push_back(std::move(call)); }

// A null method name matches every call of the owner.
void EngineWorld::CancelDelayedCalls(const Component& owner, const std::string* methodName) {
  std::erase_if(delayedCalls_, [&](const DelayedCall& d) {
    return d.target.Get() == &owner && (methodName == nullptr || d.method == *methodName);
  });
}

bool EngineWorld::HasDelayedCalls(const Component& owner, const std::string* methodName) {
  return std::any_of(delayedCalls_.begin(), delayedCalls_.end(), [&](const DelayedCall& d) {
    return d.target.Get() == &owner && d.target && (methodName == nullptr || d.method == *methodName);
  });
}

void EngineWorld::RunDelayedCalls(bool beforeUpdateOnly) {
  const double now = Time::timeAsDouble();
  // Take the due calls out first: a called method may Invoke or CancelInvoke again.
  std::vector<DelayedCall> due;
  for (auto it = delayedCalls_.begin(); it != delayedCalls_.end();) {
    if (!it->target) {
      it = delayedCalls_.erase(it);  // destruction drops pending calls
    } else if (beforeUpdateOnly && !it->beforeUpdate) {
      ++it;
    } else if (it->due <= now) {
      // The mark covers just the first run; a repeating call then takes its turns in the ordinary
      // pass after Update.
      it->beforeUpdate = false;
      due.push_back(*it);
      if (it->repeatSeconds > 0.0) {
        // The next time follows from the planned time, not from now, so repeats don't drift. A
        // call due at 1.0 every 0.5 s, first reached at 2.2, runs once and is next due at 1.5; it
        // catches up by one call per pass.
        it->due += it->repeatSeconds;
        ++it;
      } else {
        it = delayedCalls_.erase(it);
      }
    } else {
      ++it;
    }
  }
  for (auto& d : due) {
    // An earlier call in this batch may have destroyed the target.
    if (!d.target) continue;
    const MethodInfo* method = TypeRegistry::FindMethod(*d.target, d.method);
    // Names are looked up when the call is due, so an unregistered one is reported here and not
    // where Invoke was called.
    if (method == nullptr || !method->call) {
      Log::Error("Trying to Invoke method: {}.{} couldn't be called.", d.target->TypeName(), d.method);
      continue;
    }
    Guard(*d.target, "Invoke", [&] { method->call(*d.target, Argument{}); });
  }
}

template <class Call>
void EngineWorld::RunPass(std::uint8_t skipFlag, const char* name, Call call) {
  // How far ahead to fetch component memory: the list is flat, the components are not.
  constexpr std::size_t kPrefetchDistance = 8;
  // Index loop over a list that may grow while we walk it; new entries are not started yet.
  for (std::size_t i = 0; i < frameList_.size(); ++i) {
    // A copy, because a hook that adds components may reallocate the list and leave a reference
    // dangling.
    const FrameEntry entry = frameList_[i];
    if (!entry.runnable || (entry.unusedHooks & skipFlag) != 0) continue;
    if (i + kPrefetchDistance < frameList_.size()) __builtin_prefetch(frameList_[i + kPrefetchDistance].component);
    Component* c = entry.component;
    Guard(*c, name, [&] { call(*c); });
  }
}

void EngineWorld::RunUpdate() {
  RunPass(Component::kNoUpdate, "Update", [](Component& c) { c.Update(); });
}

void EngineWorld::RunFixedUpdate() {
  RunPass(Component::kNoFixedUpdate, "FixedUpdate", [](Component& c) { c.FixedUpdate(); });
}

void EngineWorld::RunLateUpdate() {
  RunPass(Component::kNoLateUpdate, "LateUpdate", [](Component& c) { c.LateUpdate(); });
}

void EngineWorld::RunGui() {
  for (int pass = 0; pass < guiPasses_; ++pass) {
    // Both GUI phases run in each pass, so what GuiBegin sets up is matched by a GuiEnd before the
    // next pass.
    FrameSystems::Run(FramePhase::GuiBegin, 0.0f);
    RunPass(Component::kNoGui, "OnGUI", [](Component& c) { c.OnGUI(); });
    FrameSystems::Run(FramePhase::GuiEnd, 0.0f);
  }
}

void EngineWorld::EndFrame() {
  updateStarted_ = false;
  // Starts come before end-of-frame waits, and both before destruction, so an object marked this
  // frame is still present for the routines. The graveyard is emptied last, after the final hooks.
  FlushStarts();
  ResumeRoutines(true);
  ProcessDestroyQueue(true);
  ClearGraveyard(graveyard_);
  // Close the holes left by destroyed entries once they are a good share of the lists.
  if (frameHoles_ > 64 && frameHoles_ * 4 > frameList_.size()) {
    std::erase_if(frameList_, [](const FrameEntry& e) { return e.component == nullptr; });
    // Slots have moved, so each component learns its new one; a stale index would make
    // RemoveFromFrameList blank another component's entry.
    for (std::size_t i = 0; i < frameList_.size(); ++i) frameList_[i].component->listIndex_ = i;
    frameHoles_ = 0;
  }
  if (liveHoles_ > 64 && liveHoles_ * 4 > liveObjects_.size()) {
    std::erase(liveObjects_, nullptr);
    for (std::size_t i = 0; i < liveObjects_.size(); ++i) liveObjects_[i]->liveIndex_ = i;
    liveHoles_ = 0;
  }
}

void EngineWorld::Quit() {
  // OnApplicationQuit reaches every component of an active object, disabled ones included.
  const auto objects = liveObjects_;
  for (SceneObject* o : objects) {
    // The snapshot holds raw pointers. An object destroyed by an earlier hook is kept in memory by
    // the graveyard, and Release made it inactive, so it is passed over.
    if (o == nullptr || !o->activeInHierarchy_) continue;
    const auto components = o->components_;
    for (const auto& c : components) Guard(*c, "OnApplicationQuit", [&] { c->OnApplicationQuit(); });
  }
  // Scenes are unloaded after the loop, so every quit hook runs before the unloading starts.
  SceneManager::Reset();
  ClearGraveyard(graveyard_);
}

void EngineWorld::Reset() {
  // Routines are stopped before the list lets go of them. No lifecycle hooks are sent from here;
  // Engine::Shutdown resets the scenes first.
  for (auto& c : coroutines_) c->Stop();
  coroutines_.clear();
  delayedCalls_.clear();
  destroyQueue_.clear();
  startQueue_.clear();
  ClearGraveyard(graveyard_);
  liveObjects_.clear();
  frameList_.clear();
  frameHoles_ = 0;
  liveHoles_ = 0;
  guiPasses_ = 1;
  updateStarted_ = false;
}

}  // namespace quarvel
