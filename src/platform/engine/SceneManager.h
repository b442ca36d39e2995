// The scene manager (the Scene itself is in Scene.h). The build list (assets/build.json, index
// 0 = the main scene) names the scenes that can be loaded; a scene builder hook (the reflect
// module's JSON loader, or code in tests) fills a scene with detached objects, which go live
// together once it succeeded. Loads and unloads requested during a frame are applied at the
// start of the next one. The manager owns every Scene it made for the whole run (until
// Engine::Shutdown), so a Scene* never dangles; an unloaded scene just reports isLoaded() false.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Ref.h"
#include "platform/engine/Event.h"
#include "platform/engine/Fwd.h"
#include "platform/engine/Scene.h"

namespace quarvel {

enum class LoadSceneMode { Single = 0, Additive = 1 };

class SceneManager {
 public:
  using SceneBuilder = std::function<Status(Scene& scene, std::string_view name)>;

  // Queues a load for the start of the next frame. Single closes every loaded scene first
  // (their objects are destroyed, bar those marked to survive loads) and makes the new scene the
  // active one; Additive adds it. The new entry counts in sceneCount() at once, though it is not
  // loaded yet. An unknown name or index logs an error, changes nothing and gives nullptr.
  static Scene* LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  static Scene* LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
  // Queues the unload of a loaded scene for the start of the next frame. The last loaded scene
  // cannot be unloaded: logs an error and returns false, as for an unknown name.
  static bool UnloadSceneAsync(std::string_view name);
  static bool UnloadSceneAsync(Scene* scene);

  // The scene new objects go to; none before anything was loaded or made.
  [[nodiscard]] static Scene* GetActiveScene();
  // False (and no change) for a scene that is not loaded.
  static bool SetActiveScene(Scene* scene);
  // Loaded scenes plus the ones queued to load.
  [[nodiscard]] static int sceneCount();
  // Only the loaded scenes (not the ones queued to load, nor the scene of objects kept across
  // loads).
  [[nodiscard]] static int loadedSceneCount();
  [[nodiscard]] static Scene* GetSceneAt(int index);
  [[nodiscard]] static Scene* GetSceneByName(std::string_view name);
  [[nodiscard]] static int sceneCountInBuildSettings();
  [[nodiscard]] static const std::vector<std::string>& buildList();
  // Replaces the build list (tests; Engine::Initialise reads assets/build.json).
  static void SetBuildList(std::vector<std::string> names);
  // Reads {"scenes": [...]} from a build file; an error for a missing or malformed file.
  static Status ReadBuildList(const std::string& path);
  [[nodiscard]] static int BuildIndexOf(std::string_view name);

  // The builder stays set across Engine::Initialise and Shutdown.
  static void SetSceneBuilder(SceneBuilder builder);
  [[nodiscard]] static const SceneBuilder& sceneBuilder() { return builder_; }
  // Makes an empty loaded scene that is not in the build list (code-built content, tests).
  static Scene* CreateScene(std::string name);

  // After a scene was built and its objects had Awake/OnEnable, before their Start.
  static Event<Scene*, LoadSceneMode> sceneLoaded;
  // After a scene's objects were destroyed.
  static Event<Scene*> sceneUnloaded;

  // Engine side: applies queued loads and unloads (start of a frame).
  static void ApplyPending();
  // Engine side: destroys every scene (Shutdown).
  static void Reset();
  // The scene holding objects that survive loads (none until something was marked).
  [[nodiscard]] static Scene* dontDestroyOnLoadScene();

 private:
  friend class SceneObject;
  friend class Engine;
  friend class EngineWorld;

  struct Request {
    Scene* scene;
    LoadSceneMode mode;
    bool unload;
  };
  static Scene* Queue(const std::string& name, int buildIndex, LoadSceneMode mode);
  static void Build(Scene& scene, LoadSceneMode mode);
  static void Unload(Scene& scene);
  static Scene* DontDestroyOnLoadSceneMaking();

  static std::vector<std::unique_ptr<Scene>> allScenes_;  // every scene of the run
  static std::vector<Scene*> scenes_;                     // loaded or queued, in load order
  static std::vector<Request> pending_;
  static std::vector<std::string> buildList_;
  static Scene* activeScene_;
  static Scene* dontDestroyScene_;
  static Scene* buildingScene_;
  static SceneBuilder builder_;
  static int nextHandle_;
};

}  // namespace quarvel
