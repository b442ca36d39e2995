#include "platform/engine/HeadlessRunner.h"

#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/WorkerPool.h"
#include "platform/engine/Time.h"

namespace quarvel {

HeadlessRunner::HeadlessRunner(EngineOptions options) {
  options.virtualClock = true;
  Status status = Engine::Initialise(std::move(options));
  if (!status.Ok()) Log::Error("headless runner: {}", status.GetError().message);
}

HeadlessRunner::~HeadlessRunner() {
  // Let work still running on the pool post its continuations now, so the shutdown drops them
  // instead of a later runner running them against objects of this one.
  SettleWorkers();
  Engine::Shutdown();
  if (builderInstalled_) SceneManager::SetSceneBuilder(std::move(previousBuilder_));
}

void HeadlessRunner::SettleWorkers() { WorkerPool::Shared().WaitIdle(); }

void HeadlessRunner::Step(int frames, float dt) {
  for (int i = 0; i < frames; ++i) {
    SettleWorkers();
    Engine::Step(dt);
  }
}

void HeadlessRunner::Advance(float seconds, float dt) {
  if (dt <= 0.0f || seconds <= 0.0f) return;
  // Whole frames; the small slack keeps 1.0 s at 1/60 from becoming 61 frames through rounding.
  const int frames = static_cast<int>(std::ceil(static_cast<double>(seconds) / dt - 1e-4));
  Step(frames, dt);
}

bool HeadlessRunner::RunUntil(const std::function<bool()>& condition, float maxSeconds, float dt) {
  const int frames = dt > 0.0f ? static_cast<int>(std::ceil(static_cast<double>(maxSeconds) / dt - 1e-4)) : 0;
  for (int i = 0; i < frames; ++i) {
    if (condition()) return true;
    Step(1, dt);
  }
  SettleWorkers();
  MainThreadDispatcher::Drain();
  return condition();
}

void HeadlessRunner::AddSceneBuilder(std::string name, std::function<Status(Scene&)> build) {
  if (!builderInstalled_) {
    // Scenes not registered here go to whatever builder was set before (the JSON loader).
    previousBuilder_ = SceneManager::sceneBuilder();
    builderInstalled_ = true;
    SceneManager::SetSceneBuilder([this](Scene& scene, std::string_view sceneName) -> Status {
      if (auto it = builders_.find(sceneName); it != builders_.end()) return it->second(scene);
      if (previousBuilder_) return previousBuilder_(scene, sceneName);
      return Error(errc::kNotFound, "no builder for scene " + std::string(sceneName));
    });
  }
  if (SceneManager::BuildIndexOf(name) < 0) {
    auto list = SceneManager::buildList();
    list.push_back(name);
    SceneManager::SetBuildList(std::move(list));
  }
  builders_[std::move(name)] = std::move(build);
}

Scene* HeadlessRunner::LoadScene(std::string_view name, LoadSceneMode mode) {
  Scene* scene = SceneManager::LoadScene(name, mode);
  if (scene == nullptr) return nullptr;
  Step(1);
  return scene;
}

}  // namespace quarvel
