// Rigidbody and the colliders of the physics module. A collider without a Rigidbody on its object
// or an ancestor is static; with one it moves with that body: dynamic bodies are moved by the
// world (gravity, contacts) and written back to their transform after each step, kinematic ones
// follow their transform (moved by hand or by code) and push dynamic ones. A collider that is
// disabled, or on an inactive object, takes no part. Spheres use the render module's
// SphereCollider. Each component owns nothing of the world: the physics world reads them once
// per fixed step on the main thread.
#pragma once

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/Mesh.h"

namespace quarvel {

class Rigidbody : public Component {
 public:
  float mass = 1.0f;
  bool isKinematic = false;
  bool useGravity = true;
  // World-space velocity of a dynamic body after the last step (zero for kinematic bodies).
  Vector3 velocity{0.0f};

  void Awake() override;
};

// A box of `size` about `center`, in the object's space (scaled by the object's scale).
class BoxCollider : public Component {
 public:
  Vector3 center{0.0f};
  Vector3 size{1.0f, 1.0f, 1.0f};
  bool isTrigger = false;

  void Awake() override;
};

// The triangles of `sharedMesh` (none: the object's MeshFilter mesh at the time the world first
// sees it). Static mesh colliders collide as triangles; on a Rigidbody, and when `convex` is set,
// the mesh's convex hull is used, since moving triangle soups have no reliable contacts.
class MeshCollider : public Component {
 public:
  Ref<Mesh> sharedMesh;
  bool convex = false;
  bool isTrigger = false;

  void Awake() override;
};

}  // namespace quarvel
