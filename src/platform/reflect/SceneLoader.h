// The scene and template files: JSON under assets/scenes/<Name>.json and
// assets/templates/<Name>.json, each listing objects (id, name, tag, active, layer, "transform"
// or "rect", components with their fields, children). A file is built detached, its references
// resolved, and only then made live, so a bad file leaves nothing behind: its one error names the
// file, the object and the field. InstallSceneBuilder makes this loader the engine's scene
// builder. Main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Ref.h"
#include "platform/engine/Fwd.h"

namespace quarvel::reflect {

// Registers the reflect module's own component types (idempotent). InstallSceneBuilder calls it.
void RegisterBuiltinTypes();

// Makes the JSON loader the engine's scene builder, reading <assetsRoot>/scenes/<name>.json,
// and points the template library at <assetsRoot>/templates.
void InstallSceneBuilder(const std::filesystem::path& assetsRoot);

// Builds the objects of the scene file into `scene` (which the engine is building), all or
// nothing. Does not log; the caller reports the error.
[[nodiscard]] Status LoadSceneFile(Scene& scene, const std::filesystem::path& file);

// As LoadSceneFile, from text already read; `fileLabel` names the source in errors.
[[nodiscard]] Status LoadSceneText(Scene& scene, std::string_view text, const std::string& fileLabel);

// Builds every root object of a file as detached objects, references resolved. `templateName`
// is set when the file is that template (its root may refer to itself as "@templates/NAME").
[[nodiscard]] Result<std::vector<Ref<SceneObject>>> BuildFile(const std::filesystem::path& file,
                                                              const std::string& templateName = {});
// As BuildFile, from text already read; `fileLabel` names the source in errors.
[[nodiscard]] Result<std::vector<Ref<SceneObject>>> BuildText(std::string_view text, const std::string& fileLabel,
                                                              const std::string& templateName = {});

// Releases a detached hierarchy that will never go live (a failed build).
void DiscardDetached(const std::vector<Ref<SceneObject>>& roots);

// The ids objects were authored with, for tools that address objects by id (the script player's
// "#id"). Objects built from files have one; copies and objects made in code do not.
class AuthoredIds {
 public:
  // A live object of the loaded scenes with that id, an active one first; none when absent.
  [[nodiscard]] static Ref<SceneObject> Find(std::string_view id);
  // The object's authored id; empty when it has none.
  [[nodiscard]] static std::string Of(const SceneObject& object);
  static void Record(const Ref<SceneObject>& object, std::string id);

 private:
  struct Entry {
    std::weak_ptr<SceneObject> object;
    std::string id;
  };
  static std::vector<Entry> entries_;
};

}  // namespace quarvel::reflect

namespace quarvel {

// The scene's objects as an indented tree, one object a line: name, "[inactive]" when its own
// flag is off, and its component type names, e.g.
//   Menu (Transform, MenuController)
//     Panel [inactive] (RectTransform, Image)
[[nodiscard]] std::string DescribeSceneTree(const Scene& scene);

}  // namespace quarvel
