/*
 * Gives the head its mesh once, at wake, for both drawing and touching. Awake tries the named
 * asset through LoadHeadMesh and falls back to the sphere that BuildHeadMesh shapes. The
 * collider's mesh is settled last, because the choice depends on which of the two was used.
 */
#include "coil/HeadModel.h"

#include <cmath>

#include "platform/core/Log.h"
#include "platform/physics/Rigidbody.h"
#include "platform/reflect/Register.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "platform/render/RenderAssets.h"

namespace quarvel {

std::shared_ptr<Mesh> BuildHeadMesh(const Vector3& radii, int rings, int segments) {
  std::shared_ptr<Mesh> mesh = Primitives::BuildSphere(rings, segments);
  mesh->name = "Head";
  std::vector<Vector3> vertices = mesh->vertices();
  for (Vector3& v : vertices) {
    // Doubling the sphere's points makes each part of d run from -1 to 1. The shaping below works
    // in those units and the radii come last, so the bumps grow with the head: a nose peak of 0.18
    // on a depth of 0.095 stands out by about 0.017.
    Vector3 d = v * 2.0f;  // unit sphere
    // Narrower towards the jaw, a nose bump and a small chin on the front (+z).
    const float jaw = d.y < 0.0f ? 1.0f - 0.25f * d.y * d.y : 1.0f;
    d.x *= jaw;
    // Zero on the back half, which keeps both bumps off the back of the head.
    const float front = std::max(0.0f, d.z);
    const float nose = 0.18f * std::exp(-(d.x * d.x) / 0.015f - ((d.y + 0.1f) * (d.y + 0.1f)) / 0.03f) * front;
    const float chin = 0.06f * std::exp(-(d.x * d.x) / 0.05f - ((d.y + 0.75f) * (d.y + 0.75f)) / 0.02f) * front;
    d.z += nose + chin;
    v = d * radii;
  }
  mesh->SetVertices(std::move(vertices));
  mesh->RecalculateNormals();
  return mesh;
}

Result<std::shared_ptr<Mesh>> LoadHeadMesh(const std::string& name, float unitScale) {
  // The negated comparison also refuses NaN, which fails every comparison; infinity passes it and
  // needs the second test.
  if (!(unitScale > 0.0f) || !std::isfinite(unitScale)) {
    return Error(errc::kInvalidArgument, "the head's unit scale must be a positive number");
  }
  Result<Ref<Mesh>> asset = RenderAssets::LoadMesh(name);
  if (!asset) return asset.GetError();
  // The asset is shared with every scene that names it: the head gets its own scaled copy.
  std::shared_ptr<Mesh> head = asset.Value()->Clone();
  std::vector<Vector3> vertices = head->vertices();
  for (Vector3& v : vertices) v *= unitScale;
  head->SetVertices(std::move(vertices));
  head->RecalculateNormals();
  head->name = "Head";
  return head;
}

void HeadModel::Awake() {
  std::shared_ptr<Mesh> head;
  Result<std::shared_ptr<Mesh>> loaded = LoadHeadMesh(mesh, unitScale);
  const bool fromAsset = static_cast<bool>(loaded);
  if (fromAsset) {
    head = std::move(loaded).Value();
  } else {
    Log::Warning("Head model: " + loaded.GetError().message + "; the head is a plain ovoid");
    head = BuildHeadMesh(radii);
  }
  if (auto filter = GetComponent<MeshFilter>()) filter->SetMesh(Ref<Mesh>(head));
  auto collider = GetComponent<MeshCollider>();
  if (!collider) return;
  std::shared_ptr<Mesh> touched = head;
  // The coarse mesh is sought only when the drawn head came from its asset. With the ovoid the
  // collider takes the ovoid too, so what is touched matches what is seen.
  if (fromAsset && !colliderMesh.empty() && colliderMesh != mesh) {
    if (Result<std::shared_ptr<Mesh>> coarse = LoadHeadMesh(colliderMesh, unitScale)) {
      touched = std::move(coarse).Value();
    } else {
      Log::Warning("Head model: " + coarse.GetError().message + "; the coil touches the drawn head");
    }
  }
  collider->sharedMesh = Ref<Mesh>(touched);
}

namespace {

const bool kRegistered = reflect::Register<HeadModel>("HeadModel")
                             .Base<Component>()
                             .Field("mesh", &HeadModel::mesh)
                             .Field("unitScale", &HeadModel::unitScale)
                             .Field("radii", &HeadModel::radii);

}  // namespace

}  // namespace quarvel
