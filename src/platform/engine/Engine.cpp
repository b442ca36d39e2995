/*
 * Drives the engine: start-up and shutdown, the per-frame order of passes, and the operations that
 * destroy objects, keep them across scene loads or pass contacts to them. Both Step forms end in
 * Step(float), which advances Time first and then hands that frame's delta to the scene, physics,
 * update and render passes. Destroy mostly just queues work in EngineWorld, while DestroyImmediate
 * acts inside the call. All state is static, so Initialise has to put it back to its start before
 * the first Step. A quit asked for during a frame is held until that frame ends.
 */
#include "platform/engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/core/Dispatcher.h"
#include "platform/core/Log.h"
#include "platform/engine/Application.h"
#include "platform/engine/EngineWorld.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Screen.h"
#include "platform/engine/TemplateLibrary.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"

namespace quarvel {

bool Engine::initialised_ = false;
bool Engine::inFrame_ = false;
EngineOptions Engine::options_;

std::chrono::steady_clock::time_point Engine::lastRealFrame_;
bool Engine::hasRealFrame_ = false;
double Engine::fixedAccumulator_ = 0.0;

// ---- Time ----

float Time::deltaTime_ = 0.0f;
float Time::unscaledDeltaTime_ = 0.0f;
// The running totals are doubles because small deltas are added to a growing sum: past 262144
// seconds, about three days, a float could only move in steps of 1/32 s, coarser than one 60 Hz
// frame.
double Time::time_ = 0.0;
double Time::unscaledTime_ = 0.0;
int Time::frameCount_ = 0;
float Time::timeScale_ = 1.0f;
float Time::maximumDeltaTime_ = 1.0f / 3.0f;
float Time::fixedDeltaTime_ = 0.02f;

void Time::Advance(float unscaledSeconds) {
  // A negative delta counts as zero, so unscaled time cannot run backwards.
  const float unscaled = std::max(unscaledSeconds, 0.0f);
  unscaledDeltaTime_ = unscaled;
  // The cap comes before the scale and touches scaled time only. A 0.5 s hitch gives deltaTime
  // 0.333 at scale 1 and 0.667 at scale 2, while unscaledDeltaTime stays 0.5.
  deltaTime_ = std::min(unscaled, maximumDeltaTime_) * timeScale_;
  time_ += static_cast<double>(deltaTime_);
  unscaledTime_ += static_cast<double>(unscaled);
}

void Time::Reset() {
  deltaTime_ = 0.0f;
  unscaledDeltaTime_ = 0.0f;
  time_ = 0.0;
  unscaledTime_ = 0.0;
  frameCount_ = 0;
  timeScale_ = 1.0f;
  maximumDeltaTime_ = 1.0f / 3.0f;
  fixedDeltaTime_ = 0.02f;
}

// ---- Engine ----

Status Engine::Initialise(EngineOptions options) {
  // Initialising a running engine tears the old run down first, so its scenes and listeners do not
  // leak into the new one.
  if (initialised_) Shutdown();
  options_ = std::move(options);
  MainThreadDispatcher::BindToCurrentThread();
  MainThreadDispatcher::Clear();  // work posted for an earlier run has nobody to go to
  Time::Reset();
  Input::state().Reset();
  Screen::Reset();
  Screen::SetResolution(options_.screenWidth, options_.screenHeight);
  Application::Reset();
  Application::SetVersion(options_.version);
  SceneManager::SetBuildList({});
  // Forgets the last clock reading, so the first real-clock Step reports a delta of 0 instead of
  // the time since an earlier run.
  hasRealFrame_ = false;
  fixedAccumulator_ = 0.0;
  initialised_ = true;

  // Failures from here on do not undo the setup, as initialised_ is already true. Each one is
  // logged, but only the last is returned, so a build list error replaces a data folder error.
  Status status = OkStatus();
  if (!options_.dataPath.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options_.dataPath, error);
    if (error) {
      status = Error(errc::kIo, "cannot make the data folder " + options_.dataPath.string() + ": " + error.message());
      Log::Error("{}", status.GetError().message);
    }
    Application::SetPersistentDataPath(options_.dataPath.string());
  }
  if (!options_.assetsRoot.empty()) {
    const auto buildFile = options_.assetsRoot / "build.json";
    std::error_code unreadable;
    // A build.json that simply does not exist is no error and leaves the list empty; only a failed
    // check fills the error code and reaches the branch below.
    if (std::filesystem::exists(buildFile, unreadable)) {
      Status read = SceneManager::ReadBuildList(buildFile.string());
      if (!read.Ok()) {
        Log::Error("{}", read.GetError().message);
        status = read;
      }
    } else if (unreadable) {
      status = Error(errc::kIo, "cannot read the build list " + buildFile.string() + ": " + unreadable.message());
      Log::Error("{}", status.GetError().message);
    }
  }
  return status;
}

