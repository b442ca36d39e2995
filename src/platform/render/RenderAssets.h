// The render assets scenes name: "@materials/NAME" (assets/materials/NAME.json), "@images/NAME"
// as textures (assets/images/NAME, a PNG) and "@meshes/NAME", a built-in shape ("Sphere",
// "Cube", "Plane", "Quad") or assets/meshes/NAME.json. Each is read once and shared for the run;
// Clear() forgets them (tests, engine restarts). Registered with the scene loader from this
// module. Main thread only.
//
// A material file: {"color": [r, g, b, a] or "#RRGGBBAA", "kind": "Opaque" | "Transparent" |
// "VertexColor" | "XRay" | "TransparentVertexColor" (or 0 to 4), "texture": "NAME of an image",
// "attenuation": mu in 1/cm for XRay}; every key is optional.
// A mesh file: {"vertices": [[x, y, z], ...], "normals", "uv" ([u, v]), "colors" ([r, g, b, a]),
// "triangles": [i, ...] or "subMeshes": [[i, ...], ...]}; normals are computed when absent.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/core/Ref.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace quarvel {

class RenderAssets {
 public:
  // An error names the file and what is wrong; none (an empty Ref) is never returned.
  [[nodiscard]] static Result<Ref<Material>> LoadMaterial(const std::string& name);
  [[nodiscard]] static Result<Ref<Texture2D>> LoadTexture(const std::string& name);
  [[nodiscard]] static Result<Ref<Mesh>> LoadMesh(const std::string& name);
  [[nodiscard]] static Result<std::shared_ptr<Mesh>> ParseMesh(std::string_view json, const std::string& origin);
  // A material from the text of a material file (`origin` names it in errors).
  [[nodiscard]] static Result<std::shared_ptr<Material>> ParseMaterial(std::string_view json,
                                                                       const std::string& origin);
  static void Clear();
  // Where asset files are read; the engine's assets root unless set.
  static void SetRoot(std::filesystem::path root) { root_ = std::move(root); }
  [[nodiscard]] static std::filesystem::path root();

 private:
  static std::map<std::string, std::shared_ptr<Material>, std::less<>> materials_;
  static std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> textures_;
  static std::map<std::string, std::shared_ptr<Mesh>, std::less<>> meshes_;
  static std::filesystem::path root_;
};

}  // namespace quarvel
