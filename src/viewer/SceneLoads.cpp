/*
 * An unload request for a loaded scene goes straight to the scene manager; for a queued one its
 * handle waits in unloadWhenLoaded_ until the sceneLoaded event reaches Landed, which moves it to
 * unloading_. A handle is therefore in at most one of the two lists. CanLoad stands apart from
 * this state, and callers ask it before they change anything.
 */
#include "viewer/SceneLoads.h"

#include <algorithm>
#include <string>

#include "platform/core/Log.h"

namespace quarvel {

SceneLoads::SceneLoads() {
  // The listener holds a bare this, so the destructor must remove it before the object goes.
  listener_ = SceneManager::sceneLoaded.AddListener([this](Scene* scene, LoadSceneMode) { Landed(scene); });
}

SceneLoads::~SceneLoads() { SceneManager::sceneLoaded.RemoveListener(listener_); }

void SceneLoads::Unload(Scene* scene) {
  if (scene == nullptr || scene == SceneManager::dontDestroyOnLoadScene()) return;
  // Handles are unique for the run, so one asked to unload is never asked again.
  if (std::find(unloading_.begin(), unloading_.end(), scene->handle()) != unloading_.end()) return;
  if (scene->isLoaded()) {
    // Recorded before the call, so a repeated request during the unload stops at the check above.
    unloading_.push_back(scene->handle());
    (void)SceneManager::UnloadSceneAsync(scene);
  } else if (std::find(unloadWhenLoaded_.begin(), unloadWhenLoaded_.end(), scene->handle()) ==
             unloadWhenLoaded_.end()) {
    unloadWhenLoaded_.push_back(scene->handle());
  }
}

void SceneLoads::Unload(std::string_view name) {
  const int count = SceneManager::sceneCount();
  std::vector<Scene*> named;
  for (int i = 0; i < count; ++i) {
    Scene* scene = SceneManager::GetSceneAt(i);
    if (scene != nullptr && scene->name() == name) named.push_back(scene);
  }
  for (Scene* scene : named) Unload(scene);
}

bool SceneLoads::CanLoad(std::string_view name, std::string_view who) {
  // Index 0 is a valid build position, so only a negative result means the scene is absent.
  if (SceneManager::BuildIndexOf(name) >= 0) return true;
  Log::Error("{}: the scene \"{}\" is not in the build list; nothing was loaded or unloaded", who, name);
  return false;
}

void SceneLoads::Landed(Scene* scene) {
  if (scene == nullptr) return;
  auto it = std::find(unloadWhenLoaded_.begin(), unloadWhenLoaded_.end(), scene->handle());
  if (it == unloadWhenLoaded_.end()) return;
  unloadWhenLoaded_.erase(it);
  unloading_.push_back(scene->handle());
  (void)SceneManager::UnloadSceneAsync(scene);
}

}  // namespace quarvel
