/*
 * Deforms a sphere vertex by vertex into a head, then gives the one resulting mesh to both the
 * mesh filter and the mesh collider on waking, so the drawn and the touched shape agree.
 */
#include "coil/HeadModel.h"

#include <cmath>

#include "platform/physics/Rigidbody.h"
#include "platform/reflect/Register.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"

namespace quarvel {

std::shared_ptr<Mesh> BuildHeadMesh(const Vector3& radii, int rings, int segments) {
  std::shared_ptr<Mesh> mesh = Primitives::BuildSphere(rings, segments);
  mesh->name = "Head";
  std::vector<Vector3> vertices = mesh->vertices();
  for (Vector3& v : vertices) {
    Vector3 d = v * 2.0f;  // unit sphere
    // Narrower towards the jaw, a nose bump and a small chin on the front (+z).
    const float jaw = d.y < 0.0f ? 1.0f - 0.25f * d.y * d.y : 1.0f;
    // At the lowest vertex d.y is -1 and the factor 0.75. Narrowing comes before the bumps, whose
    // falloff uses the narrowed x.
    d.x *= jaw;
    // Zero on the back half, so the bumps leave it alone.
    const float front = std::max(0.0f, d.z);
    const float nose = 0.18f * std::exp(-(d.x * d.x) / 0.015f - ((d.y + 0.1f) * (d.y + 0.1f)) / 0.03f) * front;
    const float chin = 0.06f * std::exp(-(d.x * d.x) / 0.05f - ((d.y + 0.75f) * (d.y + 0.75f)) / 0.02f) * front;
    d.z += nose + chin;
    v = d * radii;
  }
  mesh->SetVertices(std::move(vertices));
  // The sphere's normals no longer fit the moved vertices.
  mesh->RecalculateNormals();
  return mesh;
}

void HeadModel::Awake() {
  auto mesh = BuildHeadMesh(radii);
  if (auto filter = GetComponent<MeshFilter>()) filter->SetMesh(Ref<Mesh>(mesh));
  if (auto collider = GetComponent<MeshCollider>()) collider->sharedMesh = Ref<Mesh>(mesh);
}

namespace {

const bool kRegistered = reflect::Register<HeadModel>("HeadModel").Base<Component>().Field("radii", &HeadModel::radii);

}  // namespace

}  // namespace quarvel
