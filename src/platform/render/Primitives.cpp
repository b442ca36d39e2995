/*
 * Builds the basic shapes in code and assembles ready-made scene objects from them. Each shared
 * mesh and the default material is made on first request and kept in a static member, so later
 * objects point to the same instance. CreatePrimitive joins the two through a mesh filter and a
 * mesh renderer. The caches are filled without a lock, so requests must come from one thread.
 */
#include "platform/render/Primitives.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

namespace quarvel {

std::shared_ptr<Mesh> Primitives::sphere_;
std::shared_ptr<Mesh> Primitives::cube_;
std::shared_ptr<Mesh> Primitives::plane_;
std::shared_ptr<Mesh> Primitives::quad_;
std::shared_ptr<Material> Primitives::defaultMaterial_;

namespace {

// A unit cube centred on the origin. Corners are not shared between faces: 6 faces with 4 vertices
// each make 24, so every face keeps its own flat normal and full texture square.
std::shared_ptr<Mesh> BuildCube() {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "Cube";
  std::vector<Vector3> v;
  std::vector<Vector3> n;
  std::vector<Vector2> uv;
  std::vector<std::uint32_t> t;
  const Vector3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
  for (const Vector3& normal : normals) {
    // Two axes across the face, chosen so that (right x up) points along the normal.
    const Vector3 up = std::abs(normal.y) > 0.5f ? Vector3(0, 0, normal.y > 0 ? 1.0f : -1.0f) : Vector3(0, 1, 0);
    // `up` must not be parallel to the normal, or this product would be zero, hence the other axis
    // for top and bottom. For the top face, up (0, 0, 1) and normal (0, 1, 0) give right (-1, 0,
    // 0).
    const Vector3 right = glm::cross(up, normal);
    // Index of this face's first vertex: 0, 4, 8 and so on up to 20.
    const auto base = static_cast<std::uint32_t>(v.size());
    const Vector2 corners[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (const Vector2& c : corners) {
      v.push_back(normal * 0.5f + right * c.x + up * c.y);
      n.push_back(normal);
      // Moves the corner range -0.5 to 0.5 onto texture coordinates 0 to 1.
      uv.push_back(c + Vector2(0.5f));
    }
    t.insert(t.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
  }
  mesh->SetVertices(std::move(v));
  mesh->SetNormals(std::move(n));
  mesh->SetUV(std::move(uv));
  mesh->SetTriangles(std::move(t));
  return mesh;
}

// A grid of `cells` × `cells` in x/y (z = 0) of side `size`, as rows of quads; then rotated by
// `toWorld` (a plane lies in x/z).
std::shared_ptr<Mesh> BuildGrid(const std::string& name, float size, int cells, bool lieFlat) {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = name;
  std::vector<Vector3> v;
  std::vector<Vector3> n;
  std::vector<Vector2> uv;
  std::vector<std::uint32_t> t;
  // Both loops include the end, as n cells need n + 1 points: 10 cells give 11 × 11 = 121
  // vertices.
  for (int y = 0; y <= cells; ++y) {
    for (int x = 0; x <= cells; ++x) {
      // `cells` must be above 0, as it is the divisor here.
      const float u = static_cast<float>(x) / static_cast<float>(cells);
      const float w = static_cast<float>(y) / static_cast<float>(cells);
      // Centres the grid on the origin: size 10 runs from -5 to 5.
      const float px = (u - 0.5f) * size;
      const float py = (w - 0.5f) * size;
      v.push_back(lieFlat ? Vector3(px, 0.0f, py) : Vector3(px, py, 0.0f));
      n.push_back(lieFlat ? Vector3(0, 1, 0) : Vector3(0, 0, -1));
      uv.emplace_back(u, w);
    }
  }
  const auto row = static_cast<std::uint32_t>(cells + 1);
  for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(cells); ++y) {
    for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(cells); ++x) {
      // Corners of one cell, with c and d one row further on. With 10 cells a row holds 11
      // vertices, so x = 2, y = 1 gives a = 13, b = 14, c = 24, d = 25.
      const std::uint32_t a = y * row + x, b = a + 1, c = a + row, d = c + 1;
      // One winding serves both layouts: it faces -z when upright and +y when flat, matching the
      // normals set above.
      t.insert(t.end(), {a, c, d, a, d, b});
    }
  }
  mesh->SetVertices(std::move(v));
  mesh->SetNormals(std::move(n));
  mesh->SetUV(std::move(uv));
  mesh->SetTriangles(std::move(t));
  return mesh;
}

}  // namespace

// A sphere of diameter 1 made of rings from top to bottom. Counts below 3 rings or 4 segments are
// raised, so the shape keeps a volume. 16 rings and 24 segments give 17 × 25 = 425 vertices.
std::shared_ptr<Mesh> Primitives::BuildSphere(int rings, int segments) {
  rings = std::max(rings, 3);
  segments = std::max(segments, 4);
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "Sphere";
  std::vector<Vector3> v;
  std::vector<Vector3> n;
  std::vector<Vector2> uv;
  std::vector<std::uint32_t> t;
  for (int r = 0; r <= rings; ++r) {
    const float phi = glm::pi<float>() * static_cast<float>(r) / static_cast<float>(rings);  // from the top
    // The last column repeats the first one's position with u = 1 instead of 0; sharing those
    // vertices would squeeze the whole texture backwards into the last segment.
    for (int s = 0; s <= segments; ++s) {
      const float theta = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
      const Vector3 dir(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
      v.push_back(dir * 0.5f);
      // On a sphere around the origin the unit direction is also the normal.
      n.push_back(dir);
      uv.emplace_back(static_cast<float>(s) / static_cast<float>(segments),
                      1.0f - static_cast<float>(r) / static_cast<float>(rings));
    }
  }
  const auto row = static_cast<std::uint32_t>(segments + 1);
  for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(rings); ++r) {
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
      const std::uint32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
      // Wound to face outwards. In the first ring a and b coincide at the pole, so the triangle a,
      // b, d has no area there.
      t.insert(t.end(), {a, b, d, a, d, c});
    }
  }
  mesh->SetVertices(std::move(v));
  mesh->SetNormals(std::move(n));
  mesh->SetUV(std::move(uv));
  mesh->SetTriangles(std::move(t));
  return mesh;
}

