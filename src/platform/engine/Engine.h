// The main loop and the engine-wide operations on objects (destroy, survive loads, find by
// type). One engine per process, driven from the main thread: the shell calls Initialise once,
// Step once per frame, and Shutdown at the end. Each Step runs, in order:
//   1. input fed since the last frame; Time advanced;
//   2. queued scene loads and unloads; Awake/OnEnable/Start of what became live (they see this
//      frame's time and input);
//   3. Input-phase systems; then, once per fixed step (Time::fixedDeltaTime, zero or more times a
//      frame), the Physics-phase systems, which send contact callbacks through SendCollision;
//      then BeforeUpdate-phase systems; then zero-delay delayed calls made before Update;
//   4. Update of every enabled component of active objects, in creation order;
//   5. routines (frame waits, then time waits), then due delayed calls;
//   then LateUpdate, in creation order. (Routines and delayed calls run between Update and
//   LateUpdate, where the reference engine runs them, so a routine resumed by NextFrame sees
//   this frame's Update results and LateUpdate sees the routine's.)
//   6. MainThreadDispatcher::Drain() (backend continuations, awaited tasks of routines), then
//      AfterUpdate-phase systems;
//   7. the GUI pass (GuiBegin-phase systems, OnGUI of enabled components, GuiEnd-phase systems,
//      once per GUI pass) and the Render-phase systems;
//   8. end of frame: Start of what became live during the frame, end-of-frame routine waits,
//      destruction of what was marked, and a requested quit.
// Components without their own Update, LateUpdate or OnGUI drop out of that pass after its
// first call (the default hooks report it), and plain Transforms never enter the frame list.
//
// "The reference engine", in comments across the platform, is Unity: the app's scenes,
// templates and tuning values were made for it, so this engine keeps its conventions wherever
// authored data or the app's behaviour depend on them (the frame order above, scene objects
// and components, left-handed y-up coordinates with angles in degrees, key codes, camera clear
// flags, the text forms of values). Where a comment says what the reference engine does, this
// engine does the same on purpose.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Fwd.h"
#include "platform/engine/SceneObject.h"

namespace quarvel {

struct EngineOptions {
  std::filesystem::path assetsRoot;  // holds build.json, scenes/ and templates/; may be empty
  std::filesystem::path dataPath;    // the persistent data folder; made when missing
  bool virtualClock = false;         // Step() without a delta then advances by 1/60 s
  int screenWidth = 1080;
  int screenHeight = 1920;
  std::string version = "1.0.0";
};

enum class CollisionPhase { Enter = 0, Stay = 1, Exit = 2 };

class Engine {
 public:
  // Binds the main thread, drops work still queued on the dispatcher, resets
  // Time/Input/Screen/Application, reads the build list from
  // assets/build.json when present. An error for an unreadable build file or data folder (the
  // engine is still usable with an empty build list).
  static Status Initialise(EngineOptions options);
  // Unloads every scene (OnDisable, OnDestroy), drops templates, routines, delayed calls,
  // queued dispatcher work, resets Time, Input, Screen, Application and SystemInfo, and calls
  // the reset of every registered frame system (FrameSystems.h): the one place where state that
  // outlives scenes goes back to its start, so tests need no resets of their own. Safe to call
  // twice.
  static void Shutdown();
  [[nodiscard]] static bool IsInitialised() { return initialised_; }
  [[nodiscard]] static const EngineOptions& options() { return options_; }

  // One frame that lasted `deltaSeconds` (virtual clock, or a delta the shell measured).
  static void Step(float deltaSeconds);
  // One frame on the engine's own clock: the real time since the last frame, or 1/60 s on the
  // virtual clock.
  static void Step();
  [[nodiscard]] static bool inFrame() { return inFrame_; }

  // Destroys a SceneObject (with its hierarchy) or a Component at the end of the frame, or after
  // `seconds`. A component gets OnDisable at once and no further Update. Not cancelled by
  // deactivation. The Transform cannot be destroyed on its own (logs an error).
  static void Destroy(const Ref<Object>& target, float seconds = 0.0f);
  // OnDisable and OnDestroy inside the call; the target tests as none on return.
  static void DestroyImmediate(const Ref<Object>& target);
  // Keeps a root object (or a component's root object) and its hierarchy across Single loads.
  // On a non-root object it logs a warning and does nothing.
  static void DontDestroyOnLoad(const Ref<Object>& target);

  template <class T>
  [[nodiscard]] static Ref<T> FindObjectOfType(bool includeInactive = false);
  // Components of type T on live objects of the loaded scenes, in creation order of the objects.
  template <class T>
  [[nodiscard]] static std::vector<Ref<T>> FindObjectsOfType(bool includeInactive = false);

  // Sends a contact callback to every component of an active object (disabled ones included,
  // so a contact can enable a behaviour). The physics module calls this from its hook.
  static void SendCollision(SceneObject& target, CollisionPhase phase, const Collision& collision);

  // How many times the GUI pass runs per frame (layout and repaint passes); at least 1.
  static void SetGuiPasses(int passes);

 private:
  static bool initialised_;
  static bool inFrame_;
  static EngineOptions options_;
  static std::chrono::steady_clock::time_point lastRealFrame_;  // real clock: the previous frame
  static bool hasRealFrame_;
  static double fixedAccumulator_;  // scaled seconds not yet covered by fixed steps
};

template <class T>
Ref<T> Engine::FindObjectOfType(bool includeInactive) {
  for (SceneObject* o : SceneObject::LiveObjects()) {
    if (o == nullptr || (!includeInactive && !o->activeInHierarchy())) continue;
    if (auto c = o->GetComponent<T>()) return c;
  }
  return nullptr;
}

template <class T>
std::vector<Ref<T>> Engine::FindObjectsOfType(bool includeInactive) {
  std::vector<Ref<T>> found;
  for (SceneObject* o : SceneObject::LiveObjects()) {
    if (o == nullptr || (!includeInactive && !o->activeInHierarchy())) continue;
    auto more = o->GetComponents<T>();
    found.insert(found.end(), more.begin(), more.end());
  }
  return found;
}

// The forms app code writes.
inline void Destroy(const Ref<Object>& target, float seconds = 0.0f) { Engine::Destroy(target, seconds); }
inline void DestroyImmediate(const Ref<Object>& target) { Engine::DestroyImmediate(target); }
inline void DontDestroyOnLoad(const Ref<Object>& target) { Engine::DontDestroyOnLoad(target); }
template <class T>
[[nodiscard]] Ref<T> FindObjectOfType(bool includeInactive = false) {
  return Engine::FindObjectOfType<T>(includeInactive);
}
template <class T>
[[nodiscard]] std::vector<Ref<T>> FindObjectsOfType(bool includeInactive = false) {
  return Engine::FindObjectsOfType<T>(includeInactive);
}

}  // namespace quarvel
