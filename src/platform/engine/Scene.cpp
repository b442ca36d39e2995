/*
 * Constructs scenes in the Pending state and hands out their roots as a fresh list of Refs, which
 * later changes to roots_ cannot disturb.
 */
#include "platform/engine/Scene.h"

#include "platform/engine/SceneObject.h"

namespace quarvel {

Scene::Scene(std::string name, int buildIndex, int handle)
    : name_(std::move(name)), buildIndex_(buildIndex), handle_(handle) {}
Scene::~Scene() = default;

std::vector<Ref<SceneObject>> Scene::GetRootGameObjects() const {
  std::vector<Ref<SceneObject>> roots;
  roots.reserve(roots_.size());
  for (const auto& r : roots_) roots.emplace_back(r);
  return roots;
}

}  // namespace quarvel