void Engine::Shutdown() {
  if (!initialised_) return;
  // Scenes go first, while the templates, the world and the scene listeners are still there for
  // any teardown hook that uses them.
  SceneManager::Reset();
  TemplateLibrary::Clear();
  EngineWorld::Reset();
  // Comes after the scene teardown, so work posted by its hooks is dropped too.
  MainThreadDispatcher::Clear();
  SceneManager::allScenes_.clear();
  SceneManager::dontDestroyScene_ = nullptr;
  SceneManager::sceneLoaded.RemoveAllListeners();
  SceneManager::sceneUnloaded.RemoveAllListeners();
  SceneManager::SetBuildList({});
  // The engine's own statics, then every reset registered by the libraries above it.
  Input::state().Reset();
  Time::Reset();
  Screen::Reset();
  Application::Reset();
  SystemInfo::Reset();
  FrameSystems::ResetAll();
  Log::SetClockTime(std::nullopt);
  hasRealFrame_ = false;
  fixedAccumulator_ = 0.0;
  inFrame_ = false;
  initialised_ = false;
}

void Engine::Step() {
  if (options_.virtualClock) {
    Step(1.0f / 60.0f);
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  // The reading is taken before the frame runs, so time spent inside one frame is part of the next
  // frame's delta.
  const float delta = hasRealFrame_ ? std::chrono::duration<float>(now - lastRealFrame_).count() : 0.0f;
  lastRealFrame_ = now;
  hasRealFrame_ = true;
  Step(delta);
}

void Engine::Step(float deltaSeconds) {
  // A hook that calls Step would nest one frame in another, so the inner call is ignored. Once the
  // application is quitting no more frames run.
  if (inFrame_ || Application::isQuitting()) return;
  inFrame_ = true;
  ++Time::frameCount_;
  // 1. input and time, so what starts below sees this frame's.
  Input::state().BeginFrame(deltaSeconds);
  Time::Advance(deltaSeconds);
  // The log folds repeated lines on this frame's clock (virtual in scripted runs).
  Log::SetClockTime(std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(Time::unscaledTimeAsDouble())));
  // 2. scene changes, and Start for whatever is waiting for it.
  SceneManager::ApplyPending();
  EngineWorld::FlushStarts();
  // 3. systems that hand over input (AR frames and poses), then fixed steps of physics, whose
  // contact callbacks go out after each step.
  FrameSystems::Run(FramePhase::Input, Time::deltaTime());
  EngineWorld::FlushStarts();
  // Uses the capped, scaled delta, so a time scale of 0 adds nothing and fixed steps stop.
  fixedAccumulator_ += static_cast<double>(Time::deltaTime());
  // Read once per frame, so a hook that changes fixedDeltaTime affects the step count only from
  // the next frame.
  const double fixedStep = static_cast<double>(Time::fixedDeltaTime());
  // Never more steps than a capped frame needs, so a slow frame cannot snowball.
  const int maximumSteps = static_cast<int>(static_cast<double>(Time::maximumDeltaTime()) / fixedStep) + 1;
  // The remainder carries over: at 1/60 s frames and 0.02 s steps, the first frame runs no step
  // and the next five run one each. The 1e-9 margin lets a step run when rounding leaves the sum a
  // hair short.
  for (int steps = 0; fixedAccumulator_ + 1e-9 >= fixedStep; ++steps) {
    // With the default values the limit is int(16.67) + 1 = 17. At time scale 2 a capped frame
    // asks for about 33 steps; 17 run and the rest of the backlog is thrown away.
    if (steps >= maximumSteps) {
      fixedAccumulator_ = 0.0;
      break;
    }
    fixedAccumulator_ -= fixedStep;
    EngineWorld::RunFixedUpdate();
    FrameSystems::Run(FramePhase::Physics, Time::fixedDeltaTime());
    // Whatever a contact callback brought to life gets its Start before the next fixed step.
    EngineWorld::FlushStarts();
  }
  FrameSystems::Run(FramePhase::BeforeUpdate, Time::deltaTime());
  EngineWorld::FlushStarts();
  // Zero-delay calls made before this frame's Update (in Awake or Start) run before it.
  EngineWorld::RunDelayedCalls(true);
  // Must follow the early delayed-call pass: from here on, new zero-delay calls are left for the
  // pass after Update.
  EngineWorld::BeginUpdate();
  // 4. Update; 5. routines and delayed calls, which the reference engine runs after Update and
  // before LateUpdate; then LateUpdate.
  EngineWorld::RunUpdate();
  EngineWorld::ResumeRoutines(false);
  EngineWorld::RunDelayedCalls();
  EngineWorld::RunLateUpdate();
  // 6. backend continuations.
  MainThreadDispatcher::Drain();
  FrameSystems::Run(FramePhase::AfterUpdate, Time::deltaTime());
  // 7. GUI and render.
  EngineWorld::RunGui();
  FrameSystems::Run(FramePhase::Render, Time::deltaTime());
  // 8. end of frame.
  EngineWorld::EndFrame();
  // Cleared before the quit check, so code run by the quit already sees the engine as outside a
  // frame.
  inFrame_ = false;
  if (Application::quitRequested() && !Application::isQuitting()) {
    // Marked before EngineWorld::Quit, so a Step called from a quit hook returns at once.
    Application::MarkQuitting(true, true);
    EngineWorld::Quit();
  }
}

