// The template library as the app sees it: templates by name, each loaded from
// assets/templates/<NAME>.json on first use and kept for the run in the engine's template
// library (outside every scene, so their components get no lifecycle calls). Templates are live
// objects: a change made to one shows in every copy made afterwards. Main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Ref.h"
#include "platform/engine/Fwd.h"

namespace quarvel {

class Templates {
 public:
  // The template of that name; none (with an error logged) when it cannot be loaded.
  [[nodiscard]] static Ref<SceneObject> Get(std::string_view name);
  // The template of that name, or the error naming the file, object and field at fault.
  [[nodiscard]] static Result<Ref<SceneObject>> Load(std::string_view name);
  // Where template files are read from; defaults to <assets root>/templates.
  static void SetFolder(std::filesystem::path folder);
  [[nodiscard]] static std::filesystem::path Folder();

 private:
  static std::filesystem::path folder_;
  // Names of the templates being loaded, outermost first, to report cycles.
  static std::vector<std::string> loading_;
};

}  // namespace quarvel
