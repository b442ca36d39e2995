// The headless runner for tests and scripted runs: owns an initialised engine on a virtual clock
// (no window, no sleeping), builds scenes from code, feeds input and steps frames. Time passes
// only by stepping. Before each frame it waits for the shared worker pool to go idle, so backend
// work that runs there has posted its continuations before the frame drains them. One runner at
// a time; its destructor shuts the engine down. Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneManager.h"

namespace quarvel {

class HeadlessRunner {
 public:
  static constexpr float kFrameSeconds = 1.0f / 60.0f;

  // Options are used as given, except that the clock is always virtual.
  explicit HeadlessRunner(EngineOptions options = {});
  ~HeadlessRunner();
  HeadlessRunner(const HeadlessRunner&) = delete;
  HeadlessRunner& operator=(const HeadlessRunner&) = delete;

  // Frames of `dt` seconds each.
  void Step(int frames = 1, float dt = kFrameSeconds);
  // Whole frames of `dt` until at least `seconds` of virtual time passed.
  void Advance(float seconds, float dt = kFrameSeconds);
  // Steps until `condition` holds (checked before each frame and after the last) or `maxSeconds`
  // of virtual time passed; returns whether it holds.
  bool RunUntil(const std::function<bool()>& condition, float maxSeconds, float dt = kFrameSeconds);

  [[nodiscard]] InputState& input() { return Input::state(); }

  // Registers a scene built by code under `name` (appended to the build list when new). The
  // builder fills the scene with objects made by SceneObject::Create; an error fails the load.
  template <class F>
  void AddScene(std::string name, F build) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, Scene&>>) {
      AddSceneBuilder(std::move(name), [build](Scene& scene) mutable {
        build(scene);
        return OkStatus();
      });
    } else {
      AddSceneBuilder(std::move(name), std::function<Status(Scene&)>(std::move(build)));
    }
  }
  void AddSceneBuilder(std::string name, std::function<Status(Scene&)> build);
  // Queues the load and steps one frame, so the scene is loaded (and started) on return.
  Scene* LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  // Waits for the shared worker pool to finish what was submitted so far.
  void SettleWorkers();

 private:
  std::map<std::string, std::function<Status(Scene&)>, std::less<>> builders_;
  SceneManager::SceneBuilder previousBuilder_;
  bool builderInstalled_ = false;
};

}  // namespace quarvel
