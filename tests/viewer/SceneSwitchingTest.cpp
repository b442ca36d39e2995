// Content and model scenes switched by toggles over the viewer's main scene, queued loads that
// must still be unloaded when they land, unknown scene names, and the one scene selector kept
// across loads.
#include <gtest/gtest.h>

#include <algorithm>

#include "ViewerFixture.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/ToggleGroup.h"
#include "viewer/ModelSwitchController.h"
#include "viewer/SceneController.h"
#include "viewer/SceneSelector.h"

namespace quarvel::testing {
namespace {

// Scenes that are queued but have not landed are left out, and so is the one holding the objects
// kept across loads. Names are sorted, so expected lists must be alphabetical whatever the load
// order; duplicates stay, so a scene loaded twice shows up twice.
std::vector<std::string> LoadedScenes() {
  std::vector<std::string> names;
  for (int i = 0; i < SceneManager::sceneCount(); ++i) {
    Scene* scene = SceneManager::GetSceneAt(i);
    if (scene->isLoaded() && scene != SceneManager::dontDestroyOnLoadScene()) names.push_back(scene->name());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct SwitchScene {
  SwitchScene() {
    // These are registered before the main scene loads, because its first toggle asks for ContentA
    // straight away. "Missing" gets a toggle below but is deliberately not registered here.
    for (const char* name : {"ContentA", "ContentB", "ContentC", "ModelX", "ModelY"}) {
      fixture.runner.AddScene(name, [](Scene&) { SceneObject::Create("Content"); });
    }
    fixture.Load(
        [&] {
          Ref<SceneObject> contentGroup = fixture.Ui("ContentToggles");
          contentGroup->AddComponent<ToggleGroup>();
          // The object's name is the name of the scene its toggle asks for, and the order fixes
          // the indices the tests use: content[3] is "Missing".
          for (const char* name : {"ContentA", "ContentB", "ContentC", "Missing"}) {
            Ref<Toggle> toggle = fixture.Ui(name, contentGroup)->AddComponent<Toggle>();
            toggle->SetGroup(contentGroup->GetComponent<ToggleGroup>());
            content.push_back(toggle);
          }
          Ref<SceneObject> modelGroup = fixture.Ui("ModelToggles");
          // No model is chosen at the start, and a content switch turns the chosen one off again,
          // so this group must allow all its toggles to be off.
          modelGroup->AddComponent<ToggleGroup>()->allowSwitchOff = true;
          for (const char* name : {"ModelX", "ModelY"}) {
            Ref<Toggle> toggle = fixture.Ui(name, modelGroup)->AddComponent<Toggle>();
            toggle->SetGroup(modelGroup->GetComponent<ToggleGroup>());
            models.push_back(toggle);
          }
          // An object kept across loads: its scene must never be unloaded.
          kept = fixture.Plain("Kept");
          DontDestroyOnLoad(kept);
          Ref<SceneObject> controls = fixture.Plain("Controls");
          controller = controls->AddComponent<SceneController>();
          controller->toggleList = content;
          controller->firstToTurnOn = content[0];
          modelSwitch = controls->AddComponent<ModelSwitchController>();
          modelSwitch->toggleList = models;
        },
        "ViewerMain");
    // This step lets the load asked for by the first toggle land, so each test starts with
    // ContentA over ViewerMain.
    fixture.runner.Step();
  }
  ViewerFixture fixture;
  Ref<SceneObject> kept;
  std::vector<Ref<Toggle>> content;
  std::vector<Ref<Toggle>> models;
  Ref<SceneController> controller;
  Ref<ModelSwitchController> modelSwitch;
};

using Names = std::vector<std::string>;

TEST(SceneController, TheFirstToggleLoadsItsSceneAndAnotherReplacesIt) {
  SwitchScene scene;
  // The fixture never sets mainScene; the controller finds the name itself.
  EXPECT_EQ(scene.controller->mainScene, "ViewerMain");
  EXPECT_EQ(LoadedScenes(), (Names{"ContentA", "ViewerMain"}));
  // The toggle of the scene on show cannot be pressed, so the same scene is not asked for twice;
  // it is released when another takes over.
  EXPECT_FALSE(scene.content[0]->interactable());
  scene.content[1]->SetIsOn(true);
  scene.fixture.runner.Step(2);
  EXPECT_EQ(LoadedScenes(), (Names{"ContentB", "ViewerMain"}));
  EXPECT_TRUE(scene.content[0]->interactable());
  EXPECT_FALSE(scene.content[1]->interactable());
  EXPECT_TRUE(scene.kept);
  EXPECT_FALSE(scene.fixture.log.Contains(LogLevel::Error, ""));
}

// ContentB cannot be unloaded while it is only queued, so its unloading has to wait until it
// lands. Trying too early would log "Cannot unload", and forgetting it would leave ContentB in the
// list. The third step gives the late unload time to happen.
TEST(SceneController, TwoSwitchesInOneFrameLeaveOnlyTheLastScene) {
  SwitchScene scene;
  scene.content[1]->SetIsOn(true);
  scene.content[2]->SetIsOn(true);  // ContentB is still queued here
  scene.fixture.runner.Step(3);
  EXPECT_EQ(LoadedScenes(), (Names{"ContentC", "ViewerMain"}));
  EXPECT_FALSE(scene.fixture.log.Contains(LogLevel::Error, "Cannot unload"));
}

TEST(SceneController, ASceneOutsideTheBuildListChangesNothing) {
  SwitchScene scene;
  scene.content[3]->SetIsOn(true);  // "Missing"
  scene.fixture.runner.Step(2);
  EXPECT_EQ(LoadedScenes(), (Names{"ContentA", "ViewerMain"}));
  // The refused toggle stays pressable, unlike that of a scene that was really loaded.
  EXPECT_TRUE(scene.content[3]->interactable());
  EXPECT_TRUE(scene.fixture.log.Contains(LogLevel::Error, "the scene \"Missing\" is not in the build list"));
}

TEST(SceneController, AContentSwitchAlsoUnloadsTheModelScene) {
  SwitchScene scene;
  scene.models[0]->SetIsOn(true);
  scene.fixture.runner.Step(2);
  EXPECT_EQ(LoadedScenes(), (Names{"ContentA", "ModelX", "ViewerMain"}));
  scene.content[1]->SetIsOn(true);
  scene.fixture.runner.Step(2);
  EXPECT_EQ(LoadedScenes(), (Names{"ContentB", "ViewerMain"}));
  // Its toggle no longer marks a model that is not shown, and can be chosen again.
  EXPECT_FALSE(scene.models[0]->isOn());
  EXPECT_TRUE(scene.models[0]->interactable());
  // The name must be cleared along with the scene; otherwise the next model switch would try to
  // unload ModelX a second time.
  EXPECT_EQ(scene.modelSwitch->currentModel, "");
  // The model switch then only loads: its scene is gone already.
  scene.fixture.log.Clear();
  scene.models[1]->SetIsOn(true);
  scene.fixture.runner.Step(2);
  EXPECT_EQ(LoadedScenes(), (Names{"ContentB", "ModelY", "ViewerMain"}));
  EXPECT_FALSE(scene.fixture.log.Contains(LogLevel::Error, "Cannot unload"));
}

TEST(ModelSwitchController, SwapsOnlyItsOwnModelScene) {
  SwitchScene scene;
  EXPECT_EQ(scene.modelSwitch->currentModel, "");
  scene.models[0]->SetIsOn(true);
  scene.fixture.runner.Step(2);
  EXPECT_EQ(scene.modelSwitch->currentModel, "ModelX");
  scene.models[1]->SetIsOn(true);
  scene.fixture.runner.Step(2);
  EXPECT_EQ(LoadedScenes(), (Names{"ContentA", "ModelY", "ViewerMain"}));
  // Two in one frame: the first one's queued scene goes when it lands.
  scene.models[0]->SetIsOn(true);
  // ModelY is already loaded when this pair of switches starts, so it is replaced by ModelX and
  // then asked for again. A leftover copy would appear as a second "ModelY" in the list.
  scene.models[1]->SetIsOn(true);
  scene.fixture.runner.Step(3);
  EXPECT_EQ(LoadedScenes(), (Names{"ContentA", "ModelY", "ViewerMain"}));
  // A direct call with an unknown name reports false and leaves the current model as it was.
  EXPECT_FALSE(scene.modelSwitch->LoadScene("Missing"));
  EXPECT_EQ(scene.modelSwitch->currentModel, "ModelY");
}

TEST(SceneSelector, OneButtonAcrossReloadsThatAlternatesTheTwoScenes) {
  ViewerFixture fixture;
  // Both scenes build a selector of their own, so each load brings in a second one that must be
  // gone by the end of the step, leaving the first.
  const auto build = [](Scene&) {
    Ref<SceneSelector> selector = SceneObject::Create("Selector")->AddComponent<SceneSelector>();
    selector->myFirstScene = "First";
    selector->mySecondScene = "Second";
  };
  fixture.runner.AddScene("First", build);
  fixture.runner.AddScene("Second", build);
  fixture.runner.LoadScene("First");
  fixture.runner.Step();
  ASSERT_EQ(Engine::FindObjectsOfType<SceneSelector>().size(), 1u);
  Ref<SceneSelector> kept = Engine::FindObjectOfType<SceneSelector>();
  EXPECT_EQ(kept->nextScene, "Second");
  EXPECT_TRUE(fixture.log.Contains(LogLevel::Info, "Awake:First"));
  for (const char* name : {"Second", "First", "Second"}) {
    fixture.runner.LoadScene(name);
    fixture.runner.Step();
    ASSERT_EQ(Engine::FindObjectsOfType<SceneSelector>().size(), 1u) << name;
    // Comparing the pointers shows that the survivor is the original and not the newcomer, which
    // the count alone would not tell.
    EXPECT_EQ(Engine::FindObjectOfType<SceneSelector>().Get(), kept.Get());
  }
  // nextScene names the other scene of the pair: Second was loaded last, so First is next.
  EXPECT_EQ(kept->nextScene, "First");
  EXPECT_TRUE(SceneSelector::created);

  // Outside its two scenes (the menu) it stays but shows nothing, so it covers no control there.
  fixture.runner.AddScene("Menu", [](Scene&) { (void)SceneObject::Create("MenuObject"); });
  fixture.runner.LoadScene("First");
  fixture.runner.Step();
  fixture.runner.LoadScene("Menu");
  fixture.runner.Step(2);
  EXPECT_EQ(Engine::FindObjectOfType<SceneSelector>().Get(), kept.Get());
  // First was the last of the pair to load, so the value is still "Second"; loading Menu does not
  // change it.
  EXPECT_EQ(kept->nextScene, "Second") << "it went on working out a button outside its scenes";
}

// The flag is static and outlives the objects, so it has to be cleared when the fixture goes; the
// inner block ends the fixture's life before the last check.
TEST(SceneSelector, TheFlagIsResetAtEngineShutdown) {
  {
    ViewerFixture fixture;
    fixture.Load([] { SceneObject::Create("Selector")->AddComponent<SceneSelector>(); });
    EXPECT_TRUE(SceneSelector::created);
  }
  EXPECT_FALSE(SceneSelector::created);
}

// On a 1080 by 1920 screen the rectangle starts 390 from the right edge and 195 from the bottom.
// At 720 by 200 it reaches 1410 and 1925, so 330 and 5 of it lie off the screen.
TEST(SceneSelector, TheButtonHangsOffTheBottomRightCorner) {
  const Rect rect = SceneSelectorRect(1080, 1920);
  EXPECT_EQ(rect.x, 690.0f);
  EXPECT_EQ(rect.y, 1725.0f);
  EXPECT_EQ(rect.width, 720.0f);
  EXPECT_EQ(rect.height, 200.0f);
}

}  // namespace
}  // namespace quarvel::testing
