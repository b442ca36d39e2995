/*
 * Loads the authored demo scene from the asset folder and checks that its components and bindings
 * work together. SetUp starts a headless runner, installs the scene builder and loads the scene.
 * The tests then find objects by authored id, tap them and read which objects show. Because the
 * wiring comes from the scene data and not from test code, a renamed id or a changed binding there
 * can fail these tests with the components untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneManager.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Toggle.h"

namespace quarvel::testing {
namespace {

// The authored demo scene, loaded from the assets the way the app loads it.
class WidgetsDemoScene : public ::testing::Test {
 protected:
  // The builder is installed before the load that relies on it. A failed ASSERT here keeps the
  // test body from running, so the tests may count on a loaded scene.
  void SetUp() override {
    EngineOptions options;
    options.assetsRoot = assets_;
    runner_ = std::make_unique<HeadlessRunner>(options);
    reflect::InstallSceneBuilder(assets_);
    ASSERT_GE(SceneManager::BuildIndexOf("WidgetsDemo"), 0) << "the demo is missing from the build list";
    Scene* scene = runner_->LoadScene("WidgetsDemo");
    ASSERT_NE(scene, nullptr);
    // A scene pointer alone does not prove success, so the loaded flag is checked too, with the
    // log as the explanation.
    ASSERT_TRUE(scene->isLoaded()) << log_.Text();
  }

  static Ref<SceneObject> Object(const std::string& id) { return reflect::AuthoredIds::Find(id); }
  // An id without an object counts as not shown, so a missing object fails the checks that expect
  // it to be visible.
  static bool Shown(const std::string& id) {
    Ref<SceneObject> object = Object(id);
    return object && object->activeSelf();
  }
  // Expects the click to be accepted, then runs one frame so that its effects are in place before
  // the next check.
  void Tap(const std::string& id) {
    EXPECT_TRUE(EventSystem::Click(Object(id))) << id;
    runner_->Step();
  }

  const std::filesystem::path assets_ = std::filesystem::path(QUARVEL_SOURCE_DIR) / "assets";
  // Declared ahead of the runner, so it is already capturing when SetUp creates the runner and is
  // destroyed after it.
  LogCapture log_;
  std::unique_ptr<HeadlessRunner> runner_;
};

TEST_F(WidgetsDemoScene, LoadsCleanlyWithEveryPictureItNames) {
  EXPECT_FALSE(log_.Contains(LogLevel::Error, "")) << log_.Text();
  for (const char* id : {"Backdrop", "ImageToggle", "Slide1", "Slide2", "Slide3"}) {
    SCOPED_TRACE(id);
    Ref<Image> image = Object(id)->GetComponent<Image>();
    ASSERT_TRUE(image && image->sprite);
    // Sprites hold paths relative to the asset root, so the root is joined on before looking for
    // the file.
    EXPECT_TRUE(std::filesystem::is_regular_file(assets_ / image->sprite->texturePath)) << image->sprite->texturePath;
  }
  // The on picture of the image toggle, too.
  Tap("ImageToggle");
  // The tap has swapped the sprite, so this looks at a different file from the one checked in the
  // loop.
  EXPECT_TRUE(
      std::filesystem::is_regular_file(assets_ / Object("ImageToggle")->GetComponent<Image>()->sprite->texturePath));
}

// Choosing B must hide A's panel, lock B and leave A free to be chosen again.
TEST_F(WidgetsDemoScene, RadioGroupShowsOnePanelAndLocksTheChosenOption) {
  EXPECT_TRUE(Shown("PanelA"));
  EXPECT_FALSE(Shown("PanelB"));
  EXPECT_FALSE(Shown("PanelC"));

  Tap("RadioB");
  EXPECT_FALSE(Shown("PanelA"));
  EXPECT_TRUE(Shown("PanelB"));
  EXPECT_FALSE(Object("RadioB")->GetComponent<Toggle>()->interactable());
  EXPECT_TRUE(Object("RadioA")->GetComponent<Toggle>()->interactable());
  // Calls Click directly because Tap would report the refused click as a failure. The panel must
  // stay open afterwards.
  EXPECT_FALSE(EventSystem::Click(Object("RadioB")));
  EXPECT_TRUE(Shown("PanelB"));
}

TEST_F(WidgetsDemoScene, AuthoredBindingsReachTheirTargets) {
  Tap("ImageToggle");
  EXPECT_EQ(Object("ImageToggle")->GetComponent<Image>()->sprite->texturePath, "images/widgets/toggle_on.png");

  EXPECT_FALSE(Shown("LampOn"));
  // Two taps go through both directions, and both lamps are checked each time, so a binding
  // missing on one side is noticed.
  Tap("EventToggle");
  EXPECT_TRUE(Shown("LampOn"));
  EXPECT_FALSE(Shown("LampOff"));
  Tap("EventToggle");
  EXPECT_FALSE(Shown("LampOn"));
  EXPECT_TRUE(Shown("LampOff"));

  Tap("SelectButton");
  EXPECT_TRUE(Shown("SelectionHint"));
  // The radio option serves here as some other control: tapping it takes the selection away from
  // the button, and that hides the hint.
  Tap("RadioC");
  EXPECT_FALSE(Shown("SelectionHint"));
}

// Three taps over three slides come full circle: 1 to 2 to 3 and back to 1.
TEST_F(WidgetsDemoScene, SlidesCycleAndTheLayoutAndBackdropAreSetInTheFirstFrame) {
  const auto slides = [] { return std::vector<bool>{Shown("Slide1"), Shown("Slide2"), Shown("Slide3")}; };
  EXPECT_EQ(slides(), (std::vector<bool>{true, false, false}));
  Tap("NextSlide");
  Tap("NextSlide");
  EXPECT_EQ(slides(), (std::vector<bool>{false, false, true}));
  Tap("NextSlide");
  EXPECT_EQ(slides(), (std::vector<bool>{true, false, false}));

  EXPECT_FALSE(Shown("HorizontalLayout"));
  EXPECT_TRUE(Shown("VerticalLayout"));
  Ref<Transform> vertical = Object("VerticalLayout")->transform();
  std::vector<std::string> names;
  for (int i = 0; i < vertical->childCount(); ++i) names.push_back(vertical->GetChild(i)->gameObject()->name);
  EXPECT_EQ(names, (std::vector<std::string>{"ChipA", "ChipB", "ChipC", "ChipX"}));
  // Three moves for four names: one chip was in the vertical container from the start.
  EXPECT_EQ(log_.Count("moving object: "), 3u);

  // 1080 x 1920 over the 54 x 96 backdrop.
  EXPECT_EQ(Object("Backdrop")->transform()->localScale(), Vector3(20, 20, 1));
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "RESOLUTION: 1080x1920"));
}

}  // namespace
}  // namespace quarvel::testing
