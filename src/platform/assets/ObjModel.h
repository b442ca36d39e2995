// Engine meshes from OBJ geometry: one sub-mesh per object or group, with the (position,
// texture coordinate, normal) triples of its corners joined into vertices, 32-bit indices,
// polygons triangulated, and smooth normals computed where the file gives none. Building the
// meshes is pure (any thread); making scene objects of them is main-thread work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/ObjReader.h"
#include "platform/core/Error.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace quarvel {

class Material;
class Scene;
class SceneObject;

struct ObjSubMesh {
  std::string name;
  std::vector<Vector3> vertices;
  std::vector<Vector3> normals;
  std::vector<Vector2> uv;             // empty when no corner has a texture coordinate
  std::vector<Color> colors;           // empty when the file has no vertex colours
  std::vector<std::uint32_t> indices;  // three per triangle
};

// Any thread.
[[nodiscard]] std::vector<ObjSubMesh> BuildObjMeshes(const ObjData& data);

// The plain material of imported geometry (white, opaque); one shared instance. Main thread.
[[nodiscard]] Ref<Material> ObjDefaultMaterial();

// A root object named `name` with one child per sub-mesh (named after it, "default" for the
// unnamed group), each with a MeshFilter and a MeshRenderer carrying the default material, in
// order. Main thread.
[[nodiscard]] Ref<SceneObject> CreateObjModel(std::vector<ObjSubMesh> meshes, const std::string& name,
                                              Scene* scene = nullptr);

// Reads OBJ text and builds its model on the calling (main) thread.
class ObjImporter {
 public:
  [[nodiscard]] Result<Ref<SceneObject>> Load(std::string_view text, const std::string& name = "Model",
                                              Scene* scene = nullptr);
};

}  // namespace quarvel
