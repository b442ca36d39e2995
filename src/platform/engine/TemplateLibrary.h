// The template library: named object hierarchies kept outside every scene (the reference
// engine's prefabs), filled by the reflect module from assets/templates and copied by
// Instantiate. Templates are ordinary objects that can be changed (later copies see the
// change), but they are never live: their components get no lifecycle calls and searches do not
// find them. The library owns them until Clear (Engine::Shutdown). Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Fwd.h"

namespace quarvel {

class TemplateLibrary {
 public:
  // Stores a detached root under `name` (replacing an earlier one). Logs an error and does
  // nothing for a live object or one that is not a root.
  static void Add(std::string name, const Ref<SceneObject>& root);
  // None when absent.
  [[nodiscard]] static Ref<SceneObject> Find(std::string_view name);
  [[nodiscard]] static std::vector<std::string> Names();
  static void Remove(std::string_view name);
  static void Clear();

 private:
  static std::map<std::string, std::shared_ptr<SceneObject>, std::less<>> templates_;
};

}  // namespace quarvel
