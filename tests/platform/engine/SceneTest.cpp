/*
 * Checks how scenes are loaded, replaced, added and unloaded, and what happens to their objects on
 * the way. Builders create the objects, and Recorder components write their callbacks to the
 * shared journal, from which the tests read the order. runner.LoadScene carries a load through and
 * runs a frame, whereas SceneManager::LoadScene only requests one, so tests that use the latter
 * step the runner afterwards. Linker forms reference cycles to test that unloading frees memory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Journal.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/TypeRegistry.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

using testing::JournalLines;
using testing::JournalWith;
using testing::Recorder;
using Lines = std::vector<std::string>;

// Holds strong Refs to other objects and components, as authored references do.
struct Linker : Component {
  Ref<SceneObject> other;
  Ref<Component> peer;
};

// What the reflect module registers for such fields: Release drops the Refs.
class LinkerFields : public FieldOps {
 public:
  const std::string& name() const override { return name_; }
  Status Load(Component&, const nlohmann::json&, LoadContext&) const override { return OkStatus(); }
  void Copy(const Component&, Component&, CloneContext&) const override {}
  // Objects that hold strong Refs to each other never reach a count of zero by themselves.
  // Clearing both fields breaks such cycles, including a component's Ref to itself.
  void Release(Component& component) const override {
    auto& linker = static_cast<Linker&>(component);
    linker.other.Reset();
    linker.peer.Reset();
  }

 private:
  std::string name_ = "peer";
};

const bool kLinkerRegistered = [] {
  ComponentType type;
  type.name = "Linker";
  type.type = typeid(Linker);
  type.create = [] { return std::make_shared<Linker>(); };
  type.base = TypeRegistry::Find("Component");
  // One entry serves both Refs: its name is "peer", but its Release clears other as well.
  type.fields.push_back(std::make_shared<LinkerFields>());
  TypeRegistry::Add(std::move(type));
  return true;
}();

std::vector<std::string> RootNames() {
  std::vector<std::string> names;
  for (int i = 0; i < SceneManager::sceneCount(); ++i) {
    for (const auto& root : SceneManager::GetSceneAt(i)->GetRootGameObjects()) names.push_back(root->name);
  }
  return names;
}

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    JournalLines().clear();
    runner.AddScene("Main", [](Scene&) { SceneObject::Create("Menu")->AddComponent<Recorder>(); });
    // Objects made in a builder belong to the scene being built even when another scene is active:
    // unloading an additive Module destroys Root and Leaf and leaves Main.
    runner.AddScene("Module", [](Scene&) {
      auto root = SceneObject::Create("Root");
      auto child = SceneObject::Create("Leaf");
      child->transform()->SetParent(root->transform());
      root->AddComponent<Recorder>();
      child->AddComponent<Recorder>();
    });
  }
  HeadlessRunner runner;
};

// Asks for a load during Update and reports what the rest of the frame sees.
struct Loader : Component {
  std::string target;
  int scenesRightAfter = 0;
  std::string activeRightAfter;
  void Update() override {
    // Clearing the target below makes this a single request rather than one in each frame.
    if (target.empty()) return;
    SceneManager::LoadScene(target);
    scenesRightAfter = SceneManager::sceneCount();
    activeRightAfter = SceneManager::GetActiveScene()->name();
    target.clear();
  }
};

TEST_F(SceneTest, ALoadTakesEffectAtTheStartOfTheNextFrame) {
  runner.LoadScene("Main");
  auto loader = SceneObject::Create("Loader")->AddComponent<Loader>();
  loader->target = "Module";
  runner.Step();
  // Two entries, the running Main and the pending Module. Root has not been awakened yet; the next
  // Step swaps the scenes, which destroys the Loader along with Main and brings the count to 1.
  EXPECT_EQ(loader->scenesRightAfter, 2) << "the new entry counts at once";
  EXPECT_EQ(loader->activeRightAfter, "Main") << "the rest of the frame runs with the old scene";
  EXPECT_TRUE(JournalWith("Root").empty());
  runner.Step();
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Module");
  EXPECT_EQ(SceneManager::sceneCount(), 1);
  EXPECT_FALSE(loader);
}

TEST_F(SceneTest, SingleLoadReplacesTheScenesButKeepsWhatSurvivesLoads) {
  runner.LoadScene("Main");
  auto keeper = SceneObject::Create("Keeper");
  auto keeperChild = SceneObject::Create("KeeperChild");
  keeperChild->transform()->SetParent(keeper->transform());
  // The child is carried along with its root, so keeperChild needs no call of its own.
  DontDestroyOnLoad(keeper);
  LogCapture log;
  auto child = SceneObject::Create("Child");
  child->transform()->SetParent(SceneObject::Find("Menu")->transform());
  DontDestroyOnLoad(child);  // only roots can survive
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "DontDestroyOnLoad only works for root GameObjects"));
  JournalLines().clear();

  Scene* module = runner.LoadScene("Module");
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(module->isLoaded());
  EXPECT_EQ(SceneManager::GetActiveScene(), module);
  // The old scene is torn down before the first new Awake. Awake and OnEnable run as a pair for
  // one object after another, then come both Starts, then the Update pass and the LateUpdate pass.
  EXPECT_EQ(JournalLines(),
            (Lines{"Menu.OnDisable", "Menu.OnDestroy", "Root.Awake", "Root.OnEnable", "Leaf.Awake", "Leaf.OnEnable",
                   "Root.Start", "Leaf.Start", "Root.Update", "Leaf.Update", "Root.LateUpdate", "Leaf.LateUpdate"}));
  EXPECT_TRUE(keeper);
  EXPECT_TRUE(keeperChild);
  EXPECT_FALSE(child);
  EXPECT_EQ(keeper->scene(), SceneManager::dontDestroyOnLoadScene());
}

TEST_F(SceneTest, AdditiveLoadsAddIndependentCopiesAndKeepTheActiveScene) {
  Scene* main = runner.LoadScene("Main");
  runner.LoadScene("Module", LoadSceneMode::Additive);
  runner.LoadScene("Module", LoadSceneMode::Additive);
  EXPECT_EQ(SceneManager::sceneCount(), 3);
  EXPECT_EQ(SceneManager::GetActiveScene(), main);
  EXPECT_EQ(RootNames(), (Lines{"Menu", "Root", "Root"}));
  EXPECT_EQ(JournalWith("Root.Awake").size(), 2u);
  // Loading the same name twice gives two scenes, so the handles are what tells them apart.
  EXPECT_NE(SceneManager::GetSceneAt(1)->handle(), SceneManager::GetSceneAt(2)->handle());
}

TEST_F(SceneTest, ReloadingGivesFreshObjects) {
  runner.LoadScene("Main");
  auto first = SceneObject::Find("Menu");
  runner.LoadScene("Main");
  auto second = SceneObject::Find("Menu");
  // The old Ref tests as none although an object of the same name exists again: a Ref follows the
  // object, not the name.
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
  EXPECT_FALSE(first == second);
  EXPECT_EQ(JournalWith("Menu.Awake").size(), 2u);
}

TEST_F(SceneTest, AnUnknownNameOrIndexLogsAnErrorAndChangesNothing) {
  runner.LoadScene("Main");
  LogCapture log;
  EXPECT_EQ(SceneManager::LoadScene("Nowhere"), nullptr);
  EXPECT_EQ(SceneManager::LoadScene(7), nullptr);
  EXPECT_EQ(SceneManager::LoadScene(-1), nullptr);
  runner.Step();
  // Three refused requests, one message each. The count of 1 shows that no pending entry was left
  // behind.
  EXPECT_EQ(log.Count("couldn't be loaded"), 3u);
  EXPECT_EQ(SceneManager::sceneCount(), 1);
  EXPECT_EQ(RootNames(), (Lines{"Menu"}));
}

TEST_F(SceneTest, AFailingBuilderLeavesNothingOfItsSceneAndTheCurrentScenesAsTheyAre) {
  // Weak, so that the test's own pointer does not keep the object alive; it can expire only if the
  // failed load let go of what it had built.
  std::weak_ptr<SceneObject> built;
  runner.AddScene("Broken", [&built](Scene&) -> Status {
    auto half = SceneObject::Create("Half");
    half->AddComponent<Recorder>();
    built = half.Shared();
    return Error(errc::kParse, "bad field");
  });
  runner.LoadScene("Main");
  JournalLines().clear();
  LogCapture log;
  runner.LoadScene("Broken");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "bad field"));
  EXPECT_TRUE(built.expired());
  // Nothing was noted because the component never got as far as Awake: callbacks wait until the
  // builder has succeeded.
  EXPECT_EQ(JournalWith("Half"), Lines{});
  EXPECT_EQ(RootNames(), (Lines{"Menu"}));
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Main");
}

TEST_F(SceneTest, UnloadingRunsAllDisablesOfARootBeforeItsDestroysParentFirst) {
  runner.LoadScene("Main");
  runner.LoadScene("Module", LoadSceneMode::Additive);
  JournalLines().clear();
  EXPECT_TRUE(SceneManager::UnloadSceneAsync("Module"));
  runner.Step();
  // Four lines are just the two disables and two destroys, so the scene had no Update in the frame
  // that unloaded it.
  EXPECT_EQ(JournalWith("Root").size() + JournalWith("Leaf").size(), 4u);
  EXPECT_EQ(JournalWith("OnD"), (Lines{"Root.OnDisable", "Leaf.OnDisable", "Root.OnDestroy", "Leaf.OnDestroy"}));
  EXPECT_EQ(SceneManager::sceneCount(), 1);

  LogCapture log;
  EXPECT_FALSE(SceneManager::UnloadSceneAsync("Main")) << "the last scene stays";
  EXPECT_TRUE(log.Contains(LogLevel::Error, "last loaded scene"));
}

TEST_F(SceneTest, UnloadingFreesObjectsThatReferToEachOtherUnlessHeldFromOutside) {
  std::weak_ptr<SceneObject> a;
  std::weak_ptr<SceneObject> b;
  std::weak_ptr<Component> linker;
  runner.AddScene("Linked", [&](Scene&) {
    auto first = SceneObject::Create("A");
    auto second = SceneObject::Create("B");
    auto l1 = first->AddComponent<Linker>();
    auto l2 = second->AddComponent<Linker>();
    // A and B hold each other, and l2 also holds itself. The builder's local Refs end with the
    // lambda, so they do not keep the objects alive after the load.
    l1->other = second;
    l2->other = first;
    l1->peer = l2;  // components referring to each other,
    l2->peer = l2;  // and to themselves
    a = first.Shared();
    b = second.Shared();
    linker = l2.Shared();
  });
  runner.LoadScene("Linked");
  runner.LoadScene("Main");
  EXPECT_TRUE(a.expired());
  EXPECT_TRUE(b.expired());
  EXPECT_TRUE(linker.expired());

  runner.LoadScene("Linked");
  Ref<SceneObject> held = SceneObject::Find("A");
  runner.LoadScene("Main");
  EXPECT_FALSE(held);
  EXPECT_EQ(held->name, "A") << "an outside Ref keeps the memory readable";
}

TEST_F(SceneTest, TheSceneLoadedEventComesAfterAwakeAndBeforeStart) {
  SceneManager::sceneLoaded.AddListener(
      [](Scene* scene, LoadSceneMode) { JournalLines().push_back("loaded " + scene->name()); });
  runner.LoadScene("Main");
  EXPECT_EQ(JournalLines(),
            (Lines{"Menu.Awake", "Menu.OnEnable", "loaded Main", "Menu.Start", "Menu.Update", "Menu.LateUpdate"}));
}

TEST(SceneBuildList, ComesFromTheAssetsFolderWithTheMainSceneFirst) {
  const auto root = testing::NewTempFolder("quarvel-engine-build-list");
  std::filesystem::create_directories(root);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // runner reads it.
  std::ofstream(root / "build.json") << R"({"scenes": ["Main", "ColunaLombar", "Pe"]})";
  EngineOptions options;
  options.assetsRoot = root;
  options.dataPath = root / "data";
  HeadlessRunner runner(options);
  EXPECT_EQ(SceneManager::sceneCountInBuildSettings(), 3);
  EXPECT_TRUE(std::filesystem::is_directory(root / "data"));
  SceneManager::SetSceneBuilder([](Scene& scene, std::string_view name) {
    SceneObject::Create(std::string(name) + " object");
    EXPECT_EQ(scene.name(), name);
    return OkStatus();
  });
  SceneManager::LoadScene(0);
  runner.Step();
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Main");
  EXPECT_EQ(SceneManager::GetActiveScene()->buildIndex(), 0);
  EXPECT_TRUE(SceneObject::Find("Main object"));
  // The builder is set on the SceneManager, not on the runner, so it is taken away here to keep it
  // from later tests.
  SceneManager::SetSceneBuilder(nullptr);
  std::filesystem::remove_all(root);
}

TEST(SceneBuildList, AMalformedFileIsAnError) {
  const auto root = testing::NewTempFolder("quarvel-engine-bad-build-list");
  std::filesystem::create_directories(root);
  std::ofstream(root / "build.json") << R"({"scenes": [1, 2)";
  EngineOptions options;
  options.assetsRoot = root;
  LogCapture log;
  // Called directly because the test needs the returned status, which constructing a runner does
  // not give. That is also why Shutdown is called by hand.
  EXPECT_FALSE(Engine::Initialise(options).Ok());
  EXPECT_EQ(SceneManager::sceneCountInBuildSettings(), 0);
  Engine::Shutdown();
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace quarvel
