/*
 * Keeps the static state behind scene loading. A load request makes its Scene entry at once but
 * only queues the work; ApplyPending later takes the queue in request order and passes each entry
 * to Build or Unload. Build runs the builder hook, closes other scenes for a Single load, then
 * marks the scene loaded and brings its roots to life. Scenes made in code skip the queue and the
 * builder.
 */
#include "platform/engine/SceneManager.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/JsonText.h"
#include "platform/core/Log.h"
#include "platform/engine/EngineWorld.h"
#include "platform/engine/SceneObject.h"

namespace quarvel {

std::vector<std::unique_ptr<Scene>> SceneManager::allScenes_;
std::vector<Scene*> SceneManager::scenes_;
std::vector<SceneManager::Request> SceneManager::pending_;
std::vector<std::string> SceneManager::buildList_;
Scene* SceneManager::activeScene_ = nullptr;
Scene* SceneManager::dontDestroyScene_ = nullptr;
// Set only while the builder hook runs. SceneObject::Make and MakeLive use it as the default
// target, ahead of the active scene.
Scene* SceneManager::buildingScene_ = nullptr;
SceneManager::SceneBuilder SceneManager::builder_;
int SceneManager::nextHandle_ = 1;
Event<Scene*, LoadSceneMode> SceneManager::sceneLoaded;
Event<Scene*> SceneManager::sceneUnloaded;

// The match is exact, and the first of two equal names wins. With the list {"Main", "Level"},
// "Level" gives 1 and "level" gives -1.
int SceneManager::BuildIndexOf(std::string_view name) {
  for (std::size_t i = 0; i < buildList_.size(); ++i) {
    if (buildList_[i] == name) return static_cast<int>(i);
  }
  return -1;
}

Scene* SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
  const int index = BuildIndexOf(name);
  if (index < 0) {
    Log::Error("Scene '{}' couldn't be loaded because it has not been added to the build settings.", name);
    return nullptr;
  }
  return Queue(std::string(name), index, mode);
}

Scene* SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
  if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
    Log::Error("Scene with build index {} couldn't be loaded because it has not been added to the build settings.",
               buildIndex);
    return nullptr;
  }
  return Queue(buildList_[static_cast<std::size_t>(buildIndex)], buildIndex, mode);
}

Scene* SceneManager::Queue(const std::string& name, int buildIndex, LoadSceneMode mode) {
  // Each Scene has its own heap allocation, so pointers to it stay valid when allScenes_ grows.
  // Unloading takes a scene out of scenes_ but not out of allScenes_.
  allScenes_.push_back(std::make_unique<Scene>(name, buildIndex, nextHandle_++));
  Scene* scene = allScenes_.back().get();
  scenes_.push_back(scene);
  pending_.push_back({scene, mode, false});
  return scene;
}

// The scene is loaded on return, without a sceneLoaded event. It becomes active only if there is
// no active scene.
Scene* SceneManager::CreateScene(std::string name) {
  allScenes_.push_back(std::make_unique<Scene>(std::move(name), -1, nextHandle_++));
  Scene* scene = allScenes_.back().get();
  scene->state_ = Scene::State::Loaded;
  scenes_.push_back(scene);
  if (activeScene_ == nullptr) activeScene_ = scene;
  return scene;
}

bool SceneManager::UnloadSceneAsync(std::string_view name) {
  for (Scene* s : scenes_) {
    // The loaded check lets the search pass a queued scene of the same name and reach a loaded one
    // behind it.
    if (s->name() == name && s->isLoaded()) return UnloadSceneAsync(s);
  }
  Log::Error("Cannot unload scene '{}': it is not loaded.", name);
  return false;
}

bool SceneManager::UnloadSceneAsync(Scene* scene) {
  if (scene == nullptr || !scene->isLoaded() || std::find(scenes_.begin(), scenes_.end(), scene) == scenes_.end()) {
    Log::Error("Cannot unload a scene that is not loaded.");
    return false;
  }
  // The last loaded scene stays (the reference engine refuses to leave none loaded).
  const auto loaded = std::count_if(scenes_.begin(), scenes_.end(), [](Scene* s) { return s->isLoaded(); });
  // Unloads already queued count as done. With three scenes loaded and two unloads waiting, 3 - 2
  // = 1, so a third request is refused.
  const auto queuedUnloads = std::count_if(pending_.begin(), pending_.end(), [](const Request& r) { return r.unload; });
  if (loaded - queuedUnloads <= 1) {
    Log::Error("Cannot unload the last loaded scene '{}'.", scene->name());
    return false;
  }
  // The mode is only a filler here: ApplyPending does not read it for an unload.
  pending_.push_back({scene, LoadSceneMode::Additive, true});
  return true;
}

Scene* SceneManager::GetActiveScene() { return activeScene_; }

bool SceneManager::SetActiveScene(Scene* scene) {
  // The search in scenes_ also turns away the DontDestroyOnLoad scene, which is loaded but not
  // listed there.
  if (scene == nullptr || !scene->isLoaded() || std::find(scenes_.begin(), scenes_.end(), scene) == scenes_.end()) {
    return false;
  }
  activeScene_ = scene;
  return true;
}

int SceneManager::sceneCount() { return static_cast<int>(scenes_.size()); }

int SceneManager::loadedSceneCount() {
  return static_cast<int>(std::count_if(scenes_.begin(), scenes_.end(), [](Scene* s) { return s->isLoaded(); }));
}

Scene* SceneManager::GetSceneAt(int index) {
  if (index < 0 || index >= sceneCount()) return nullptr;
  return scenes_[static_cast<std::size_t>(index)];
}

