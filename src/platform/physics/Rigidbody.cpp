/*
 * Hooks the physics components up to the physics world and to the type registry. Waking a
 * Rigidbody, BoxCollider or MeshCollider asks PhysicsWorld to register its step, and the static
 * constants below publish the authored fields by name.
 */
#include "platform/physics/Rigidbody.h"

#include "platform/physics/PhysicsWorld.h"
#include "platform/reflect/Register.h"
#include "platform/render/MeshFilter.h"

namespace quarvel {

void Rigidbody::Awake() { PhysicsWorld::EnsureRegistered(); }
void BoxCollider::Awake() { PhysicsWorld::EnsureRegistered(); }

void MeshCollider::Awake() {
  PhysicsWorld::EnsureRegistered();
  // An authored mesh wins; the MeshFilter's mesh is a fallback. With neither, sharedMesh stays
  // none.
  if (!sharedMesh) {
    if (auto filter = GetComponent<MeshFilter>()) sharedMesh = filter->sharedMesh;
  }
}

namespace {

// velocity is left out because it is an output of the step, not something a scene authors.
const bool kRigidbodyRegistered = reflect::Register<Rigidbody>("Rigidbody")
                                      .Base<Component>()
                                      .Field("mass", &Rigidbody::mass)
                                      .Field("isKinematic", &Rigidbody::isKinematic)
                                      .Field("useGravity", &Rigidbody::useGravity);
const bool kBoxRegistered = reflect::Register<BoxCollider>("BoxCollider")
                                .Base<Component>()
                                .Field("center", &BoxCollider::center)
                                .Field("size", &BoxCollider::size)
                                .Field("isTrigger", &BoxCollider::isTrigger);
const bool kMeshRegistered = reflect::Register<MeshCollider>("MeshCollider")
                                 .Base<Component>()
                                 .Field("sharedMesh", &MeshCollider::sharedMesh)
                                 .Field("convex", &MeshCollider::convex)
                                 .Field("isTrigger", &MeshCollider::isTrigger);

}  // namespace

}  // namespace quarvel
