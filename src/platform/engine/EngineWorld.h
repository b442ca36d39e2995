// Internal to platform/engine: the engine's running state shared by its source files (the live
// object list, the frame list, queued Starts, routines, delayed calls, queued destruction) and
// the lifecycle steps that walk it. Not for use outside this folder. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"

namespace quarvel {

class EngineWorld {
 public:
  struct DelayedCall {
    Ref<Component> target;
    std::string method;
    double due = 0.0;
    double repeatSeconds = -1.0;  // < 0: once
    bool beforeUpdate = false;    // zero delay, made before this frame's Update: runs before it
  };
  struct PendingDestroy {
    Ref<Object> target;
    double due = 0.0;  // scaled time; -1: this frame's end
  };

  // A live object joins or leaves the searchable list; its components join the frame list.
  static void Register(SceneObject& object);
  static void Unregister(SceneObject& object);
  static void AddToFrameList(Component& component);
  static void RemoveFromFrameList(Component& component);

  // Brings a hierarchy whose root was just placed in a loaded scene to life.
  static void MakeHierarchyLive(SceneObject& root);
  // Recomputes activeInHierarchy of `object` from its flag and its parent, running Awake,
  // OnEnable, OnDisable where it flips, and does the same for its descendants.
  static void UpdateActivation(SceneObject& object);
  static void EnableComponent(Component& component);
  static void DisableComponent(Component& component);
  static void QueueStart(Component& component);
  static void FlushStarts();

  // Destruction now: OnDisable of the hierarchy, OnDestroy parent before child, then release.
  static void DestroyObjectNow(SceneObject& root);
  static void DestroyComponentNow(Component& component);
  // Releases a hierarchy that was never live (failed scene build, templates): no callbacks.
  static void Discard(SceneObject& root);
  // Marks one object and its components destroyed and lets go of its components and children
  // (they wait in the graveyard until the end of the frame).
  static void Release(SceneObject& object);
  static void QueueDestroy(const Ref<Object>& target, double due);
  static void ProcessDestroyQueue(bool endOfFrame);

  // Routines and delayed calls.
  static Ref<Coroutine> Start(Component& owner, Routine routine, std::string methodName);
  static void StopRoutines(Component& owner);
  static void StopRoutines(Component& owner, std::string_view methodName);
  static void ResumeRoutines(bool endOfFrame);
  static void ResumeWaitersOf(const Coroutine& finished);
  static void AddDelayedCall(DelayedCall call);
  static void CancelDelayedCalls(const Component& owner, const std::string* methodName);
  static bool HasDelayedCalls(const Component& owner, const std::string* methodName);
  // Due delayed calls; with `beforeUpdateOnly`, only the zero-delay ones made before Update.
  static void RunDelayedCalls(bool beforeUpdateOnly = false);
  // Update started this frame: zero-delay calls made from here on wait for the delayed-call pass.
  static void BeginUpdate() { updateStarted_ = true; }
  [[nodiscard]] static bool updateStarted() { return updateStarted_; }

  // The frame passes.
  static void RunUpdate();
  static void RunFixedUpdate();
  static void RunLateUpdate();
  static void RunGui();
  static void Quit();
  static void EndFrame();
  static void Reset();

  // Runs a hook, logging what it throws so no exception leaves the frame.
  template <class F>
  static void Guard(const Component& component, const char* hook, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      LogHookException(component, hook, e.what());
    } catch (...) {
      LogHookException(component, hook, "unknown exception");
    }
  }
  static void LogHookException(const Component& component, const char* hook, const char* what);

  static std::vector<SceneObject*> liveObjects_;
  // One slot per behaviour of a live object, in creation order. The flags are copies of the
  // component's own, so passes skip components without touching their memory.
  struct FrameEntry {
    Component* component = nullptr;
    bool runnable = false;
    std::uint8_t unusedHooks = 0;
  };
  static std::vector<FrameEntry> frameList_;
  // Runs `hook` on every runnable component of the frame list that has not opted out of it.
  template <class Call>
  static void RunPass(std::uint8_t skipFlag, const char* name, Call call);
  static std::size_t frameHoles_;
  static std::size_t liveHoles_;
  static std::vector<Ref<Component>> startQueue_;
  static std::vector<std::shared_ptr<Coroutine>> coroutines_;
  static std::vector<DelayedCall> delayedCalls_;
  static std::vector<PendingDestroy> destroyQueue_;
  // Released links of destroyed objects, dropped at the end of the frame so memory a running
  // hook may still touch stays valid until then.
  static std::vector<std::shared_ptr<Object>> graveyard_;
  static int guiPasses_;
  static bool updateStarted_;
};

}  // namespace quarvel
