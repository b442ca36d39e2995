/*
 * Checks how objects and components are looked up: by tag, by name or slash-separated path, by
 * walking a hierarchy, and by type across loaded scenes. The tests build small hierarchies through
 * the fixture's Make, switch parts off with SetActive, and compare the results before and after.
 * No frame is stepped, so each lookup answers from the state at the moment of the call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TemplateLibrary.h"
#include "platform/engine/Transform.h"

namespace quarvel {
namespace {

struct Marker : Component {
  int index = 0;
};
// Not added to any object here, so a search for it has to come back empty.
struct Other : Component {};

// Keeps the order of the result, so comparing the names also checks the order in which objects
// were found.
std::vector<std::string> Names(const std::vector<Ref<SceneObject>>& objects) {
  std::vector<std::string> names;
  for (const auto& o : objects) names.push_back(o->name);
  return names;
}

class FindTest : public ::testing::Test {
 protected:
  Ref<SceneObject> Make(const std::string& name, const std::string& tag = "Untagged",
                        const Ref<SceneObject>& parent = nullptr) {
    auto o = SceneObject::Create(name);
    o->tag = tag;
    if (parent) o->transform()->SetParent(parent->transform());
    return o;
  }
  HeadlessRunner runner;
};

TEST_F(FindTest, TagSearchSeesOnlyActiveObjects) {
  Make("First", "3dObject");
  auto hidden = Make("Hidden", "3dObject");
  hidden->SetActive(false);
  auto group = Make("Group", "3dObjectsGroup");
  Make("Child", "3dObject", group);
  Make("Plain");
  // Child counts although its parent has another tag. Tags match as a whole: "3dObject" does not
  // pick up "3dObjectsGroup".
  EXPECT_EQ(Names(SceneObject::FindGameObjectsWithTag("3dObject")), (std::vector<std::string>{"First", "Child"}));

  group->SetActive(false);  // hides its tagged child too
  EXPECT_EQ(Names(SceneObject::FindGameObjectsWithTag("3dObject")), (std::vector<std::string>{"First"}));
  EXPECT_TRUE(SceneObject::FindWithTag("3dObjectsGroup").IsNone());
  EXPECT_TRUE(SceneObject::FindGameObjectsWithTag("tracker").empty());

  auto detached = SceneObject::CreateDetached("Template");
  detached->tag = "tracker";
  TemplateLibrary::Add("Template", detached);
  EXPECT_TRUE(SceneObject::FindWithTag("tracker").IsNone()) << "templates are not in any scene";
}

TEST_F(FindTest, FindByNameOrPathSeesOnlyActiveObjects) {
  auto canvas = Make("Canvas");
  auto panel = Make("Panel", "Untagged", canvas);
  auto button = Make("Button", "Untagged", panel);
  Make("Button");  // a root of the same name, made later
  EXPECT_EQ(SceneObject::Find("Canvas/Panel/Button"), button);
  EXPECT_EQ(SceneObject::Find("Panel/Button"), button);
  EXPECT_EQ(SceneObject::Find("Button"), button) << "the first in creation order";
  EXPECT_TRUE(SceneObject::Find("/Panel/Button").IsNone()) << "a leading slash anchors at a root";
  // Each step of a path must be a direct child; Button sits under Panel, not straight under
  // Canvas.
  EXPECT_TRUE(SceneObject::Find("Canvas/Button").IsNone());
  panel->SetActive(false);
  EXPECT_FALSE(SceneObject::Find("Canvas/Panel/Button"));
  // The nested button is now hidden through its parent, so the bare name must no longer lead to
  // it.
  EXPECT_NE(SceneObject::Find("Button"), button);
}

TEST_F(FindTest, ComponentsInChildrenComeSelfFirstThenDepthFirst) {
  auto root = Make("Root");
  auto a = Make("A", "Untagged", root);
  auto a1 = Make("A1", "Untagged", a);
  auto b = Make("B", "Untagged", root);
  // Components are added in the reverse of the expected order, so 1, 2, 3, 4 can come only from
  // the walk through the hierarchy.
  for (const auto& [object, index] : {std::pair{b, 4}, {a1, 3}, {a, 2}, {root, 1}}) {
    object->AddComponent<Marker>()->index = index;
  }
  auto indexes = [&](bool includeInactive) {
    std::vector<int> found;
    for (const auto& m : root->GetComponentsInChildren<Marker>(includeInactive)) found.push_back(m->index);
    return found;
  };
  EXPECT_EQ(indexes(false), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(a->GetComponentInChildren<Marker>()->index, 2);
  a->SetActive(false);
  // A1's own flag is still on, but it drops out along with its parent.
  EXPECT_EQ(indexes(false), (std::vector<int>{1, 4}));
  EXPECT_EQ(indexes(true), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(a->GetComponentInChildren<Marker>().IsNone());
  // The search upwards begins at the object itself and accepts it while it is inactive in the
  // hierarchy, so it gives A1's 3, not A's 2.
  EXPECT_EQ(a1->GetComponentInParent<Marker>()->index, 3);
  EXPECT_TRUE(root->GetComponentInChildren<Other>().IsNone());
}

TEST_F(FindTest, FindObjectOfTypeLooksAtActiveObjectsOfLoadedScenes) {
  auto hidden = Make("Hidden");
  hidden->AddComponent<Marker>()->index = 1;
  hidden->SetActive(false);
  Make("Shown")->AddComponent<Marker>()->index = 2;
  Make("Also")->AddComponent<Marker>()->index = 3;
  // A detached object is in no scene, so even the count with inactive objects stays at 3: Hidden,
  // Shown and Also.
  SceneObject::CreateDetached("Loose")->AddComponent<Marker>();
  EXPECT_EQ(FindObjectOfType<Marker>()->index, 2);
  EXPECT_EQ(FindObjectsOfType<Marker>().size(), 2u);
  EXPECT_EQ(FindObjectsOfType<Marker>(true).size(), 3u);
  EXPECT_TRUE(FindObjectOfType<Other>().IsNone());
}

}  // namespace
}  // namespace quarvel