// Returns the cached instance itself, so editing it changes every object that uses the shape;
// MeshFilter::mesh() hands out a private copy for that.
Ref<Mesh> Primitives::SharedMesh(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Cube:
      if (!cube_) cube_ = BuildCube();
      return Ref<Mesh>(cube_);
    case PrimitiveType::Plane:
      if (!plane_) plane_ = BuildGrid("Plane", 10.0f, 10, true);
      return Ref<Mesh>(plane_);
    case PrimitiveType::Quad:
      if (!quad_) quad_ = BuildGrid("Quad", 1.0f, 1, false);
      return Ref<Mesh>(quad_);
    case PrimitiveType::Sphere:
    case PrimitiveType::Capsule:
    case PrimitiveType::Cylinder:
      // Capsule and Cylinder share the sphere mesh built below.
      break;
  }
  if (!sphere_) sphere_ = BuildSphere(16, 24);
  return Ref<Mesh>(sphere_);
}

// Names match exactly, including case; any other name, "Capsule" and "Cylinder" included, gives an
// empty reference.
Ref<Mesh> Primitives::MeshNamed(const std::string& name) {
  if (name == "Sphere") return SharedMesh(PrimitiveType::Sphere);
  if (name == "Cube") return SharedMesh(PrimitiveType::Cube);
  if (name == "Plane") return SharedMesh(PrimitiveType::Plane);
  if (name == "Quad") return SharedMesh(PrimitiveType::Quad);
  return {};
}

// One instance for all users, so a renderer should copy it before changing a colour.
Ref<Material> Primitives::DefaultMaterial() {
  if (!defaultMaterial_) {
    defaultMaterial_ = std::make_shared<Material>();
    defaultMaterial_->name = "Default-Material";
  }
  return Ref<Material>(defaultMaterial_);
}

Ref<SceneObject> CreatePrimitive(PrimitiveType type) {
  // Indexed by the enum's value, so the order here must follow PrimitiveType.
  static const char* const kNames[] = {"Sphere", "Capsule", "Cylinder", "Cube", "Plane", "Quad"};
  Ref<SceneObject> object = SceneObject::Create(kNames[static_cast<int>(type)]);
  // If no object could be created, the empty reference goes back to the caller before any
  // component is added.
  if (!object) return object;
  object->AddComponent<MeshFilter>()->sharedMesh = Primitives::SharedMesh(type);
  object->AddComponent<MeshRenderer>()->SetSharedMaterial(Primitives::DefaultMaterial());
  // Only spheres get a collider here; a caller that needs one on another shape has to add it.
  if (type == PrimitiveType::Sphere) object->AddComponent<SphereCollider>();
  return object;
}

}  // namespace quarvel
