/*
 * Keeps object hierarchies by name in one static map and discards what leaves it, whether through
 * replacement, Remove or Clear. Names are unique, and Names lists them in the map's sorted order.
 */
#include "platform/engine/TemplateLibrary.h"

#include "platform/core/Log.h"
#include "platform/engine/EngineWorld.h"
#include "platform/engine/SceneObject.h"

namespace quarvel {

std::map<std::string, std::shared_ptr<SceneObject>, std::less<>> TemplateLibrary::templates_;

void TemplateLibrary::Add(std::string name, const Ref<SceneObject>& root) {
  if (!root || root->live_ || root->scene_ != nullptr || root->ParentObject() != nullptr) {
    Log::Error("TemplateLibrary: '{}' must be a detached root object", name);
    return;
  }
  // Marks the root and its descendants before the map takes a share in the root.
  for (SceneObject* o : root->Hierarchy(true)) o->isTemplate_ = true;
  auto& slot = templates_[std::move(name)];
  // Adding the root already stored under this name must not discard it, since the same object
  // stays in the slot.
  if (slot && slot != root.Shared()) EngineWorld::Discard(*slot);
  slot = root.Shared();
}

Ref<SceneObject> TemplateLibrary::Find(std::string_view name) {
  auto it = templates_.find(name);
  return it != templates_.end() ? Ref<SceneObject>(it->second) : Ref<SceneObject>();
}

std::vector<std::string> TemplateLibrary::Names() {
  std::vector<std::string> names;
  for (const auto& [name, root] : templates_) names.push_back(name);
  return names;
}

void TemplateLibrary::Remove(std::string_view name) {
  auto it = templates_.find(name);
  if (it == templates_.end()) return;
  EngineWorld::Discard(*it->second);
  templates_.erase(it);
}

void TemplateLibrary::Clear() {
  for (auto& [name, root] : templates_) EngineWorld::Discard(*root);
  templates_.clear();
}

}  // namespace quarvel
