// A scene: a named set of root objects, loaded from the build list or made in code. The scene
// manager (SceneManager.h) makes, loads and unloads scenes and owns them for the whole run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Fwd.h"

namespace quarvel {

class Scene {
 public:
  Scene(std::string name, int buildIndex, int handle);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  [[nodiscard]] const std::string& name() const { return name_; }
  // Index in the build list, or -1 for scenes made in code.
  [[nodiscard]] int buildIndex() const { return buildIndex_; }
  // Unique per load for the run.
  [[nodiscard]] int handle() const { return handle_; }
  [[nodiscard]] bool isLoaded() const { return state_ == State::Loaded; }
  [[nodiscard]] int rootCount() const { return static_cast<int>(roots_.size()); }
  [[nodiscard]] std::vector<Ref<SceneObject>> GetRootGameObjects() const;

 private:
  friend class SceneManager;
  friend class SceneObject;
  friend class Transform;
  friend class Engine;
  friend class EngineWorld;
  enum class State { Pending = 0, Building = 1, Loaded = 2, Unloaded = 3 };

  std::string name_;
  int buildIndex_;
  int handle_;
  State state_ = State::Pending;
  std::vector<std::shared_ptr<SceneObject>> roots_;
};

}  // namespace quarvel
