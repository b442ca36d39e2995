/*
 * Tracks contact markers in two lists: markers_ ties each sphere to the body that caused it, and
 * spheres exposes the same objects publicly. Enter appends to both, Stay moves the existing
 * spheres without making new ones, and Exit removes by body and then rebuilds spheres from
 * markers_. Bodies are matched by otherKey, which is compared and never dereferenced.
 */
#include "coil/CollisionDetector.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/reflect/Register.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"

namespace quarvel {

namespace {

constexpr int kMaxPoints = 100;
constexpr float kMarkerScale = 0.001f;

}  // namespace

void CollisionDetector::Prune() {
  // A sphere can vanish by other means, for instance along with its parent. Dropping such entries
  // first matters because Place uses the sphere without a check.
  std::erase_if(markers_, [](const Marker& m) { return !m.sphere; });
  std::erase_if(spheres, [](const Ref<SceneObject>& s) { return !s; });
}

void CollisionDetector::Place(const Ref<SceneObject>& sphere, const Vector3& point) const {
  Ref<Transform> t = sphere->transform();
  t->SetLocalScale(Vector3(kMarkerScale));
  t->SetPosition(point);
  t->SetParent(transform()->parent(), true);
}

void CollisionDetector::OnCollisionEnter(const Collision& collision) {
  Log::Info("Entrou Colisao: {}", collision.contactCount());
  Prune();
  for (const ContactPoint& contact : collision.contacts) {
    Ref<SceneObject> sphere = CreatePrimitive(PrimitiveType::Sphere);
    sphere->name = "ContactMarker";
    Place(sphere, contact.point);
    // An enabled collider would let the marker take part in collisions itself and set off contacts
    // of its own.
    if (auto collider = sphere->GetComponent<SphereCollider>()) collider->SetEnabled(false);
    if (auto renderer = sphere->GetComponent<MeshRenderer>()) {
      if (auto material = renderer->material()) material->color = colors::kRed;
    }
    markers_.push_back({sphere, collision.other, collision.other.Get()});
    spheres.push_back(sphere);
  }
}

void CollisionDetector::OnCollisionStay(const Collision& collision) {
  Log::Info("Teve Colisao: {}", collision.contactCount());
  Prune();
  // Points pair with this body's markers in order, up to the shorter of the two. With 3 markers, 5
  // points use the first three, while 2 points leave the third marker where it was.
  const int count = std::min(collision.contactCount(), kMaxPoints);
  int index = 0;
  for (const Marker& marker : markers_) {
    if (marker.otherKey != collision.other.Get()) continue;
    if (index >= count) break;
    Place(marker.sphere, collision.contacts[static_cast<std::size_t>(index)].point);
    ++index;
  }
}

void CollisionDetector::OnCollisionExit(const Collision& collision) {
  Log::Info("Teve Colisao: {}", collision.contactCount());
  for (const Marker& marker : markers_) {
    if (marker.otherKey == collision.other.Get() && marker.sphere) Destroy(marker.sphere);
  }
  // Has to follow the loop above, which needs these entries to find the spheres to destroy.
  std::erase_if(markers_, [&](const Marker& m) { return m.otherKey == collision.other.Get(); });
  Prune();
  std::erase_if(spheres, [](const Ref<SceneObject>& s) { return !s || s->IsDestroyed(); });
  // Destroy is deferred to the end of the frame; the list must not keep the doomed markers.
  spheres.clear();
  for (const Marker& m : markers_) spheres.push_back(m.sphere);
}

void CollisionDetector::OnDestroy() {
  // The markers hang under this object's parent, not under this object, so they would outlive it
  // if not destroyed here.
  for (const Marker& m : markers_) {
    if (m.sphere) Destroy(m.sphere);
  }
  markers_.clear();
  spheres.clear();
}

namespace {

const bool kRegistered = reflect::Register<CollisionDetector>("CollisionDetector").Base<Component>();

}  // namespace

}  // namespace quarvel
