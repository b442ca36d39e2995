/*
 * Keeps the mesh's arrays and counts their changes. Setters take their data by value and move it
 * in, then raise the version so that GPU copies can be seen as stale. There is at least one
 * sub-mesh at all times, and vertex indices are not checked when stored, so code that reads them
 * must do it.
 */
#include "platform/render/Mesh.h"

#include <glm/geometric.hpp>

namespace quarvel {

void Mesh::SetVertices(std::vector<Vector3> vertices) {
  vertices_ = std::move(vertices);
  ++version_;
}
void Mesh::SetNormals(std::vector<Vector3> normals) {
  normals_ = std::move(normals);
  ++version_;
}
void Mesh::SetUV(std::vector<Vector2> uv) {
  uv_ = std::move(uv);
  ++version_;
}
void Mesh::SetColors(std::vector<Color> colors) {
  colors_ = std::move(colors);
  ++version_;
}

void Mesh::SetSubMeshCount(int count) {
  // Shrinking discards the index lists past the new count; 0 or less leaves one sub-mesh.
  subMeshes_.resize(static_cast<std::size_t>(count < 1 ? 1 : count));
  ++version_;
}

void Mesh::SetTriangles(std::vector<std::uint32_t> indices, int subMesh) {
  // A negative sub-mesh changes nothing, so the version stays as it is.
  if (subMesh < 0) return;
  if (static_cast<std::size_t>(subMesh) >= subMeshes_.size()) subMeshes_.resize(static_cast<std::size_t>(subMesh) + 1);
  // Drops a trailing incomplete triangle: 8 indices become 6.
  indices.resize(indices.size() - indices.size() % 3);
  subMeshes_[static_cast<std::size_t>(subMesh)] = std::move(indices);
  ++version_;
}

const std::vector<std::uint32_t>& Mesh::GetTriangles(int subMesh) const {
  // Static, so the returned reference stays valid for a sub-mesh that does not exist.
  static const std::vector<std::uint32_t> kNone;
  if (subMesh < 0 || static_cast<std::size_t>(subMesh) >= subMeshes_.size()) return kNone;
  return subMeshes_[static_cast<std::size_t>(subMesh)];
}

std::vector<std::uint32_t> Mesh::triangles() const {
  std::vector<std::uint32_t> all;
  for (const auto& s : subMeshes_) all.insert(all.end(), s.begin(), s.end());
  return all;
}

void Mesh::RecalculateNormals() {
  std::vector<Vector3> normals(vertices_.size(), Vector3(0.0f));
  for (const auto& s : subMeshes_) {
    for (std::size_t i = 0; i + 2 < s.size(); i += 3) {
      const auto a = s[i], b = s[i + 1], c = s[i + 2];
      // Indices are stored unchecked, so a triangle pointing past the vertices is skipped here.
      if (a >= vertices_.size() || b >= vertices_.size() || c >= vertices_.size()) continue;
      // Clockwise winding faces the viewer in a left-handed system, so (b-a)x(c-a) points out.
      const Vector3 n = glm::cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
      // The cross product is left unnormalised: its length is twice the triangle's area, which
      // gives larger triangles more weight.
      normals[a] += n;
      normals[b] += n;
      normals[c] += n;
    }
  }
  for (auto& n : normals) {
    const float length = glm::length(n);
    // Vertices with no usable triangle would divide by zero; they get an upward normal instead.
    n = length > 1e-12f ? n / length : Vector3(0.0f, 1.0f, 0.0f);
  }
  SetNormals(std::move(normals));
}

void Mesh::Clear() {
  vertices_.clear();
  normals_.clear();
  uv_.clear();
  colors_.clear();
  subMeshes_.assign(1, {});
  ++version_;
}

std::shared_ptr<Mesh> Mesh::Clone() const {
  // The copy's version starts at 1 again, whatever the source had reached.
  auto copy = std::make_shared<Mesh>();
  copy->name = name;
  copy->vertices_ = vertices_;
  copy->normals_ = normals_;
  copy->uv_ = uv_;
  copy->colors_ = colors_;
  copy->subMeshes_ = subMeshes_;
  return copy;
}

}  // namespace quarvel
