// The engine as the scene benchmarks run it: the virtual clock, a 1080 × 1920 screen, the scene
// loader and a render system drawing offscreen. `failure` says why a benchmark cannot run (no
// offscreen OpenGL, a scene that did not load); the engine stops with this object.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/render/RenderSystem.h"

namespace quarvel::bench {

inline constexpr int kSceneWidth = 1080;
inline constexpr int kSceneHeight = 1920;

class SceneBench {
 public:
  // `name` names the data folder under the temporary directory; `skipUnchanged` leaves frames
  // that equal the previous one undrawn.
  explicit SceneBench(const std::string& name, bool skipUnchanged = false) {
    EngineOptions options;
    options.assetsRoot = std::filesystem::path(QUARVEL_SOURCE_DIR) / "assets";
    options.dataPath = std::filesystem::temp_directory_path() / name;
    options.virtualClock = true;
    options.screenWidth = kSceneWidth;
    options.screenHeight = kSceneHeight;
    (void)Engine::Initialise(options);
    reflect::InstallSceneBuilder(options.assetsRoot);
    auto created = RenderSystem::Create({RenderTarget::Offscreen, kSceneWidth, kSceneHeight, "bench", skipUnchanged});
    if (!created) {
      failure = created.GetError().message;
      return;
    }
    render = std::move(created).Value();
    render->Install();
  }
  SceneBench(const SceneBench&) = delete;
  SceneBench& operator=(const SceneBench&) = delete;
  ~SceneBench() {
    Engine::Shutdown();
    render.reset();
  }

  // Loads `scene` and runs its first frame; false (with `failure` set) when it is not the active
  // scene afterwards.
  bool Load(const std::string& scene) {
    if (!failure.empty()) return false;
    SceneManager::LoadScene(scene);
    Engine::Step(1.0f / 60.0f);
    Scene* active = SceneManager::GetActiveScene();
    if (active == nullptr || active->name() != scene) failure = "the " + scene + " scene did not load";
    return failure.empty();
  }

  std::unique_ptr<RenderSystem> render;
  std::string failure;
};

}  // namespace quarvel::bench
