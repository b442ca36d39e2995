/*
 * Turns parsed OBJ data into per-group meshes and, on request, into a small tree of scene objects.
 * BuildObjMeshes walks each group's faces, joins equal corners through a CornerTable, triangulates
 * the larger faces and then fills the vertex arrays from the joined corners. CreateObjModel moves
 * those arrays into engine meshes, so it uses up the list it is given. Load chains reading,
 * building and object creation, and stops at a reading error. Face and position indices are used
 * unchecked here, so data must already have passed the reader's range checks.
 */
#include "platform/assets/ObjModel.h"

#include <glm/geometric.hpp>
#include <memory>
#include <utility>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

namespace quarvel {

namespace {

// Joins equal corners into one vertex: an open-addressing table from corner to vertex number.
class CornerTable {
 public:
  explicit CornerTable(std::size_t corners) {
    // A power of two lets the mask stand in for a modulo, and at least twice the corners keeps
    // half the slots empty, so a probe in Find always ends. 100 corners give 256 slots; none give
    // 16.
    std::size_t size = 16;
    while (size < corners * 2) size *= 2;
    keys_.resize(size);
    values_.assign(size, kEmpty);
    mask_ = size - 1;
  }

  // The vertex of `corner`, or `next` after storing it there.
  std::uint32_t Find(const ObjCorner& corner, std::uint32_t next, bool& added) {
    // Linear probing: walks from the hashed slot to the same corner or the first empty slot.
    // Nothing is ever removed, so an empty slot proves the corner is new.
    std::size_t slot = Hash(corner) & mask_;
    for (;;) {
      if (values_[slot] == kEmpty) {
        keys_[slot] = corner;
        values_[slot] = next;
        added = true;
        return next;
      }
      if (keys_[slot] == corner) {
        added = false;
        return values_[slot];
      }
      slot = (slot + 1) & mask_;
    }
  }