void Engine::Destroy(const Ref<Object>& target, float seconds) {
  if (!target) return;
  if (auto* object = dynamic_cast<SceneObject*>(target.Get())) {
    if (seconds <= 0.0f) {
      // Repeated calls queue the object only once.
      if (object->destroyPending_) return;
      object->destroyPending_ = true;
      EngineWorld::QueueDestroy(target, -1.0);
    } else {
      // Due on scaled time: called at 10 s with a 2 s delay it falls due at 12 s, and a time scale
      // of 0 holds it back. destroyPending_ stays unset, so a later call without a delay can still
      // destroy the object sooner.
      EngineWorld::QueueDestroy(target, Time::timeAsDouble() + static_cast<double>(seconds));
    }
    return;
  }
  auto* component = dynamic_cast<Component*>(target.Get());
  if (component == nullptr) return;
  if (dynamic_cast<Transform*>(component) != nullptr) {
    Log::Error("Can't destroy the Transform of '{}'; destroy the object instead.",
               component->owner() != nullptr ? component->owner()->name : std::string());
    return;
  }
  if (seconds > 0.0f) {
    EngineWorld::QueueDestroy(target, Time::timeAsDouble() + static_cast<double>(seconds));
    return;
  }
  if (component->destroyPending_) return;
  // The component leaves the frame at once (OnDisable now); OnDestroy comes at the end of it.
  component->destroyPending_ = true;
  EngineWorld::StopRoutines(*component);
  EngineWorld::DisableComponent(*component);
  component->RefreshRunnable();
  EngineWorld::QueueDestroy(target, -1.0);
}