// Unlike the unload by name, this also finds scenes still waiting to load; the earliest entry
// wins.
Scene* SceneManager::GetSceneByName(std::string_view name) {
  for (Scene* s : scenes_) {
    if (s->name() == name) return s;
  }
  return nullptr;
}

int SceneManager::sceneCountInBuildSettings() { return static_cast<int>(buildList_.size()); }
const std::vector<std::string>& SceneManager::buildList() { return buildList_; }
void SceneManager::SetBuildList(std::vector<std::string> names) { buildList_ = std::move(names); }

Status SceneManager::ReadBuildList(const std::string& path) {
  std::ifstream in(path);
  if (!in) return Error(errc::kIo, "cannot open the build list " + path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Result<nlohmann::json> parsed = ParseJsonText(text);
  if (!parsed) return Error(errc::kParse, "malformed build list " + path + ": " + parsed.GetError().message);
  try {
    const nlohmann::json& json = parsed.Value();
    // Names are gathered in a local list because at() and get() throw on a missing key or a wrong
    // type. The old build list stays whole unless every entry was read.
    std::vector<std::string> names;
    for (const auto& entry : json.at("scenes")) names.push_back(entry.get<std::string>());
    buildList_ = std::move(names);
  } catch (const std::exception& e) {
    return Error(errc::kParse, "malformed build list " + path + ": " + e.what());
  }
  return OkStatus();
}

void SceneManager::SetSceneBuilder(SceneBuilder builder) { builder_ = std::move(builder); }

Scene* SceneManager::dontDestroyOnLoadScene() { return dontDestroyScene_; }

// Made on first use and kept out of scenes_, so Single loads do not close it and sceneCount()
// leaves it out.
Scene* SceneManager::DontDestroyOnLoadSceneMaking() {
  if (dontDestroyScene_ == nullptr) {
    allScenes_.push_back(std::make_unique<Scene>("DontDestroyOnLoad", -1, nextHandle_++));
    dontDestroyScene_ = allScenes_.back().get();
    dontDestroyScene_->state_ = Scene::State::Loaded;
  }
  return dontDestroyScene_;
}

void SceneManager::ApplyPending() {
  // Requests made while these run (an Awake that loads a scene) wait for the next frame.
  std::vector<Request> batch;
  // Swapping also keeps the loop below valid, since a new request could reallocate pending_.
  batch.swap(pending_);
  for (const auto& r : batch) {
    if (r.unload) {
      // An earlier request in the batch may have closed this scene already, such as a Single load
      // or a second unload of the same scene.
      if (r.scene->isLoaded()) Unload(*r.scene);
    } else {
      Build(*r.scene, r.mode);
    }
  }
}

void SceneManager::Build(Scene& scene, LoadSceneMode mode) {
  scene.state_ = Scene::State::Building;
  // While the state is Building, objects the builder creates here are added to roots_ but not made
  // live. The previous value is put back afterwards, so a nested build would not lose its outer
  // target.
  Scene* outer = buildingScene_;
  buildingScene_ = &scene;
  Status status = builder_ ? builder_(scene, scene.name()) : Status(Error(errc::kNotFound, "no scene builder is set"));
  buildingScene_ = outer;
  if (!status.Ok()) {
    // Nothing of a failed scene stays: its objects never went live.
    Log::Error("Scene '{}' couldn't be loaded: {}", scene.name(), status.GetError().message);
    // The copy holds the roots alive and keeps the loop independent of changes to roots_.
    const auto roots = scene.roots_;
    for (const auto& root : roots) EngineWorld::Discard(*root);
    scene.roots_.clear();
    scene.state_ = Scene::State::Unloaded;
    std::erase(scenes_, &scene);
    return;
  }
  // Other scenes close only after the build succeeded, so a failed load leaves them open. Scenes
  // still queued are not loaded and stay. The list is copied because Unload erases from scenes_.
  if (mode == LoadSceneMode::Single) {
    const auto others = scenes_;
    for (Scene* other : others) {
      if (other != &scene && other->isLoaded()) Unload(*other);
    }
  }
  // State and active scene are set before any Awake runs, so objects an Awake creates in this
  // scene go live at once. Such new roots are not in the copy below and are not brought to life
  // twice.
  scene.state_ = Scene::State::Loaded;
  if (mode == LoadSceneMode::Single || activeScene_ == nullptr || !activeScene_->isLoaded()) activeScene_ = &scene;
  const auto roots = scene.roots_;
  for (const auto& root : roots) EngineWorld::MakeHierarchyLive(*root);
  sceneLoaded.Invoke(&scene, mode);
}

void SceneManager::Unload(Scene& scene) {
  const auto roots = scene.roots_;
  for (const auto& root : roots) EngineWorld::DestroyObjectNow(*root);
  scene.roots_.clear();
  scene.state_ = Scene::State::Unloaded;
  std::erase(scenes_, &scene);
  // The active role passes to the first scene in load order that is still loaded, or to none.
  if (activeScene_ == &scene) {
    activeScene_ = nullptr;
    for (Scene* s : scenes_) {
      if (s->isLoaded()) {
        activeScene_ = s;
        break;
      }
    }
  }
  sceneUnloaded.Invoke(&scene);
}

void SceneManager::Reset() {
  // Dropped first, so queued loads are never built during the teardown.
  pending_.clear();
  const auto loaded = scenes_;
  for (Scene* s : loaded) {
    if (s->isLoaded()) Unload(*s);
  }
  // Needs its own call because it is not in scenes_, which the loop above was copied from.
  if (dontDestroyScene_ != nullptr) Unload(*dontDestroyScene_);
  // Drops the entries that were queued but never loaded; Unload removed the others.
  scenes_.clear();
  activeScene_ = nullptr;
}

}  // namespace quarvel
