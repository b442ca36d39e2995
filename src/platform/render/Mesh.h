// Mesh data as the app edits it: positions, normals, first texture coordinates, vertex colours
// and one index list per sub-mesh. Every change bumps version(), which tells the renderer to
// upload it again. Owned through shared_ptr (meshes are shared by filters); main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace quarvel {

class Mesh : public Object {
 public:
  std::string name;

  [[nodiscard]] const std::vector<Vector3>& vertices() const { return vertices_; }
  [[nodiscard]] const std::vector<Vector3>& normals() const { return normals_; }
  [[nodiscard]] const std::vector<Vector2>& uv() const { return uv_; }
  [[nodiscard]] const std::vector<Color>& colors() const { return colors_; }
  [[nodiscard]] int vertexCount() const { return static_cast<int>(vertices_.size()); }
  void SetVertices(std::vector<Vector3> vertices);
  void SetNormals(std::vector<Vector3> normals);
  void SetUV(std::vector<Vector2> uv);
  // One colour per vertex; a list of another length is kept but ignored when drawing.
  void SetColors(std::vector<Color> colors);

  [[nodiscard]] int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
  void SetSubMeshCount(int count);
  // Triangle indices of a sub-mesh (three per triangle); indices past the vertex list are dropped
  // when drawing. A sub-mesh index past the count grows the count.
  void SetTriangles(std::vector<std::uint32_t> indices, int subMesh = 0);
  [[nodiscard]] const std::vector<std::uint32_t>& GetTriangles(int subMesh) const;
  // Every sub-mesh's triangles, in order.
  [[nodiscard]] std::vector<std::uint32_t> triangles() const;

  // Smooth normals from the triangles (area weighted).
  void RecalculateNormals();
  void Clear();
  // The mesh's own copy (same data, new identity), as a filter's `mesh` hands out.
  [[nodiscard]] std::shared_ptr<Mesh> Clone() const;

  [[nodiscard]] std::uint64_t version() const { return version_; }

 private:
  std::vector<Vector3> vertices_;
  std::vector<Vector3> normals_;
  std::vector<Vector2> uv_;
  std::vector<Color> colors_;
  std::vector<std::vector<std::uint32_t>> subMeshes_{1};
  std::uint64_t version_ = 1;
};

}  // namespace quarvel
