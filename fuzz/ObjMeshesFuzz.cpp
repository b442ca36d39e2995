// Builds engine meshes from model data that the bytes describe: positions on a coarse grid (so
// that corners fall on one line or on one point as often as not), faces of 3 to a few hundred
// corners, group and material changes, corners with or without texture coordinates and normals,
// and a small group bound, so that groups are joined by material. The meshes keep one triangle
// per corner but two of every face, their indices stay inside their vertices and their numbers
// are finite; each polygon triangulates into corners of its own; there are no more meshes than
// the bound allows; joining corners by position on threads gives what the hash table gives on one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "platform/assets/ObjModel.h"
#include "platform/assets/ObjReader.h"

namespace {

using quarvel::fuzz::Check;

// Reads the input byte by byte; zero once it is used up.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  [[nodiscard]] bool Done() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

const char* const kNames[] = {"", "osso", "cartilagem", "pele"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  quarvel::ObjData model;
  const std::size_t positions = 1 + in.Next() % 64;
  for (std::size_t i = 0; i < positions; ++i) {
    // A grid of 16 steps a side, now and then moved off it by a little.
    for (int axis = 0; axis < 3; ++axis) {
      const std::uint8_t b = in.Next();
      const float on = static_cast<float>(b % 16) - 8.0f;
      model.positions.push_back(b >= 240 ? on + static_cast<float>(b - 240) * 1e-4f : on);
    }
  }
  const bool withColours = (in.Next() & 1) != 0;
  if (withColours) model.colors.Append(model.positions.size(), 0.5f);
  // A texture coordinate and a normal per position, so that corners can name their position's.
  const float up[3] = {0.0f, 0.0f, 1.0f};
  for (std::size_t i = 0; i < positions; ++i) {
    model.texcoords.Append(2, static_cast<float>(i % 2));
    model.normals.Append(up, 3);
  }
  // How corners name them: 0 small indices of their own, 1 their position's or none (the same
  // for the whole model), 2 either, corner by corner.
  const std::uint8_t form = in.Next() % 3;
  const bool uvOfPosition = (in.Next() & 1) != 0;
  const bool normalOfPosition = (in.Next() & 1) != 0;
  quarvel::ObjMeshOptions options;
  options.maxGroupMeshes = in.Next() % 8;
  model.groups.push_back({"", 0, 0});
  model.materials.push_back({"", 0, 0});
  std::size_t triangles = 0;
  std::vector<float> polygon;
  while (!in.Done() && model.faceSizes.size() < 4096) {
    const std::uint8_t kind = in.Next();
    if (kind % 8 == 0) {  // a new group
      model.groups.back().faceCount = model.faceSizes.size() - model.groups.back().firstFace;
      model.groups.push_back({kNames[kind / 8 % 4], model.faceSizes.size(), 0});
      continue;
    }
    if (kind % 8 == 1) {  // a new material
      model.materials.back().faceCount = model.faceSizes.size() - model.materials.back().firstFace;
      model.materials.push_back({kNames[kind / 8 % 4], model.faceSizes.size(), 0});
      continue;
    }
    const std::uint32_t corners = 3 + (kind >= 250 ? in.Next() * 2u : kind % 8u);
    polygon.clear();
    for (std::uint32_t c = 0; c < corners; ++c) {
      const std::uint8_t b = in.Next();
      const auto position = static_cast<std::int32_t>(b % positions);
      if (form == 0) {
        model.corners.push_back({position, (b & 64) != 0 ? (b & 1) : -1, (b & 128) != 0 ? 0 : -1});
      } else if (form == 1) {
        model.corners.push_back({position, uvOfPosition ? position : -1, normalOfPosition ? position : -1});
      } else {
        model.corners.push_back({position, (b & 64) != 0 ? position : -1, (b & 128) != 0 ? position : -1});
      }
      for (int axis = 0; axis < 3; ++axis) {
        polygon.push_back(model.positions[static_cast<std::size_t>(position) * 3 + static_cast<std::size_t>(axis)]);
      }
    }
    model.faceSizes.push_back(corners);
    triangles += corners - 2;
    const std::vector<std::uint32_t> split = quarvel::TriangulatePolygon(polygon.data(), corners);
    Check(split.size() == (corners - 2) * 3, "a polygon gives one triangle per corner but two");
    for (const std::uint32_t corner : split) Check(corner < corners, "a triangle is of the polygon's own corners");
  }
  model.groups.back().faceCount = model.faceSizes.size() - model.groups.back().firstFace;
  model.materials.back().faceCount = model.faceSizes.size() - model.materials.back().firstFace;
  std::erase_if(model.groups, [](const quarvel::ObjGroup& g) { return g.faceCount == 0; });
  std::erase_if(model.materials, [](const quarvel::ObjGroup& m) { return m.faceCount == 0; });

  const quarvel::Result<std::vector<quarvel::ObjSubMesh>> built = quarvel::BuildObjMeshes(model, options);
  Check(built.Ok(), "valid model data builds");
  const std::vector<quarvel::ObjSubMesh>& meshes = built.Value();
  if (model.groups.size() <= options.maxGroupMeshes) {
    Check(meshes.size() == model.groups.size(), "one mesh per group up to the bound");
  } else {
    Check(meshes.size() <= std::max<std::size_t>(options.maxGroupMeshes, 1), "joined meshes stay within the bound");
  }
  std::size_t built3 = 0;
  for (const quarvel::ObjSubMesh& mesh : meshes) {
    Check(mesh.indices.size() % 3 == 0, "indices come in triangles");
    built3 += mesh.indices.size() / 3;
    for (const std::uint32_t i : mesh.indices) Check(i < mesh.vertices.size(), "an index names a vertex");
    Check(mesh.normals.size() == mesh.vertices.size(), "a normal per vertex");
    Check(mesh.uv.empty() || mesh.uv.size() == mesh.vertices.size(), "texture coordinates for all or none");
    Check(mesh.colors.size() == (withColours ? mesh.vertices.size() : 0), "colours when the model has them");
    for (const quarvel::Vector3& n : mesh.normals) {
      Check(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z), "normals are finite");
    }
  }
  Check(built3 == triangles, "every face is in a mesh, once");
  // Joining by position, split between threads, gives what the hash table gives on one.
  quarvel::ObjMeshOptions hashed = options;
  hashed.joinByPosition = false;
  hashed.threads = 1;
  quarvel::ObjMeshOptions split = options;
  split.threads = 3;
  split.minCornersPerThread = 1;
  const quarvel::Result<std::vector<quarvel::ObjSubMesh>> one = quarvel::BuildObjMeshes(model, hashed);
  const quarvel::Result<std::vector<quarvel::ObjSubMesh>> threaded = quarvel::BuildObjMeshes(model, split);
  Check(one.Ok() && threaded.Ok(), "valid model data builds either way");
  Check(one->size() == meshes.size() && threaded->size() == meshes.size(), "the same meshes either way");
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    for (const std::vector<quarvel::ObjSubMesh>* other : {&one.Value(), &threaded.Value()}) {
      const quarvel::ObjSubMesh& a = meshes[m];
      const quarvel::ObjSubMesh& b = (*other)[m];
      Check(a.name == b.name && a.vertices == b.vertices && a.normals == b.normals && a.uv == b.uv &&
                a.colors == b.colors && a.indices == b.indices,
            "the same meshes either way, to the bit");
    }
  }
  return 0;
}
