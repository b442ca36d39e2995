/*
 * Checks how transforms convert between local and world poses, how they order and guard their
 * tree, and how a subclass takes over from a plain transform. Tests build small trees through the
 * fixture's Make, set a pose in one space and usually read it back in the other, so many parents
 * carry a rotation, offset or scale that would expose a mix-up. Tests of refused operations also
 * capture the log, because such a call reports an error there.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Log.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace quarvel {
namespace {

// Compares component by component with no wrap-around, so 359.999 and 0 count as different angles.
// The tolerance of 0.001 is fine enough to tell a reading of -0.004 from 0.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << ToString(actual);
  EXPECT_NEAR(actual.y, expected.y, tolerance) << ToString(actual);
  EXPECT_NEAR(actual.z, expected.z, tolerance) << ToString(actual);
}

class TransformTest : public ::testing::Test {
 protected:
  Ref<Transform> Make(const std::string& name) { return SceneObject::Create(name)->transform(); }
  HeadlessRunner runner;
};

TEST_F(TransformTest, EulerAnglesReadBackInTheReferenceRange) {
  const struct {
    const char* name;
    Vector3 set;
    // The triple read may differ from the one set and still name the same rotation: half turns
    // about y and z together flip y and z but leave x alone, just as a half turn about x does. The
    // last three rows bracket the point where a small negative angle starts to wrap: -0.004 is
    // kept, -0.02 becomes 359.98.
    Vector3 read;
  } kCases[] = {
      {"negative angles wrap into 0..360", {-10, -20, -30}, {350, 340, 330}},
      {"x = 180 reads as an equivalent triple", {180, 0, 0}, {0, 180, 180}},
      {"a plain yaw", {0, 90, 0}, {0, 90, 0}},
      {"a hair below 0 stays slightly negative", {0, -0.004f, 0}, {0, -0.004f, 0}},
      {"a hair below 360 wraps to slightly negative", {0, 359.996f, 0}, {0, -0.004f, 0}},
      {"further below 0 wraps round", {0, -0.02f, 0}, {0, 359.98f, 0}},
  };
  auto parent = Make("Parent");
  // With the parent yawed by 30, a child's world and local angles differ, so the world setter and
  // getter must both account for the parent.
  parent->SetEulerAngles({0, 30, 0});
  auto child = Make("Child");
  child->SetParent(parent);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    child->SetEulerAngles(c.set);
    ExpectNear(child->eulerAngles(), c.read);
    child->SetLocalEulerAngles(c.set);
    ExpectNear(child->localEulerAngles(), c.read);
  }
}

TEST_F(TransformTest, AxesFollowTheLeftHandedZxyConvention) {
  const struct {
    const char* name;
    Vector3 euler;
    Vector3 forward;
    Vector3 right;
    Vector3 up;
  } kCases[] = {
      {"yaw 90 turns forward to the right", {0, 90, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {"pitch 90 turns forward down", {90, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {"roll 90 turns right up", {0, 0, 90}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
  };
  auto t = Make("T");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    t->SetEulerAngles(c.euler);
    ExpectNear(t->forward(), c.forward);
    ExpectNear(t->right(), c.right);
    ExpectNear(t->up(), c.up);
  }
}

TEST_F(TransformTest, SetParentKeepsTheWorldPoseByDefaultOrTheLocalValuesWhenAsked) {
  auto parent = Make("Parent");
  parent->SetPosition({5, 0, 0});
  parent->SetEulerAngles({0, 90, 0});
  parent->SetLocalScale({2, 2, 2});

  auto kept = Make("Kept");
  kept->SetPosition({0, 1, 0});
  kept->SetEulerAngles({0, 45, 0});
  kept->SetParent(parent);
  ExpectNear(kept->position(), {0, 1, 0});
  ExpectNear(kept->eulerAngles(), {0, 45, 0});
  ExpectNear(kept->lossyScale(), {1, 1, 1});
  // World (0, 1, 0) is (-5, 1, 0) from the parent; undoing the yaw of 90 gives (0, 1, -5), and
  // dividing by the scale of 2 gives the local value.
  ExpectNear(kept->localPosition(), {0, 0.5f, -2.5f});  // the parent faces +x, scaled by 2

  auto local = Make("Local");
  local->SetLocalPosition({0, 1, 0});
  // Passing false keeps the local numbers and lets the world position move: (0, 1, 0) doubles to
  // (0, 2, 0), the yaw leaves it alone, and the parent's offset makes it (5, 2, 0).
  local->SetParent(parent, false);
  ExpectNear(local->localPosition(), {0, 1, 0});
  ExpectNear(local->position(), {5, 2, 0});

  // Back to the root: world pose still kept.
  kept->SetParent(nullptr);
  ExpectNear(kept->position(), {0, 1, 0});
  ExpectNear(kept->localPosition(), {0, 1, 0});
}

TEST_F(TransformTest, MakingADetachedCopyLiveUnderAParentKeepsItsLocalPose) {
  auto parent = Make("Parent");
  parent->SetPosition({5, 0, 0});
  auto copy = SceneObject::CreateDetached("Copy");
  copy->transform()->SetLocalPosition({0, 1, 0});
  // Unlike SetParent's default, MakeLive takes the pose as local to the new parent: (0, 1, 0)
  // lands at (5, 1, 0) instead of staying put.
  copy->MakeLive(parent);
  ExpectNear(copy->transform()->position(), {5, 1, 0});
  EXPECT_TRUE(copy->activeInHierarchy());
  EXPECT_EQ(copy->scene(), parent->owner()->scene());
}

TEST_F(TransformTest, PointsAndDirectionsRoundTripThroughTheHierarchy) {
  auto parent = Make("Parent");
  parent->SetPosition({1, 2, 3});
  parent->SetEulerAngles({10, 20, 30});
  parent->SetLocalScale({2, 3, 4});
  auto child = Make("Child");
  child->SetParent(parent, false);
  child->SetLocalPosition({0.5f, -1, 2});
  const Vector3 point{3, -2, 7};
  ExpectNear(child->InverseTransformPoint(child->TransformPoint(point)), point);
  ExpectNear(child->TransformPoint(Vector3(0)), child->position());
  ExpectNear(child->InverseTransformDirection(child->TransformDirection({0, 0, 1})), {0, 0, 1});
  EXPECT_NEAR(glm::length(child->TransformDirection({0, 0, 1})), 1.0f, 1e-5f) << "directions ignore scale";
}

TEST_F(TransformTest, RotateComposesInTheChosenSpace) {
  auto parent = Make("Parent");
  parent->SetEulerAngles({0, 90, 0});
  auto t = Make("T");
  t->SetParent(parent, false);
  t->SetLocalEulerAngles({30, 0, 0});

  t->Rotate({0, 0, 45});  // Self
  const Quaternion self = t->localRotation();
  // Back to the same start, so the second turn does not add to the first. Self multiplies the turn
  // onto the right of the local rotation; World multiplies it onto the left of the whole world
  // rotation, parent included.
  t->SetLocalEulerAngles({30, 0, 0});
  t->Rotate({0, 0, 45}, Space::World);
  const Quaternion world = t->rotation();
  EXPECT_NEAR(AngleBetween(self, Euler(30, 0, 0) * Euler(0, 0, 45)), 0.0f, 0.01f);
  EXPECT_NEAR(AngleBetween(world, Euler(0, 0, 45) * Euler(0, 90, 0) * Euler(30, 0, 0)), 0.0f, 0.01f);
}

TEST_F(TransformTest, ChildrenKeepTheirSiblingOrder) {
  auto parent = Make("Parent");
  for (const char* name : {"A", "B", "C"}) Make(name)->SetParent(parent);
  auto names = [&] {
    std::string all;
    for (int i = 0; i < parent->childCount(); ++i) all += parent->GetChild(i)->owner()->name;
    return all;
  };
  EXPECT_EQ(names(), "ABC") << "new children go last";
  parent->Find("C")->SetAsFirstSibling();
  EXPECT_EQ(names(), "CAB");
  parent->Find("C")->SetAsLastSibling();
  // Moving C last has restored ABC, so putting A at index 1 places it behind B and gives BAC.
  parent->Find("A")->SetSiblingIndex(1);
  EXPECT_EQ(names(), "BAC");
  EXPECT_EQ(parent->Find("C")->GetSiblingIndex(), 2);
  EXPECT_TRUE(parent->GetChild(3).IsNone());

  Make("Leaf")->SetParent(parent->Find("A"));
  EXPECT_TRUE(parent->Find("A/Leaf"));
  EXPECT_TRUE(parent->Find("B/Leaf").IsNone());
  parent->Find("A")->owner()->SetActive(false);
  EXPECT_TRUE(parent->Find("A/Leaf")) << "Find sees inactive children";
}

TEST_F(TransformTest, AnObjectCannotBecomeItsOwnDescendant) {
  LogCapture log;
  auto parent = Make("Parent");
  auto child = Make("Child");
  child->SetParent(parent);
  parent->SetParent(child);
  EXPECT_TRUE(parent->parent().IsNone());
  EXPECT_EQ(child->parent(), parent);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "descendant"));
}

TEST_F(TransformTest, ReparentingUnderAnInactiveParentDeactivatesTheObject) {
  auto hidden = Make("Hidden");
  hidden->owner()->SetActive(false);
  auto t = Make("T");
  // The object's own active flag is not touched in this test; only its ancestor is inactive, which
  // is why returning to the root is enough to make it active again.
  t->SetParent(hidden);
  EXPECT_FALSE(t->owner()->activeInHierarchy());
  t->SetParent(nullptr);
  EXPECT_TRUE(t->owner()->activeInHierarchy());
}

struct Boxed : Transform {
  int changes = 0;

 protected:
  void OnLocalChanged() override { ++changes; }
};

TEST_F(TransformTest, ATransformSubclassReplacesThePlainTransformKeepingPoseAndTree) {
  auto parent = Make("Parent");
  auto object = SceneObject::Create("Panel");
  object->transform()->SetParent(parent);
  object->transform()->SetLocalPosition({1, 2, 3});
  Make("Child")->SetParent(object->transform());
  auto old = object->transform();

  auto boxed = object->AddComponent<Boxed>();
  ASSERT_TRUE(boxed);
  EXPECT_EQ(object->transform(), boxed);
  EXPECT_FALSE(old);
  EXPECT_EQ(boxed->parent(), parent);
  EXPECT_EQ(boxed->childCount(), 1);
  EXPECT_EQ(boxed->GetChild(0)->parent(), boxed);
  ExpectNear(boxed->localPosition(), {1, 2, 3});
  boxed->SetLocalPosition({0, 0, 0});
  // Exactly 1 accounts for the setter call just made, so taking over the old transform's pose must
  // not have notified the new one.
  EXPECT_EQ(boxed->changes, 1);

  LogCapture log;
  // Only the plain transform gave way to a subclass; with a Boxed in place, another add returns an
  // empty handle and logs an error.
  EXPECT_FALSE(object->AddComponent<Boxed>()) << "one transform per object";
  EXPECT_TRUE(log.Contains(LogLevel::Error, "already has a transform"));

  auto made = SceneObject::CreateWith<Boxed>("Made");
  EXPECT_TRUE(made->transform().As<Boxed>());
}

}  // namespace
}  // namespace quarvel