 private:
  // Marks a free slot in values_, as keys_ alone can't show it; no vertex may have this number.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static std::size_t Hash(const ObjCorner& c) {
    std::uint64_t h = static_cast<std::uint32_t>(c.position) * 0x9E3779B97F4A7C15ull;
    h ^= (static_cast<std::uint32_t>(c.texcoord) + 0x7F4A7C15ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= (static_cast<std::uint32_t>(c.normal) + 0x165667B1ull) * 0x165667B19E3779F9ull;
    // The mask keeps only low bits, so the better mixed high bits are folded into them.
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
  std::vector<ObjCorner> keys_;
  std::vector<std::uint32_t> values_;
  std::size_t mask_ = 0;
};

Vector3 At3(const ObjArray<float>& values, std::int32_t index) {
  // Widened before multiplying, so a large index can't overflow 32 bits. The index must not be
  // negative.
  const std::size_t i = static_cast<std::size_t>(index) * 3;
  return {values[i], values[i + 1], values[i + 2]};
}

}  // namespace

std::vector<ObjSubMesh> BuildObjMeshes(const ObjData& data) {
  // Running corner offsets with one extra entry, so a group's end can be looked up like its start.
  // Face sizes 3, 4, 3 give 0, 3, 7, 10; a group of the last two faces has 10 - 3 = 7 corners.
  std::vector<std::size_t> faceStart(data.faceSizes.size() + 1, 0);
  for (std::size_t f = 0; f < data.faceSizes.size(); ++f) faceStart[f + 1] = faceStart[f] + data.faceSizes[f];
  std::vector<ObjSubMesh> meshes;
  meshes.reserve(data.groups.size());
  std::vector<float> polygon;
  std::vector<std::uint32_t> faceVertices;
  for (const ObjGroup& group : data.groups) {
    ObjSubMesh mesh;
    mesh.name = group.name.empty() ? "default" : group.name;
    const std::size_t firstCorner = faceStart[group.firstFace];
    const std::size_t cornerCount = faceStart[group.firstFace + group.faceCount] - firstCorner;
    CornerTable table(cornerCount);
    bool anyUv = false;
    bool missingNormal = false;
    std::vector<bool> computed;
    std::vector<ObjCorner> vertexCorners;
    vertexCorners.reserve(cornerCount / 2 + 3);
    // Exact for quads, which turn 4 corners into 6 indices; groups with many larger polygons grow
    // past it.
    mesh.indices.reserve(cornerCount * 3 / 2 + 3);
    for (std::size_t f = group.firstFace; f < group.firstFace + group.faceCount; ++f) {
      const std::size_t begin = faceStart[f];
      const std::size_t n = data.faceSizes[f];
      faceVertices.resize(n);
      for (std::size_t c = 0; c < n; ++c) {
        const ObjCorner& corner = data.corners[begin + c];
        bool added = false;
        // The number offered is the next position in vertexCorners, so the push below must happen
        // exactly when a corner was added.
        faceVertices[c] = table.Find(corner, static_cast<std::uint32_t>(vertexCorners.size()), added);
        if (added) {
          vertexCorners.push_back(corner);
          anyUv = anyUv || corner.texcoord >= 0;
          missingNormal = missingNormal || corner.normal < 0;
        }
      }
      if (n == 3) {
        mesh.indices.insert(mesh.indices.end(), faceVertices.begin(), faceVertices.end());
        continue;
      }
      polygon.resize(n * 3);
      for (std::size_t c = 0; c < n; ++c) {
        const Vector3 p = At3(data.positions, data.corners[begin + c].position);
        polygon[c * 3] = p.x;
        polygon[c * 3 + 1] = p.y;
        polygon[c * 3 + 2] = p.z;
      }
      // The result numbers corners within the face, so it is mapped to mesh vertices: a convex
      // quad on vertices 5, 6, 7, 8 gives 5, 6, 7 and 5, 7, 8.
      for (const std::uint32_t corner : TriangulatePolygon(polygon.data(), n)) {
        mesh.indices.push_back(faceVertices[corner]);
      }
    }
    const std::size_t vertexCount = vertexCorners.size();
    mesh.vertices.resize(vertexCount);
    mesh.normals.assign(vertexCount, Vector3(0.0f));
    if (anyUv) mesh.uv.assign(vertexCount, Vector2(0.0f));
    if (!data.colors.empty()) mesh.colors.resize(vertexCount);
    for (std::size_t v = 0; v < vertexCount; ++v) {
      const ObjCorner& corner = vertexCorners[v];
      mesh.vertices[v] = At3(data.positions, corner.position);
      if (corner.normal >= 0) mesh.normals[v] = At3(data.normals, corner.normal);
      if (anyUv && corner.texcoord >= 0) {
        const std::size_t t = static_cast<std::size_t>(corner.texcoord) * 2;
        mesh.uv[v] = {data.texcoords[t], data.texcoords[t + 1]};
      }
      if (!data.colors.empty()) {
        // Colours run parallel to positions, hence the position index.
        const Vector3 c = At3(data.colors, corner.position);
        mesh.colors[v] = Color(c, 1.0f);
      }
    }
    if (missingNormal) {
      // Smooth, area-weighted normals for the vertices the file gave none.
      std::vector<Vector3> sum(vertexCount, Vector3(0.0f));
      for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::uint32_t a = mesh.indices[t];
        const std::uint32_t b = mesh.indices[t + 1];
        const std::uint32_t c = mesh.indices[t + 2];
        // Left unnormalised: its length is twice the triangle's area, which does the weighting.
        const Vector3 n = glm::cross(mesh.vertices[b] - mesh.vertices[a], mesh.vertices[c] - mesh.vertices[a]);
        sum[a] += n;
        sum[b] += n;
        sum[c] += n;
      }
      for (std::size_t v = 0; v < vertexCount; ++v) {
        if (vertexCorners[v].normal >= 0) continue;
        const float length = glm::length(sum[v]);
        // Degenerate triangles can sum to zero; a fixed up vector avoids dividing by it.
        mesh.normals[v] = length > 0.0f ? sum[v] / length : Vector3(0.0f, 1.0f, 0.0f);
      }
    }
    meshes.push_back(std::move(mesh));
  }
  return meshes;
}

Ref<Material> ObjDefaultMaterial() {
  static const std::shared_ptr<Material> material = [] {
    auto m = std::make_shared<Material>();
    m->name = "Default-Material";
    return m;
  }();
  return Ref<Material>(material);
}

Ref<SceneObject> CreateObjModel(std::vector<ObjSubMesh> meshes, const std::string& name, Scene* scene) {
  Ref<SceneObject> root = SceneObject::Create(name, scene);
  for (ObjSubMesh& sub : meshes) {
    Ref<SceneObject> child = SceneObject::Create(sub.name, scene);
    child->transform()->SetParent(root->transform(), false);
    auto mesh = std::make_shared<Mesh>();
    mesh->name = sub.name;
    mesh->SetVertices(std::move(sub.vertices));
    mesh->SetNormals(std::move(sub.normals));
    if (!sub.uv.empty()) mesh->SetUV(std::move(sub.uv));
    if (!sub.colors.empty()) mesh->SetColors(std::move(sub.colors));
    mesh->SetTriangles(std::move(sub.indices));
    child->AddComponent<MeshFilter>()->SetMesh(Ref<Mesh>(mesh));
    child->AddComponent<MeshRenderer>()->SetSharedMaterial(ObjDefaultMaterial());
  }
  return root;
}

Result<Ref<SceneObject>> ObjImporter::Load(std::string_view text, const std::string& name, Scene* scene) {
  Result<ObjData> data = ReadObj(text);
  // Returns before any scene object exists, so a failed load leaves the scene untouched.
  if (!data.Ok()) return data.GetError();
  return CreateObjModel(BuildObjMeshes(data.Value()), name, scene);
}

}  // namespace quarvel