void Engine::DestroyImmediate(const Ref<Object>& target) {
  if (!target) return;
  if (auto* object = dynamic_cast<SceneObject*>(target.Get())) {
    if (object->live_) {
      EngineWorld::DestroyObjectNow(*object);
    } else {
      // Detached objects and templates never had lifecycle calls; just let them go.
      if (auto* list = object->transform_ != nullptr ? object->transform_->OwnerList() : nullptr) {
        std::erase_if(*list, [&](const auto& p) { return p.get() == object; });
      }
      if (object->transform_ != nullptr) object->transform_->parent_ = nullptr;
      EngineWorld::Discard(*object);
    }
  } else if (auto* component = dynamic_cast<Component*>(target.Get())) {
    if (dynamic_cast<Transform*>(component) != nullptr) {
      Log::Error("Can't destroy the Transform of '{}'; destroy the object instead.",
                 component->owner() != nullptr ? component->owner()->name : std::string());
      return;
    }
    EngineWorld::DestroyComponentNow(*component);
  }
}

void Engine::DontDestroyOnLoad(const Ref<Object>& target) {
  if (!target) return;
  SceneObject* object = dynamic_cast<SceneObject*>(target.Get());
  if (object == nullptr) {
    if (auto* component = dynamic_cast<Component*>(target.Get())) object = component->owner();
  }
  // Objects that are not live are skipped without a warning.
  if (object == nullptr || !object->live_) return;
  if (object->transform_ == nullptr || object->transform_->parent_ != nullptr) {
    Log::Warning("DontDestroyOnLoad only works for root GameObjects or components on root GameObjects.");
    return;
  }
  Scene* keep = SceneManager::DontDestroyOnLoadSceneMaking();
  if (object->scene_ == keep) return;
  // Holds a strong reference across the move, since the old scene's root list may be the last
  // owner and erasing the entry would then free the object.
  auto self = std::static_pointer_cast<SceneObject>(object->shared_from_this());
  if (object->scene_ != nullptr)
    std::erase_if(object->scene_->roots_, [&](const auto& p) { return p.get() == object; });
  keep->roots_.push_back(self);
  // Each object carries its own scene pointer, so moving the root alone would leave its
  // descendants pointing at the old scene.
  for (SceneObject* o : object->Hierarchy(true)) o->scene_ = keep;
}

void Engine::SendCollision(SceneObject& target, CollisionPhase phase, const Collision& collision) {
  if (!target.activeInHierarchy_) return;
  // Iterates over a copy, because a callback may add or remove components and invalidate iterators
  // into the original list.
  const auto components = target.components_;
  for (const auto& c : components) {
    // An earlier callback in this loop may have destroyed a component that is still in the copy.
    if (c->IsDestroyed() || c->destroyPending_) continue;
    switch (phase) {
      case CollisionPhase::Enter:
        // Each call is guarded on its own, so one that throws does not keep the contact from the
        // remaining components.
        EngineWorld::Guard(*c, "OnCollisionEnter", [&] { c->OnCollisionEnter(collision); });
        break;
      case CollisionPhase::Stay:
        EngineWorld::Guard(*c, "OnCollisionStay", [&] { c->OnCollisionStay(collision); });
        break;
      case CollisionPhase::Exit:
        EngineWorld::Guard(*c, "OnCollisionExit", [&] { c->OnCollisionExit(collision); });
        break;
    }
  }
}

// Zero or a negative count becomes 1, so the GUI pass cannot be switched off here.
void Engine::SetGuiPasses(int passes) { EngineWorld::guiPasses_ = std::max(passes, 1); }

// ---- Application ----

void Application::Quit() {
  if (quitRequested_) return;
  // Set before the frame check, because Step reads this flag at the end of the frame to carry out
  // the quit.
  quitRequested_ = true;
  if (Engine::inFrame()) return;  // at the end of this frame
  quitting_ = true;
  EngineWorld::Quit();
}

}  // namespace quarvel
