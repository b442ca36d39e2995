/*
 * Finds templates by name and builds those not yet loaded from their JSON file. Load asks the
 * engine's library first, then checks the name, then builds the file and adds its first root to
 * the library. Building one template can lead back into Load for another, so loading_ acts as a
 * stack of the names in progress. Get wraps Load, logging the error and returning none.
 */
#include "platform/reflect/Templates.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/TemplateLibrary.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/reflect/Values.h"

namespace quarvel {

std::filesystem::path Templates::folder_;
std::vector<std::string> Templates::loading_;

void Templates::SetFolder(std::filesystem::path folder) { folder_ = std::move(folder); }

std::filesystem::path Templates::Folder() {
  if (!folder_.empty()) return folder_;
  return Engine::options().assetsRoot / "templates";
}

Result<Ref<SceneObject>> Templates::Load(std::string_view name) {
  if (Ref<SceneObject> loaded = TemplateLibrary::Find(name); !loaded.IsNone()) return loaded;
  if (!reflect::IsSafeAssetName(name))
    return Error(errc::kInvalidArgument, "\"" + std::string(name) + "\" is not a template name");
  std::string key(name);
  // If A refers to B and B back to A, the message ends "A -> B -> A".
  if (std::find(loading_.begin(), loading_.end(), key) != loading_.end()) {
    std::string cycle;
    for (const std::string& step : loading_) cycle += step + " -> ";
    return Error(errc::kInvalidArgument, "templates refer to each other in a cycle: " + cycle + key);
  }
  loading_.push_back(key);
  Result<std::vector<Ref<SceneObject>>> built = reflect::BuildFile(Folder() / (key + ".json"), key);
  loading_.pop_back();
  if (!built) return built.GetError();
  Ref<SceneObject> root = built.Value().front();
  // Reached after a successful build, so a failed template is tried again on the next call.
  TemplateLibrary::Add(key, root);
  return root;
}

Ref<SceneObject> Templates::Get(std::string_view name) {
  Result<Ref<SceneObject>> loaded = Load(name);
  if (!loaded) {
    Log::Error("template \"{}\" cannot be loaded: {}", name, loaded.GetError().message);
    return nullptr;
  }
  return loaded.Value();
}

}  // namespace quarvel
