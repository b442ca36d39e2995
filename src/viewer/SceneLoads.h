// Scene loading as the viewer's switches need it: a scene queued to load cannot be unloaded until
// it has landed, so an unload asked for while it is queued is kept and carried out when it lands.
// One instance per switching component; main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Event.h"
#include "platform/engine/SceneManager.h"

namespace quarvel {

class SceneLoads {
 public:
  SceneLoads();
  ~SceneLoads();
  SceneLoads(const SceneLoads&) = delete;
  SceneLoads& operator=(const SceneLoads&) = delete;

  // Starts unloading `scene` now when it is loaded, or as soon as it lands when it is queued.
  // The scene of objects that survive loads is never unloaded.
  void Unload(Scene* scene);
  // Every loaded or queued scene of that name.
  void Unload(std::string_view name);
  // True when `name` is in the build list; otherwise logs an error naming `who` and the scene.
  [[nodiscard]] static bool CanLoad(std::string_view name, std::string_view who);

 private:
  void Landed(Scene* scene);
  std::vector<int> unloadWhenLoaded_;  // handles of queued scenes to unload when they land
  std::vector<int> unloading_;         // handles of scenes asked to unload
  ListenerId listener_ = 0;
};

}  // namespace quarvel
