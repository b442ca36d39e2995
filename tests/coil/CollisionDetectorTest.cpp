/*
 * Steps a physics scene and checks how a CollisionDetector turns contacts into marker objects and
 * log lines. Each test builds its bodies inside Load, where the detector goes on a body that has a
 * Rigidbody, then places or drops that body and waits with RunUntil for the detector's spheres
 * list to fill or empty. The list says which markers the detector holds, while the children of the
 * common parent show which marker objects exist. Contacts end in three ways here: by moving the
 * body away, by deactivating the other object and by switching off its collider.
 */
#include <gtest/gtest.h>

#include "coil/CoilFixture.h"
#include "coil/CollisionDetector.h"
#include "coil/HeadModel.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"

namespace quarvel {
namespace {

// Bodies under one parent object; the detector sits on the moving box.
struct ContactScene : testing::CoilFixture {
  // The parent must be set before the first call, since it is dereferenced here. The size goes to
  // the collider and not to the transform, so the object's scale is left alone.
  Ref<SceneObject> Box(const std::string& name, Vector3 position, Vector3 size = {1, 1, 1}) {
    auto box = SceneObject::Create(name);
    box->transform()->SetParent(parent->transform(), false);
    box->transform()->SetPosition(position);
    box->AddComponent<BoxCollider>()->size = size;
    return box;
  }
  // Searches the hierarchy by name instead of asking the detector, so it also finds a marker that
  // the detector has dropped from its list but that still exists.
  std::vector<Ref<SceneObject>> Markers() const {
    std::vector<Ref<SceneObject>> found;
    for (int i = 0; i < parent->transform()->childCount(); ++i) {
      auto child = parent->transform()->GetChild(i)->gameObject();
      if (child->name == "ContactMarker") found.push_back(child);
    }
    return found;
  }
  Ref<SceneObject> parent;
  Ref<CollisionDetector> detector;
};

TEST(CollisionDetector, ABoxLandingOnABoxLeavesRedMarkersUnderTheParentUntilItLeaves) {
  ContactScene s;
  Ref<SceneObject> falling;
  s.Load([&] {
    s.parent = SceneObject::Create("World");
    // The floor's top is at 0.5 and the falling box's underside at 1.2 - 0.5 = 0.7, so there is a
    // gap of 0.2 and no contact at the start.
    s.Box("Floor", {0, 0, 0}, {4, 1, 4});
    falling = s.Box("Falling", {0, 1.2f, 0});
    falling->AddComponent<Rigidbody>();
    s.detector = falling->AddComponent<CollisionDetector>();
  });
  ASSERT_TRUE(s.runner.RunUntil([&] { return !s.detector->spheres.empty(); }, 2.0f));
  EXPECT_TRUE(s.log.Contains("Entrou Colisao: "));
  const auto markers = s.Markers();
  ASSERT_FALSE(markers.empty());
  EXPECT_LE(markers.size(), 4u) << "one manifold, at most four points";
  for (const auto& m : markers) {
    EXPECT_NEAR(m->transform()->lossyScale().x, 0.001f, 1e-6f);
    EXPECT_EQ(m->GetComponent<MeshRenderer>()->material()->color, colors::kRed);
    // With a live collider the marker would itself be a body in the contact it marks.
    EXPECT_FALSE(m->GetComponent<SphereCollider>()->enabled());
    EXPECT_NEAR(m->transform()->position().y, 0.5f, 0.02f) << "on the floor's top";
  }
  s.runner.Advance(0.5f);
  EXPECT_TRUE(s.log.Contains("Teve Colisao: "));
  // Lifted away by hand: the contact ends and takes its markers, whatever count it reports.
  falling->GetComponent<Rigidbody>()->isKinematic = true;
  // The body is kinematic by now; a dynamic one would start to fall back. At height 3 its
  // underside is 2.5, which is 2 above the floor.
  falling->transform()->SetPosition({0, 3, 0});
  ASSERT_TRUE(s.runner.RunUntil([&] { return s.detector->spheres.empty(); }, 1.0f));
  // The list is already empty; one more frame passes before the hierarchy is searched for leftover
  // objects.
  s.runner.Step();
  EXPECT_TRUE(s.Markers().empty());
}

TEST(CollisionDetector, AKinematicCoilMovedByHandTouchesAStaticHeadTwiceInARow) {
  ContactScene s;
  Ref<SceneObject> coil;
  s.Load([&] {
    s.parent = SceneObject::Create("Anchor");
    auto head = SceneObject::Create("Head");
    head->transform()->SetParent(s.parent->transform(), false);
    head->AddComponent<MeshFilter>();
    head->AddComponent<MeshCollider>();
    head->AddComponent<HeadModel>();
    // The coil is 0.01 thick: at 0.3 it is clear of the head, and at 0.1 it spans 0.095 to 0.105,
    // which is why the marker is expected within 0.01 of 0.1.
    coil = s.Box("Coil", {0, 0.3f, 0}, {0.04f, 0.01f, 0.04f});
    coil->AddComponent<Rigidbody>()->isKinematic = true;
    s.detector = coil->AddComponent<CollisionDetector>();
  });
  // The second round shows that leaving the head resets the detector well enough for a new contact
  // to be noticed.
  for (int touch = 0; touch < 2; ++touch) {
    SCOPED_TRACE(touch);
    coil->transform()->SetPosition({0, 0.1f, 0});  // into the top of the head
    ASSERT_TRUE(s.runner.RunUntil([&] { return !s.detector->spheres.empty(); }, 0.5f));
    EXPECT_NEAR(s.detector->spheres.front()->transform()->position().y, 0.1f, 0.01f);
    coil->transform()->SetPosition({0, 0.3f, 0});
    ASSERT_TRUE(s.runner.RunUntil([&] { return s.detector->spheres.empty(); }, 0.5f));
  }
  // One entry for each touch: a contact that was lost and found again during a touch would raise
  // the count.
  EXPECT_EQ(s.log.Count("Entrou Colisao: "), 2u);
}

TEST(CollisionDetector, OverlappingContactsKeepTheirOwnMarkers) {
  ContactScene s;
  Ref<SceneObject> left;
  Ref<SceneObject> right;
  Ref<SceneObject> coil;
  s.Load([&] {
    s.parent = SceneObject::Create("World");
    left = s.Box("Left", {-0.6f, 0, 0});
    right = s.Box("Right", {0.6f, 0, 0});
    coil = s.Box("Coil", {0, 2, 0}, {2, 0.2f, 0.5f});
    coil->AddComponent<Rigidbody>()->isKinematic = true;
    s.detector = coil->AddComponent<CollisionDetector>();
  });
  // The boxes cover x from -1.1 to -0.1 and from 0.1 to 1.1, with tops at 0.5. The coil spans -1
  // to 1 and its underside is at 0.45, so it sinks 0.05 into both.
  coil->transform()->SetPosition({0, 0.55f, 0});  // across both boxes
  // Waits for both entries, so that the size taken next includes the markers of both contacts.
  ASSERT_TRUE(s.runner.RunUntil([&] { return s.log.Count("Entrou Colisao: ") == 2; }, 0.5f));
  const std::size_t both = s.detector->spheres.size();
  left->SetActive(false);  // ends one of the two contacts
  ASSERT_TRUE(s.runner.RunUntil([&] { return s.detector->spheres.size() < both; }, 0.5f));
  EXPECT_FALSE(s.detector->spheres.empty()) << "the other contact keeps its markers";
  // The right box begins at x = 0.1, so a marker at or below zero would belong to the contact that
  // ended.
  for (const auto& m : s.detector->spheres) EXPECT_GT(m->transform()->position().x, 0.0f);
}

TEST(PhysicsWorld, AStaticColliderThatIsScaledUpdatesItsBounds) {
  ContactScene s;
  Ref<SceneObject> head;
  s.Load([&] {
    s.parent = SceneObject::Create("World");
    head = s.Box("Head", {0, 0, 0}, {1, 1, 1});
    auto coil = s.Box("Coil", {0, 0.8f, 0}, {0.2f, 0.2f, 0.2f});
    coil->AddComponent<Rigidbody>()->isKinematic = true;
    s.detector = coil->AddComponent<CollisionDetector>();
  });
  s.runner.Advance(0.1f);
  EXPECT_TRUE(s.detector->spheres.empty());
  // The head's half height grows from 0.5 to 0.8, past the coil's underside at 0.7. The head has
  // no Rigidbody, and nothing but its scale changes, so the contact depends on the bounds being
  // refreshed.
  head->transform()->SetLocalScale({1.6f, 1.6f, 1.6f});  // calibration grows the head into the coil
  EXPECT_TRUE(s.runner.RunUntil([&] { return !s.detector->spheres.empty(); }, 0.5f));
  head->GetComponent<BoxCollider>()->SetEnabled(false);  // a switched-off collider touches nothing
  EXPECT_TRUE(s.runner.RunUntil([&] { return s.detector->spheres.empty(); }, 0.5f));
}

}  // namespace
}  // namespace quarvel
