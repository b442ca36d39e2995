// Built-in shapes: the meshes of a sphere (radius 0.5), a cube (edge 1), a plane (10 × 10 in
// x/z, facing up) and a quad (1 × 1 in x/y, facing −z), and CreatePrimitive, which makes a live
// object that draws one with the default material. A sphere object also gets a SphereCollider.
// The meshes are shared for the run. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace quarvel {

enum class PrimitiveType { Sphere = 0, Capsule = 1, Cylinder = 2, Cube = 3, Plane = 4, Quad = 5 };

// A sphere collision shape; the physics module reads its centre and radius (object space).
class SphereCollider : public Component {
 public:
  Vector3 center{0.0f};
  float radius = 0.5f;
  bool isTrigger = false;
};

class Primitives {
 public:
  // The shared mesh of a shape; capsules and cylinders come as spheres for now.
  [[nodiscard]] static Ref<Mesh> SharedMesh(PrimitiveType type);
  // The plain white opaque material of primitives and imported geometry without a material.
  [[nodiscard]] static Ref<Material> DefaultMaterial();
  // Meshes by authored name ("Sphere", "Cube", "Plane", "Quad"); none for another name.
  [[nodiscard]] static Ref<Mesh> MeshNamed(const std::string& name);
  // Builds a sphere mesh with that many rings and segments (at least 3 and 4).
  [[nodiscard]] static std::shared_ptr<Mesh> BuildSphere(int rings, int segments);

 private:
  static std::shared_ptr<Mesh> sphere_;
  static std::shared_ptr<Mesh> cube_;
  static std::shared_ptr<Mesh> plane_;
  static std::shared_ptr<Mesh> quad_;
  static std::shared_ptr<Material> defaultMaterial_;
};

// A new live root object in the active scene named after the shape ("Sphere", "Cube", ...).
Ref<SceneObject> CreatePrimitive(PrimitiveType type);

}  // namespace quarvel
