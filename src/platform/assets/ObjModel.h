// Engine meshes from OBJ geometry: one sub-mesh per object or group (per material in a file of
// very many groups), with the (position, texture coordinate, normal) triples of its corners
// joined into vertices, 32-bit indices, polygons triangulated, and smooth normals computed where
// the file gives none. Building the meshes is pure (any thread; it runs its own threads, one per
// core, over a large sub-mesh); making scene objects of them is main-thread work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

struct ObjMeshOptions {
  // Up to this many groups, one sub-mesh per group; beyond, the faces of every group are joined
  // into one sub-mesh per material (named after it, "default" for faces without one), or into a
  // single one when the materials are that many too: every sub-mesh becomes a renderer, and a
  // file of many small groups would otherwise cost a frame per draw call.
  std::size_t maxGroupMeshes = 256;
  // Asked between faces, on the building's thread; true ends the building with an error of code
  // errc::kCancelled.
  std::function<bool()> stop = nullptr;
  // 0: one thread per core this process may use. A sub-mesh of fewer corners than
  // minCornersPerThread times two is built on the calling thread alone.
  unsigned threads = 0;
  std::size_t minCornersPerThread = std::size_t{1} << 15;
  // Corners whose texture coordinate and normal indices are their position's (or absent, the
  // same way across a sub-mesh) are joined through a table by position; false sends every
  // corner through the hash table instead. Both give the same meshes.
  bool joinByPosition = true;
};

// Any thread. `data` as the reader gives it (runs within its faces, indices within its arrays).
// Errors: cancelled, or not enough memory for the meshes.
[[nodiscard]] Result<std::vector<ObjSubMesh>> BuildObjMeshes(const ObjData& data, const ObjMeshOptions& options = {});

// Splits one polygon into triangles: a fan when it is convex, ear clipping otherwise, and always
// cornerCount - 2 triangles. `points` holds x y z per corner; the result holds three corner
// numbers (0-based, into the polygon) per triangle, keeping the polygon's winding. Fewer than
// three corners give nothing. Ear clipping costs a bounded amount of work per corner: a polygon
// that a simple outline cannot be made of (crossing itself, folded onto itself) and that uses
// that work up has its remaining corners fanned. Any thread.
[[nodiscard]] std::vector<std::uint32_t> TriangulatePolygon(const float* points, std::size_t cornerCount);

// The plain material of imported geometry (white, opaque); one shared instance. Main thread.
[[nodiscard]] Ref<Material> ObjDefaultMaterial();

// A root object named `name` with one child per sub-mesh (named after it, "default" for the
// unnamed group), each with a MeshFilter and a MeshRenderer carrying the default material, in
// order. None when memory runs out (then nothing of it is left in the scene). Main thread.
[[nodiscard]] Ref<SceneObject> CreateObjModel(std::vector<ObjSubMesh> meshes, const std::string& name,
                                              Scene* scene = nullptr);

// Reads OBJ text and builds its model on the calling (main) thread; the reader's or the
// building's error when either fails.
class ObjImporter {
 public:
  [[nodiscard]] Result<Ref<SceneObject>> Load(std::string_view text, const std::string& name = "Model",
                                              Scene* scene = nullptr);
};

}  // namespace quarvel
