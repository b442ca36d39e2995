/*
 * Mirrors the scene's active, non-trigger colliders into a Bullet world and steps it once per
 * physics phase. Each step runs in a fixed order: Sync gathers colliders into bodies and pushes
 * moved transforms in, Bullet simulates, WriteBack copies dynamic poses out, and Contacts compares
 * touching pairs with the previous step to produce enter, stay and exit events. Those events go
 * out last, when the world is no longer being read. The pose remembered in each body links Sync
 * and WriteBack: it tells a move made by other code from one made by the simulation.
 */
#include "platform/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/Primitives.h"

namespace quarvel {

namespace {

btVector3 ToBullet(const Vector3& v) { return {v.x, v.y, v.z}; }
Vector3 FromBullet(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBullet(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
// The component order differs: this Quaternion constructor takes w first, while btQuaternion takes
// it last.
Quaternion FromBullet(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

// Static bodies are colliders without a Rigidbody above them; the other two follow the Rigidbody's
// isKinematic.
enum class BodyKind { Static = 0, Kinematic = 1, Dynamic = 2 };

// What a collider contributes to its body's shape; two equal descriptions give the same shape,
// so the shape is rebuilt only when one of these changes (a calibration that scales the head).
struct ColliderPart {
  Component* collider = nullptr;
  int kind = 0;  // 0 sphere, 1 box, 2 mesh
  Vector3 center{0.0f};
  Vector3 size{0.0f};  // box size, or (radius, 0, 0)
  const Mesh* mesh = nullptr;
  // Part of the comparison, so editing a mesh in place forces a rebuild although its pointer stays
  // the same.
  std::uint64_t meshVersion = 0;
  bool convex = false;
  Vector3 scale{1.0f};
  Vector3 offset{0.0f};  // the collider's pose in its body's frame
  Quaternion rotation = kIdentityRotation;
  bool operator==(const ColliderPart&) const = default;
};

// A triangle-mesh shape kept per mesh and version, scaled per use without a rebuild.
struct MeshShape {
  std::uint64_t version = 0;
  std::unique_ptr<btTriangleIndexVertexArray> triangles;
  std::vector<int> indices;
  std::vector<btScalar> positions;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
};

// One collision object in the world together with everything it points to. Bullet does not own
// shapes, so they live here and must stay as long as the object uses them. A body whose colliders
// yield no shape keeps its entry but has no object.
struct Body {
  Ref<Component> key;  // the Rigidbody, or the collider of a static body
  Ref<SceneObject> owner;
  Ref<Rigidbody> rigidbody;
  BodyKind kind = BodyKind::Static;
  std::vector<ColliderPart> parts;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;  // children first, the root last
  btCollisionShape* root = nullptr;
  std::unique_ptr<btCollisionObject> object;
  // The transform's pose when it and Bullet last agreed. Sync treats a difference from it as a
  // move made outside the simulation.
  Vector3 writtenPosition{0.0f};
  Quaternion writtenRotation = kIdentityRotation;
  // The value as authored, before Build applies its minimum; Sync compares it with the Rigidbody
  // to notice changes.
  float mass = 0.0f;
  bool useGravity = true;
  bool seen = false;
};

// Exact comparison works because the remembered pose is read back from the transform itself, so an
// untouched transform compares equal without a tolerance.
bool SamePose(const Vector3& a, const Vector3& b, const Quaternion& qa, const Quaternion& qb) {
  return a == b && qa == qb;
}

btTransform PoseOf(const Transform& t) { return btTransform(ToBullet(t.rotation()), ToBullet(t.position())); }

Vector3 AbsScale(const Vector3& s) { return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}; }

}  // namespace

struct PhysicsWorld::Impl {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  // Keyed by the Rigidbody, or by the collider when there is none. Bodies sit behind pointers
  // because their addresses serve as Bullet user pointers and must not move when the map grows.
  std::unordered_map<const Component*, std::unique_ptr<Body>> bodies;
  std::unordered_map<const Mesh*, MeshShape> meshShapes;
  // Keeps the two owners by reference so that an exit can still be reported after a Body has been
  // erased.
  struct PairState {
    Ref<SceneObject> a;
    Ref<SceneObject> b;
  };
  // The pairs that touched in the previous step. The Body pointers are only compared as keys here,
  // never dereferenced, since a body may be gone by the next step.
  std::map<std::pair<const Body*, const Body*>, PairState> touching;

  Impl() { world.setGravity(btVector3(0.0f, -9.81f, 0.0f)); }
  // Members are destroyed in reverse order, so the bodies go before the world; taking their
  // objects out first leaves the world no dangling pointers.
  ~Impl() {
    for (auto& [key, body] : bodies) world.removeCollisionObject(body->object.get());
  }

  btBvhTriangleMeshShape* MeshShapeFor(const Mesh& mesh) {
    MeshShape& cached = meshShapes[&mesh];
    // Reuses the built shape until the mesh's version changes. A mesh that gave no triangles has
    // no cached shape and is tried again on the next call.
    if (cached.shape && cached.version == mesh.version()) return cached.shape.get();
    cached = MeshShape{};
    cached.version = mesh.version();
    const auto& vertices = mesh.vertices();
    for (const std::uint32_t index : mesh.triangles()) {
      if (index < vertices.size()) cached.indices.push_back(static_cast<int>(index));
    }
    // Trims to whole triangles: 8 indices become 6.
    cached.indices.resize(cached.indices.size() / 3 * 3);
    if (cached.indices.empty()) return nullptr;
    for (const Vector3& v : vertices) cached.positions.insert(cached.positions.end(), {v.x, v.y, v.z});
    // The array only refers to the index and position buffers, which is why they are stored beside
    // it in the cache entry.
    cached.triangles = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(cached.indices.size() / 3), cached.indices.data(), 3 * static_cast<int>(sizeof(int)),
        static_cast<int>(vertices.size()), cached.positions.data(), 3 * static_cast<int>(sizeof(btScalar)));
    cached.shape = std::make_unique<btBvhTriangleMeshShape>(cached.triangles.get(), true);
    return cached.shape.get();
  }

  // The shape of one part in its own frame (scale applied); null when it has nothing to collide.
  std::unique_ptr<btCollisionShape> ShapeOf(const ColliderPart& part, BodyKind kind) {
    // Sizes use the magnitude of the scale, because a mirrored object still needs positive
    // extents; the sign matters only for the centre, which Build places.
    const Vector3 scale = AbsScale(part.scale);
    switch (part.kind) {
      case 0: {
        // A sphere stays a sphere under uneven scale and takes the largest axis: radius 0.5 with
        // scale (1, -3, 2) gives 1.5.
        const float largest = std::max({scale.x, scale.y, scale.z});
        return std::make_unique<btSphereShape>(part.size.x * largest);
      }
      case 1:
        // Bullet takes half extents: size (2, 1, 1) with scale (1, 2, 1) gives (1, 1, 0.5).
        return std::make_unique<btBoxShape>(ToBullet(part.size * 0.5f * scale));
      default:
        break;
    }
    if (part.mesh == nullptr) return nullptr;
    // Bullet's BVH triangle meshes are meant for unmoving objects, so a mesh on a moving body
    // becomes a convex hull even when convex is not set.
    if (part.convex || kind != BodyKind::Static) {
      auto hull = std::make_unique<btConvexHullShape>();
      // The false skips recomputing the bounds for each point; the call after the loop does it
      // once.
      for (const Vector3& v : part.mesh->vertices()) hull->addPoint(ToBullet(v * scale), false);
      hull->recalcLocalAabb();
      return hull->getNumPoints() > 0 ? std::move(hull) : nullptr;
    }
    btBvhTriangleMeshShape* triangles = MeshShapeFor(*part.mesh);
    if (triangles == nullptr) return nullptr;
    // Scale is applied by this thin wrapper, so objects sharing a mesh at different sizes share
    // one triangle tree.
    return std::make_unique<btScaledBvhTriangleMeshShape>(triangles, ToBullet(scale));
  }

  // Replaces the body's object and shapes from its current parts. The old object leaves the world
  // before its shapes are freed, because the world still points to it until then. A rebuilt
  // dynamic body starts with zero velocity.
  void Build(Body& body) {
    if (body.object) world.removeCollisionObject(body.object.get());
    body.object.reset();
    body.shapes.clear();
    body.root = nullptr;
    auto compound = std::make_unique<btCompoundShape>();
    for (const ColliderPart& part : body.parts) {
      auto shape = ShapeOf(part, body.kind);
      if (!shape) continue;
      // The collider's centre is scaled with its sign, turned, then moved into the body's frame.
      // Offset (2, 0, 0), no rotation, centre (0, 1, 0) and scale 2 give (2, 2, 0).
      const Vector3 centre = part.offset + part.rotation * (part.center * part.scale);
      // The compound stores only a raw pointer to the child; body.shapes takes ownership on the
      // next line.
      compound->addChildShape(btTransform(ToBullet(part.rotation), ToBullet(centre)), shape.get());
      body.shapes.push_back(std::move(shape));
    }
    if (body.shapes.empty()) return;
    // One part at the body's own origin needs no compound (and a triangle mesh must not be in one).
    const ColliderPart& first = body.parts.front();
    const bool plain = body.shapes.size() == 1 && body.parts.size() == 1 && first.offset == Vector3(0.0f) &&
                       first.rotation == kIdentityRotation && first.center == Vector3(0.0f);
    if (plain) {
      body.root = body.shapes.front().get();
    } else {
      compound->recalculateLocalAabb();
      body.root = compound.get();
      body.shapes.push_back(std::move(compound));
    }
    const btTransform pose = PoseOf(*body.owner->transformPtr());
    if (body.kind == BodyKind::Static) {
      auto object = std::make_unique<btCollisionObject>();
      object->setCollisionShape(body.root);
      object->setWorldTransform(pose);
      object->setUserPointer(&body);
      // The mask leaves out other static objects, so pairs that can never move apart or together
      // cost nothing.
      world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
      body.object = std::move(object);
    } else {
      const bool dynamic = body.kind == BodyKind::Dynamic;
      // Bullet reads mass 0 as immovable, so a dynamic body gets at least 0.0001, while a
      // kinematic one uses exactly 0.
      const btScalar mass = dynamic ? std::max(body.mass, 1e-4f) : 0.0f;
      btVector3 inertia(0.0f, 0.0f, 0.0f);
      if (dynamic) body.root->calculateLocalInertia(mass, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, body.root, inertia);
      info.m_startWorldTransform = pose;
      auto rigid = std::make_unique<btRigidBody>(info);
      rigid->setUserPointer(&body);
      if (!dynamic) {
        rigid->setCollisionFlags(rigid->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Its motion comes from the transform, not from forces, so Bullet must not put it to sleep
        // for seeming idle.
        rigid->setActivationState(DISABLE_DEACTIVATION);
        // Bullet files kinematic bodies with the static ones, which never pair; a hand-moved
        // body must still touch static ones, so it gets a group of its own that meets everything.
        world.addRigidBody(rigid.get(), btBroadphaseProxy::KinematicFilter, btBroadphaseProxy::AllFilter);
      } else {
        world.addRigidBody(rigid.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        // Has to follow addRigidBody, which gives the body the world's gravity and would overwrite
        // an earlier setting.
        if (!body.useGravity) rigid->setGravity(btVector3(0.0f, 0.0f, 0.0f));
      }
      body.object = std::move(rigid);
    }
    // Records the pose just used, so the next Sync does not take it for a move.
    body.writtenPosition = body.owner->transformPtr()->position();
    body.writtenRotation = body.owner->transformPtr()->rotation();
  }

  // Brings the Bullet world in line with the scene in three passes: collect the parts of each
  // body, create, rebuild or move the bodies, then remove those that no longer have a collider.
  // Marking bodies as seen is what lets the last pass find them.
  void Sync() {
    for (auto& [key, body] : bodies) body->seen = false;
    struct Gathered {
      Ref<Component> key;
      Ref<SceneObject> owner;
      Ref<Rigidbody> rigidbody;
      std::vector<ColliderPart> parts;
    };
    std::vector<Gathered> gathered;
    // Maps a body's key to an index into gathered, not to a reference, because the vector may
    // reallocate as it grows.
    std::unordered_map<const Component*, std::size_t> slots;
    for (SceneObject* object : SceneObject::LiveObjects()) {
      if (object == nullptr || !object->activeInHierarchy()) continue;
      for (const auto& component : object->components()) {
        if (!component->enabled() || component->IsDestroyed()) continue;
        ColliderPart part;
        part.collider = component.get();
        if (auto* sphere = dynamic_cast<SphereCollider*>(component.get())) {
          if (sphere->isTrigger) continue;
          part.kind = 0;
          part.center = sphere->center;
          part.size = Vector3(sphere->radius, 0.0f, 0.0f);
        } else if (auto* box = dynamic_cast<BoxCollider*>(component.get())) {
          if (box->isTrigger) continue;
          part.kind = 1;
          part.center = box->center;
          part.size = box->size;
        } else if (auto* mesh = dynamic_cast<MeshCollider*>(component.get())) {
          if (mesh->isTrigger || !mesh->sharedMesh) continue;
          part.kind = 2;
          part.mesh = mesh->sharedMesh.Get();
          part.meshVersion = mesh->sharedMesh->version();
          part.convex = mesh->convex;
        } else {
          continue;
        }
        // Colliders under the same Rigidbody share its key and so become parts of one body;
        // without a Rigidbody, each collider makes a static body of its own.
        Ref<Rigidbody> rigidbody = object->GetComponentInParent<Rigidbody>();
        const Component* keyPointer = rigidbody ? static_cast<const Component*>(rigidbody.Get()) : component.get();
        auto [slot, added] = slots.try_emplace(keyPointer, gathered.size());
        if (added) {
          Gathered g;
          g.key = rigidbody ? Ref<Component>(rigidbody) : Ref<Component>(component);
          g.owner = rigidbody ? rigidbody->gameObject() : Ref<SceneObject>(object->transformPtr()->gameObject());
          g.rigidbody = rigidbody;
          gathered.push_back(std::move(g));
        }
        Gathered& g = gathered[slot->second];
        const Transform& ownerTransform = *g.owner->transformPtr();
        const Transform& own = *object->transformPtr();
        part.scale = own.lossyScale();
        const Quaternion inverse = glm::inverse(ownerTransform.rotation());
        // The world-space difference is turned into the owner's frame but not divided by its
        // scale, since Bullet bodies carry none. With an unrotated owner at (1, 0, 0) and the
        // collider at (3, 0, 0), the offset is (2, 0, 0).
        part.offset = inverse * (own.position() - ownerTransform.position());
        part.rotation = inverse * own.rotation();
        g.parts.push_back(part);
      }
    }
    for (Gathered& g : gathered) {
      auto& slot = bodies[g.key.Get()];
      const BodyKind kind =
          !g.rigidbody ? BodyKind::Static : (g.rigidbody->isKinematic ? BodyKind::Kinematic : BodyKind::Dynamic);
      const float mass = g.rigidbody ? g.rigidbody->mass : 0.0f;
      const bool gravity = g.rigidbody ? g.rigidbody->useGravity : true;
      // Kind, mass and gravity are fixed when the Bullet object is made, so a change in one of
      // them needs a new object.
      bool rebuild = !slot || slot->kind != kind || slot->mass != mass || slot->useGravity != gravity;
      if (!slot) slot = std::make_unique<Body>();
      Body& body = *slot;
      body.seen = true;
      // A dynamic body's own parts move with it; only their shape and layout count here.
      if (!rebuild && body.parts != g.parts) rebuild = true;
      if (rebuild) {
        body.key = g.key;
        body.owner = g.owner;
        body.rigidbody = g.rigidbody;
        body.kind = kind;
        body.mass = mass;
        body.useGravity = gravity;
        body.parts = std::move(g.parts);
        Build(body);
        continue;
      }
      if (!body.object) continue;
      const Transform& t = *body.owner->transformPtr();
      const Vector3 position = t.position();
      const Quaternion rotation = t.rotation();
      // Nothing outside moved this transform, so Bullet keeps its own pose and a resting body can
      // stay asleep.
      if (SamePose(position, body.writtenPosition, rotation, body.writtenRotation)) continue;
      // Moved by hand or by code since the last step: the body follows (dynamic ones teleport).
      const btTransform pose(ToBullet(rotation), ToBullet(position));
      body.object->setWorldTransform(pose);
      // A kinematic body keeps its previous pose as the interpolation pose: Bullet takes its
      // velocity from the two, and pushes dynamic bodies with it.
      if (body.kind != BodyKind::Kinematic) body.object->setInterpolationWorldTransform(pose);
      // Refreshes the broadphase box at once, so the static object is found at its new place.
      if (body.kind == BodyKind::Static) world.updateSingleAabb(body.object.get());
      // A sleeping body would otherwise hang where it was put. The move leaves its velocity as it
      // was.
      if (body.kind == BodyKind::Dynamic) body.object->activate(true);
      body.writtenPosition = position;
      body.writtenRotation = rotation;
    }
    for (auto it = bodies.begin(); it != bodies.end();) {
      if (it->second->seen) {
        ++it;
        continue;
      }
      // The object must leave the world before erasing the entry frees it.
      if (it->second->object) world.removeCollisionObject(it->second->object.get());
      it = bodies.erase(it);
    }
  }

  struct Delivery {
    Ref<SceneObject> target;
    CollisionPhase phase;
    Collision collision;
  };

  // Turns Bullet's manifolds into events, two per pair so that each side hears of the other.
  // Points are merged per pair of bodies, then the pairs are compared with touching: new ones
  // enter, known ones stay, missing ones exit.
  std::vector<Delivery> Contacts() {
    struct PairPoints {
      const Body* a = nullptr;
      const Body* b = nullptr;
      std::vector<ContactPoint> forA;
      std::vector<ContactPoint> forB;
    };
    std::map<std::pair<const Body*, const Body*>, PairPoints> now;
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
      btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
      const auto* body0 = static_cast<const Body*>(manifold->getBody0()->getUserPointer());
      const auto* body1 = static_cast<const Body*>(manifold->getBody1()->getUserPointer());
      if (body0 == nullptr || body1 == nullptr || body0 == body1) continue;
      // Orders the pair by address so that it has one key whichever way round Bullet lists it;
      // otherwise a continuing contact could look like an exit plus an enter.
      const bool swap = body1 < body0;
      const Body* a = swap ? body1 : body0;
      const Body* b = swap ? body0 : body1;
      PairPoints* pair = nullptr;
      for (int p = 0; p < manifold->getNumContacts(); ++p) {
        const btManifoldPoint& point = manifold->getContactPoint(p);
        // Bullet keeps manifold points for shapes that are merely near. A pair is entered only
        // once a point lies within the offset, so a manifold without such a point does not count
        // as touching.
        if (point.getDistance() > kContactOffset) continue;
        if (pair == nullptr) {
          pair = &now[{a, b}];
          pair->a = a;
          pair->b = b;
        }
        const Vector3 where =
            (FromBullet(point.getPositionWorldOnA()) + FromBullet(point.getPositionWorldOnB())) * 0.5f;
        // The manifold's normal points from its body 1 towards its body 0.
        const Vector3 towards0 = FromBullet(point.m_normalWorldOnB);
        const Vector3 towardsA = swap ? -towards0 : towards0;
        pair->forA.push_back(ContactPoint{where, towardsA, point.getDistance(), a->owner, b->owner});
        pair->forB.push_back(ContactPoint{where, -towardsA, point.getDistance(), b->owner, a->owner});
      }
    }
    const auto velocityOf = [](const Body& body) {
      // The upcast gives null for static bodies, which are plain collision objects, and their
      // velocity counts as zero.
      const auto* rigid = btRigidBody::upcast(body.object.get());
      return rigid != nullptr ? FromBullet(rigid->getLinearVelocity()) : Vector3(0.0f);
    };
    std::vector<Delivery> deliveries;
    decltype(touching) next;
    for (auto& [key, pair] : now) {
      const bool continuing = touching.contains(key);
      const CollisionPhase phase = continuing ? CollisionPhase::Stay : CollisionPhase::Enter;
      // Taken after the step, so it holds the velocities the solver left. Side b receives the
      // negated value.
      const Vector3 relative = velocityOf(*pair.a) - velocityOf(*pair.b);
      deliveries.push_back({pair.a->owner, phase, Collision{pair.b->owner, std::move(pair.forA), relative}});
      deliveries.push_back({pair.b->owner, phase, Collision{pair.a->owner, std::move(pair.forB), -relative}});
      next[key] = PairState{pair.a->owner, pair.b->owner};
    }
    for (auto& [key, state] : touching) {
      if (next.contains(key)) continue;
      // An exit carries no points and zero velocity: the contact is gone, and one of the bodies
      // may be too.
      deliveries.push_back({state.a, CollisionPhase::Exit, Collision{state.b, {}, Vector3(0.0f)}});
      deliveries.push_back({state.b, CollisionPhase::Exit, Collision{state.a, {}, Vector3(0.0f)}});
    }
    touching = std::move(next);
    return deliveries;
  }

  void WriteBack() {
    for (auto& [key, body] : bodies) {
      if (body->kind != BodyKind::Dynamic || !body->object || !body->owner) continue;
      const auto* rigid = btRigidBody::upcast(body->object.get());
      const btTransform& pose = rigid->getWorldTransform();
      Transform* t = body->owner->transformPtr();
      if (t == nullptr) continue;
      t->SetPosition(FromBullet(pose.getOrigin()));
      t->SetRotation(glm::normalize(FromBullet(pose.getRotation())));
      // Reads the pose back instead of keeping Bullet's values, because storing it in the
      // transform may round it; the next Sync compares exactly and would see a false move.
      body->writtenPosition = t->position();
      body->writtenRotation = t->rotation();
      if (body->rigidbody) body->rigidbody->velocity = FromBullet(rigid->getLinearVelocity());
    }
  }
};

std::unique_ptr<PhysicsWorld::Impl> PhysicsWorld::impl_;

void PhysicsWorld::EnsureRegistered() {
  // Checks by name, so repeated calls add the physics step to the frame only once.
  if (FrameSystems::IsRegistered("physics")) return;
  FrameSystems::Register(
      FramePhase::Physics, "physics", [](float dt) { Step(dt); }, [] { Reset(); });
}

void PhysicsWorld::Step(float deltaSeconds) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  impl_->Sync();
  // With 0 substeps Bullet takes one step of exactly this length, without splitting or
  // interpolating. A zero delta skips the simulation but still syncs transforms and reports
  // contacts.
  if (deltaSeconds > 0.0f) impl_->world.stepSimulation(deltaSeconds, 0);
  impl_->WriteBack();
  // Contacts are gathered for the whole step first: a callback may move, destroy or disable
  // bodies, which must not change what this step reports.
  std::vector<Impl::Delivery> deliveries = impl_->Contacts();
  for (Impl::Delivery& d : deliveries) {
    // An earlier callback in this loop may have destroyed the target.
    if (!d.target) continue;
    Engine::SendCollision(*d.target, d.phase, d.collision);
  }
}

// Drops the world with its bodies, mesh shapes and remembered pairs. The next Step starts afresh,
// so objects still touching report enter again.
void PhysicsWorld::Reset() { impl_.reset(); }

// Counts bodies without a usable shape as well; 0 before the first Step and after Reset.
int PhysicsWorld::bodyCount() { return impl_ ? static_cast<int>(impl_->bodies.size()) : 0; }

}  // namespace quarvel
