/*
 * Checks what a copy made by Instantiate shares with its original and what it gets of its own:
 * references, pose, parent, lifecycle callbacks and templates. Most tests load a small scene from
 * JSON text through the fixture, copy an object from it and compare the two sides. References to
 * objects within the copied tree must move to the copy, while references leading out of it must
 * stay. The lifecycle test relies on the shared Recorder log, so it clears the log before each new
 * phase it examines.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ReflectFixture.h"
#include "platform/engine/TemplateLibrary.h"
#include "platform/reflect/Instantiate.h"

namespace quarvel::testing {
namespace {

using ::testing::ElementsAre;

bool Near(const Vector3& a, const Vector3& b) { return glm::length(a - b) < 1e-4f; }

// Scans the live objects, skips null entries and returns the first one with this name, or an empty
// handle. It also finds inactive objects, which the sleeper case below needs.
Ref<SceneObject> Named(const std::string& name) {
  for (SceneObject* object : SceneObject::LiveObjects()) {
    if (object != nullptr && object->name == name) return Ref<SceneObject>(object);
  }
  return nullptr;
}

TEST_F(ReflectTest, InstantiateRemapsInnerReferencesAndKeepsOuterOnes) {
  // In this text "#id" names an object and "#id/Type" a component on it. A component field may
  // also be given a plain object id, as peers is, and then receives that object's matching
  // component. The fields cover single references, lists, nested entries and event bindings, so
  // the remapping has to reach into all of these shapes.
  LoadText("Remap", R"({"objects": [
    {"id": "outside", "components": [{"type": "EngineTestProbe"}]},
    {"id": "root", "components": [{"type": "EngineTestProbe", "fields": {
       "count": 4, "target": "#child", "targetTransform": "#outside/Transform", "peer": "#child/EngineTestProbe",
       "peers": ["#root", "#outside"], "entry": {"target": "#child"}, "entries": [{"target": "#outside"}],
       "onFired": [{"target": "#child/EngineTestProbe", "method": "SetTarget", "argument": "#outside"},
                   {"target": "#child", "method": "SetTarget", "argument": "#child"}]}}],
     "children": [{"id": "child", "components": [{"type": "EngineTestProbe", "fields": {"target": "#root"}}]}]}
  ]})");
  Ref<SceneObject> root = SceneObject::Find("root");
  Ref<SceneObject> outside = SceneObject::Find("outside");
  ASSERT_TRUE(root);
  ASSERT_TRUE(outside);

  Ref<SceneObject> copy = Instantiate(root);
  ASSERT_TRUE(copy);
  // Only the copied root gets the suffix; the child below it keeps its name.
  EXPECT_EQ(copy->name, "root(Clone)");
  ASSERT_EQ(copy->transform()->childCount(), 1);
  Ref<SceneObject> copiedChild = copy->transform()->GetChild(0)->gameObject();
  EXPECT_EQ(copiedChild->name, "child");
  EXPECT_FALSE(copiedChild == root->transform()->GetChild(0)->gameObject());

  Ref<EngineTestProbe> probe = copy->GetComponent<EngineTestProbe>();
  Ref<EngineTestProbe> childProbe = copiedChild->GetComponent<EngineTestProbe>();
  ASSERT_TRUE(probe);
  ASSERT_TRUE(childProbe);
  EXPECT_EQ(probe->count, 4);
  EXPECT_TRUE(probe->target == copiedChild);
  EXPECT_TRUE(probe->peer == childProbe);
  EXPECT_TRUE(probe->targetTransform == outside->transform());
  ASSERT_EQ(probe->peers.size(), 2u);
  EXPECT_TRUE(probe->peers[0] == probe);
  EXPECT_TRUE(probe->peers[1] == outside->GetComponent<EngineTestProbe>());
  EXPECT_TRUE(probe->entry.target == copiedChild);
  EXPECT_TRUE(probe->entries[0].target == outside);
  // The remapping works upwards too: the child's reference to its root now leads to the copied
  // root.
  EXPECT_TRUE(childProbe->target == copy);

  // The copied bindings call the copy's child, with inner arguments remapped and outer ones kept.
  probe->onFired.Invoke();
  // The first binding targets the child's probe and the second the child object, yet both end up
  // calling the copied probe, in the order listed. The second call wins, which is why target then
  // changes from the copied root to the copied child.
  EXPECT_THAT(childProbe->calls, ElementsAre("SetTarget(outside)", "SetTarget(child)"));
  EXPECT_TRUE(childProbe->target == copiedChild);
  EXPECT_TRUE(root->transform()->GetChild(0)->GetComponent<EngineTestProbe>()->calls.empty());
  // The original is untouched.
  EXPECT_TRUE(root->GetComponent<EngineTestProbe>()->target == root->transform()->GetChild(0)->gameObject());
}

TEST_F(ReflectTest, InstantiatedComponentGivesTheCopysComponent) {
  LoadText("Component", R"({"objects": [{"id": "a", "children": [{"id": "b", "components": [
      {"type": "EngineTestProbe", "fields": {"label": "inner", "target": "#b"}}]}]}]})");
  Ref<EngineTestProbe> original = Named("b")->GetComponent<EngineTestProbe>();
  // Copying a component copies the object it sits on and returns the matching component of the
  // copy. The parent "a" is left out, so the new object becomes a root.
  Ref<EngineTestProbe> copy = Instantiate(original);
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy == original);
  EXPECT_EQ(copy->label, "inner");
  EXPECT_EQ(copy->gameObject()->name, "b(Clone)");
  EXPECT_TRUE(copy->target == copy->gameObject());
  EXPECT_TRUE(copy->transform()->parent().IsNone());  // only the component's object, as a root
}

TEST_F(ReflectTest, InstantiateRunsAwakeAndOnEnableInsideTheCallAndStartBeforeTheFrameEnds) {
  LoadText("Spawn", R"({"objects": [
    {"id": "proto", "components": [{"type": "Recorder"}]},
    {"id": "sleeper", "active": false, "components": [{"type": "Recorder"}]},
    {"id": "spawner", "components": [{"type": "Spawner", "fields": {"original": "#proto"}}]}]})");
  Ref<Spawner> spawner = SceneObject::Find("spawner")->GetComponent<Spawner>();
  runner_->Step();  // the spawner's first Update makes the copy
  ASSERT_TRUE(spawner->made);
  // Within the frame that made it: Awake and OnEnable inside the call, Start before the frame
  // ended (and before any Update of the copy).
  std::vector<std::string> frame;
  bool inFrame = false;
  for (const std::string& line : Recorder::log) {
    inFrame = inFrame || line == "spawn begin";
    // Keeps the spawn markers and the copy's own lines from the first marker on. Lines of the
    // original start with "proto:" and so do not match the "proto(Clone)" prefix.
    if (inFrame && (line.rfind("proto(Clone)", 0) == 0 || line.rfind("spawn", 0) == 0)) frame.push_back(line);
  }
  // Only the first five lines are compared, because the copy may already get an Update later in
  // the same frame.
  ASSERT_GE(frame.size(), 5u);
  EXPECT_THAT(
      std::vector<std::string>(frame.begin(), frame.begin() + 5),
      ElementsAre("spawn begin", "proto(Clone):Awake", "proto(Clone):OnEnable", "spawn end", "proto(Clone):Start"));

  Recorder::log.clear();
  runner_->Step();
  EXPECT_THAT(Recorder::log, ::testing::Contains("proto(Clone):Update"));
  // Start runs once, in the frame that made the copy, so the next frame must show Update without
  // it.
  EXPECT_THAT(Recorder::log, ::testing::Not(::testing::Contains("proto(Clone):Start")));

  // An inactive original gives an inactive copy: nothing runs until it is activated.
  Recorder::log.clear();
  Ref<SceneObject> sleeping = Instantiate(Named("sleeper"));
  ASSERT_TRUE(sleeping);
  EXPECT_FALSE(sleeping->activeSelf());
  EXPECT_TRUE(Recorder::log.empty());
  sleeping->SetActive(true);
  // No frame is stepped after the activation, so Start is not in the list yet.
  EXPECT_THAT(Recorder::log, ElementsAre("sleeper(Clone):Awake", "sleeper(Clone):OnEnable"));
}

TEST_F(ReflectTest, TemplatesAreLiveSoAChangeShowsInLaterCopies) {
  WriteTemplate("Spark", R"({"objects": [{"id": "spark", "components": [
      {"type": "EngineTestProbe", "fields": {"count": 1, "target": "#spark", "spawn": "@templates/Spark"}}]}]})");
  LoadText("Host", R"({"objects": [{"id": "host"}]})");

  Ref<SceneObject> first = InstantiateTemplate("Spark");
  ASSERT_TRUE(first);
  Ref<EngineTestProbe> firstProbe = first->GetComponent<EngineTestProbe>();
  EXPECT_EQ(firstProbe->count, 1);
  EXPECT_TRUE(firstProbe->target == first);  // a template's self reference points at the copy
  // The template names itself by its "@templates/Spark" path here, and that reference also turns
  // into the copy, just like the "#spark" one.
  EXPECT_TRUE(firstProbe->spawn == first);

  Ref<SceneObject> library = Templates::Get("Spark");
  ASSERT_TRUE(library);
  EXPECT_FALSE(library->isLive());
  EXPECT_TRUE(FindObjectsOfType<EngineTestProbe>(true).size() == 1u);  // the template is not searchable
  // Changes the loaded template in memory while the file still says 1. A later copy reads 42 from
  // it, but the first copy keeps its own value of 1.
  library->GetComponent<EngineTestProbe>()->count = 42;

  Ref<SceneObject> second = Instantiate(library, SceneObject::Find("host")->transform());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->GetComponent<EngineTestProbe>()->count, 42);
  EXPECT_EQ(firstProbe->count, 1);
  EXPECT_TRUE(second->transform()->parent() == SceneObject::Find("host")->transform());
  EXPECT_TRUE(Templates::Get("Spark") == library);  // loaded once for the run

  // A copy made under the template itself becomes part of it, and of the copies made after.
  Ref<SceneObject> inner = Instantiate(first, library->transform());
  ASSERT_TRUE(inner);
  EXPECT_FALSE(inner->isLive());
  Ref<SceneObject> third = Instantiate(library);
  EXPECT_EQ(third->transform()->childCount(), 1);
}

TEST_F(ReflectTest, InstantiatePlacesTheCopy) {
  LoadText("Poses", R"({"objects": [
    {"id": "parent", "transform": {"position": [5, 0, 0], "rotation": [0, 90, 0], "scale": [2, 2, 2]}},
    {"id": "holder", "transform": {"position": [0, 0, 10]},
     "children": [{"id": "thing", "transform": {"position": [0, 1, 0]}}]}]})");
  Ref<SceneObject> thing = SceneObject::Find("thing");
  Ref<Transform> parent = SceneObject::Find("parent")->transform();
  const Vector3 thingWorld{0, 1, 10};
  ASSERT_TRUE(Near(thing->transform()->position(), thingWorld));

  const struct {
    const char* name;
    Ref<Transform> parent;
    bool worldPositionStays;
    // The source is at local (0, 1, 0) under a holder at z = 10, hence world (0, 1, 10). Without a
    // parent that world pose is kept although the flag is false. Under the parent, false reuses
    // the local numbers: doubled, turned and offset they give (5, 2, 0). With true the world pose
    // stays at (0, 1, 10).
    Vector3 world;
  } kCases[] = {
      {"no parent keeps the world pose", nullptr, false, thingWorld},
      {"under a parent the local pose is kept", parent, false, parent->TransformPoint({0, 1, 0})},
      {"under a parent, keeping the world pose", parent, true, thingWorld},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Ref<SceneObject> copy = Instantiate(thing, c.parent, c.worldPositionStays);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->transform()->parent() == c.parent);
    EXPECT_TRUE(Near(copy->transform()->position(), c.world)) << ToString(copy->transform()->position());
  }
  // Position and rotation are world values even with a parent. Taken as local, (1, 2, 3) would
  // land at (11, 4, -2), and the parent's yaw would turn the up axis to +z instead of left.
  Ref<SceneObject> placed = Instantiate(thing, Vector3(1, 2, 3), Euler(0, 0, 90), parent);
  EXPECT_TRUE(Near(placed->transform()->position(), {1, 2, 3}));
  EXPECT_TRUE(Near(placed->transform()->up(), vec3::kLeft));

  LogCapture log;
  EXPECT_FALSE(Instantiate(Ref<SceneObject>()));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Instantiate"));
}

}  // namespace
}  // namespace quarvel::testing
