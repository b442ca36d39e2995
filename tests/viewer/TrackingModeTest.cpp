// The tracking-mode button and the depth slider: trackers cycle with wrap, models keep their
// local poses in the new tracker's group, the label names the mode, the depth slider shows in
// image mode only, and the depth is recorded once at the first found event.
#include <gtest/gtest.h>

#include <clocale>

#include "ViewerFixture.h"
#include "platform/ar/TargetBehaviour.h"
#include "platform/ar/TargetEventHandler.h"
#include "platform/engine/Screen.h"
#include "viewer/ChangeImageTarget.h"
#include "viewer/ChangeModelDepth.h"
#include "viewer/SwitchTargetMode.h"
#include "viewer/ViewerText.h"

namespace quarvel::testing {
namespace {

// Trackers and their groups are held in creation order, so the same index finds a tracker, its
// group and its activeTracker number. SwitchTargetMode starts on this hierarchy when the load
// finishes, and Press then drives it through the real button. Without groups there is no model
// either, and model stays null.
struct ModeScene {
  // Trackers named as given, each with a group; the model starts in the group of the (last)
  // "ModelTarget", where the start makes the current tracker, else in the first.
  explicit ModeScene(const std::vector<std::string>& trackerNames, bool withGroups = true) {
    fixture.Load([&] {
      for (const auto& name : trackerNames) {
        Ref<SceneObject> tracker = fixture.Plain(name, nullptr, "tracker");
        trackers.push_back(tracker);
        if (withGroups) groups.push_back(fixture.Plain("3dObjectsGroup", tracker, "3dObjectsGroup"));
      }
      if (!groups.empty()) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < trackerNames.size(); ++i) {
          // There is no break, so a later "ModelTarget" replaces an earlier one: for ModelTarget,
          // MultiTarget, ModelTarget the start is 2. If the name does not occur, it remains 0.
          if (trackerNames[i] == "ModelTarget") start = i;
        }
        model = fixture.Plain("Model", groups[start], "3dObject");
        // A pose away from the origin and turned makes a lost or recomputed local pose visible
        // after a change of group.
        model->transform()->SetLocalPosition({0.01f, 0.02f, 0.03f});
        model->transform()->SetLocalEulerAngles({0, 30, 0});
      }
      button = fixture.MakeButton("ModeButton");
      depthSlider = fixture.Ui("DepthSlider");
      Ref<SceneObject> controls = fixture.Plain("Controls");
      mode = controls->AddComponent<SwitchTargetMode>();
      mode->button = button;
      mode->depthSlider = depthSlider;
    });
  }
  [[nodiscard]] std::string Label() const { return button->gameObject()->GetComponentInChildren<Text>()->text; }
  [[nodiscard]] std::vector<bool> Active() const {
    std::vector<bool> active;
    for (const auto& t : trackers) active.push_back(t->activeSelf());
    return active;
  }
  // The frame after the press lets everything it set off settle before a test looks at the result.
  void Press() {
    button->Press();
    fixture.runner.Step();
  }

  // Declared first so that it outlives the references below it.
  ViewerFixture fixture;
  std::vector<Ref<SceneObject>> trackers;
  std::vector<Ref<SceneObject>> groups;
  Ref<SceneObject> model;
  Ref<Button> button;
  Ref<SceneObject> depthSlider;
  Ref<SwitchTargetMode> mode;
};

// The label shows "Modelo" for ModelTarget, "Imagem" for MultiTarget and the object's own name for
// others. With MultiTarget, ModelTarget, Extra the start is index 1, and the presses lead to 2, 0
// and 1 again, so the wrap is covered. The slider is shown after a press only when MultiTarget is
// current.
TEST(SwitchTargetMode, PressesCycleThroughTheTrackersAndWrap) {
  const struct {
    const char* label;
    std::vector<std::string> names;
    std::vector<std::string> labels;  // at start, then after each press
    // Runs parallel to labels. Entry 0 is true although the start is in model mode, because only a
    // press changes the slider.
    std::vector<bool> sliderShown;
  } kCases[] = {
      {"two trackers",
       {"ModelTarget", "MultiTarget"},
       {"Rastreamento: Modelo", "Rastreamento: Imagem", "Rastreamento: Modelo"},
       {true, true, false}},
      {"three trackers, the last one unnamed in the table",
       {"MultiTarget", "ModelTarget", "Extra"},
       {"Rastreamento: Modelo", "Rastreamento: Extra", "Rastreamento: Imagem", "Rastreamento: Modelo"},
       {true, false, true, false}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    ModeScene scene(c.names);
    // Fatal, because the loops below index trackers and groups by position.
    ASSERT_EQ(scene.trackers.size(), c.names.size());
    EXPECT_EQ(scene.Label(), c.labels[0]);
    EXPECT_TRUE(scene.depthSlider->activeSelf());  // the start leaves the authored state
    for (std::size_t press = 1; press < c.labels.size(); ++press) {
      scene.Press();
      EXPECT_EQ(scene.Label(), c.labels[press]);
      EXPECT_EQ(scene.depthSlider->activeSelf(), c.sliderShown[press]);
      // Only the current tracker is active, and the model hangs in its group.
      const int current = scene.mode->activeTracker;
      for (std::size_t i = 0; i < scene.trackers.size(); ++i) {
        EXPECT_EQ(scene.trackers[i]->activeSelf(), static_cast<int>(i) == current);
      }
      EXPECT_EQ(scene.model->transform()->parent().Get(),
                scene.groups[static_cast<std::size_t>(current)]->transform().Get());
    }
  }
}

TEST(SwitchTargetMode, ModelsKeepTheirLocalPoseInTheNewGroup) {
  ModeScene scene({"ModelTarget", "MultiTarget"});
  // With the new tracker at x = 5, the two ways of changing the parent differ: keeping the local
  // pose puts the model at world x 5.01, while keeping the world pose would leave it at 0.01 and
  // turn the local x into -4.99.
  scene.trackers[1]->transform()->SetPosition({5, 0, 0});
  scene.Press();
  EXPECT_EQ(scene.model->transform()->localPosition(), Vector3(0.01f, 0.02f, 0.03f));
  // The angle passes through the stored rotation and back, so it is compared with a tolerance.
  EXPECT_NEAR(scene.model->transform()->localEulerAngles().y, 30.0f, 1e-3f);
  EXPECT_NEAR(scene.model->transform()->position().x, 5.01f, 1e-5f);
}

// The start only switches trackers on or off by name and picks the current index. Without a
// ModelTarget this leaves index 0 current but inactive until a press, and with no trackers the
// label is just its prefix.
TEST(SwitchTargetMode, StartsOnTheModelTargetWhateverTheScene) {
  const struct {
    const char* label;
    std::vector<std::string> names;
    std::vector<bool> active;
    int current;
    std::string text;
  } kCases[] = {
      {"duplicate ModelTarget: both stay active, the last is current",
       {"ModelTarget", "MultiTarget", "ModelTarget"},
       {true, false, true},
       2,
       "Rastreamento: Modelo"},
      {"no ModelTarget: all off, the first is current",
       {"MultiTarget", "Other"},
       {false, false},
       0,
       "Rastreamento: Imagem"},
      {"no tracker at all", {}, {}, 0, "Rastreamento: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    ModeScene scene(c.names);
    EXPECT_EQ(scene.Active(), c.active);
    EXPECT_EQ(scene.mode->activeTracker, c.current);
    EXPECT_EQ(scene.Label(), c.text);
  }
}

TEST(SwitchTargetMode, WithoutTwoTrackersOrGroupsThePressChangesWhatItCan) {
  ModeScene single({"ModelTarget"});
  single.Press();
  EXPECT_EQ(single.Label(), "Rastreamento: Modelo");
  // A press that really landed on ModelTarget would have hidden the slider, as in the case of two
  // trackers, so a visible slider proves that the press was ignored.
  EXPECT_TRUE(single.depthSlider->activeSelf());  // nothing happened

  // Without groups there is nowhere to move models, but the label and the active tracker must
  // still change.
  ModeScene noGroups({"ModelTarget", "MultiTarget"}, false);
  noGroups.Press();
  EXPECT_EQ(noGroups.Label(), "Rastreamento: Imagem");
  EXPECT_EQ(noGroups.Active(), (std::vector<bool>{false, true}));
}

TEST(ChangeImageTarget, MovesTheActiveModelsUnderTheTarget) {
  ViewerFixture fixture;
  Ref<SceneObject> shown, hidden, target;
  Ref<ChangeImageTarget> change;
  fixture.Load([&] {
    shown = fixture.Plain("Shown", nullptr, "3dObject");
    shown->transform()->SetLocalPosition({1, 2, 3});
    hidden = fixture.Plain("Hidden", nullptr, "3dObject");
    hidden->SetActive(false);
    target = fixture.Plain("FrontTarget");
    // The target sits away from the origin, so keeping the local position moves the model in the
    // world, from x = 1 to x = 11.
    target->transform()->SetPosition({10, 0, 0});
    change = fixture.Plain("ImageTargets")->AddComponent<ChangeImageTarget>();
  });
  change->Show3dObjects(target);
  EXPECT_EQ(shown->transform()->parent().Get(), target->transform().Get());
  EXPECT_EQ(shown->transform()->localPosition(), Vector3(1, 2, 3));
  // Inactive objects are passed over, so the hidden model stays at the root despite its tag.
  EXPECT_FALSE(hidden->transform()->parent());
  change->Show3dObjects(nullptr);  // nothing to move to
  EXPECT_EQ(shown->transform()->parent().Get(), target->transform().Get());
}

// The replay only reports the target as lost, so no found event comes from the tracker and the
// tests choose the moment by calling TargetFound themselves.
struct DepthScene {
  DepthScene() : fixture("0 Multi lost\n") {
    fixture.Load([&] {
      target = fixture.Plain("MultiTarget");
      target->AddComponent<MultiTargetBehaviour>()->targetName = "Multi";
      handler = target->AddComponent<TargetEventHandler>();
      model = fixture.Plain("Model", target);
      // Nonzero x and z show whether a change of depth leaves the other two axes alone.
      model->transform()->SetLocalPosition({0.1f, 0.0f, 0.2f});  // at local height 0
      // The slider counts in centimetres and the model's position in metres, so a value of 10
      // means 0.1.
      slider = fixture.MakeSlider("DepthSlider", -10, 10, 0);
      label = fixture.Ui("DepthValue")->AddComponent<Text>();
      depth = fixture.Plain("Depth")->AddComponent<ChangeModelDepth>();
      depth->depthSlider = slider;
      depth->imageTarget = target;
      depth->model = model;
      // This field takes the object that carries the text, not the Text component itself.
      depth->textSliderValue = label->gameObject();
    });
  }
  ViewerFixture fixture;
  Ref<SceneObject> target;
  Ref<TargetEventHandler> handler;
  Ref<SceneObject> model;
  Ref<Slider> slider;
  Ref<Text> label;
  Ref<ChangeModelDepth> depth;
};

TEST(ChangeModelDepth, BeforeTheFirstFoundEventOnlyTheTextChanges) {
  DepthScene scene;
  EXPECT_EQ(scene.label->text, "0.00 cm");
  scene.slider->SetValue(3.0f);
  EXPECT_EQ(scene.label->text, "3.00 cm");
  // No base height has been recorded yet, so the slider must not move the model, though its text
  // already follows.
  EXPECT_EQ(scene.model->transform()->localPosition(), Vector3(0.1f, 0.0f, 0.2f));
}

TEST(ChangeModelDepth, RecordsTheHeightOnceAndMovesFromIt) {
  DepthScene scene;
  scene.slider->SetValue(3.0f);
  scene.model->transform()->SetLocalPosition({0.1f, 0.0f, 0.2f});
  scene.handler->TargetFound();  // recorded at local height 0
  scene.slider->SetValue(10.0f);
  // The height is the recorded base plus the whole slider value: 0 + 10 / 100 = 0.1. Counting from
  // the 3 at which the slider stood when the target was found would give 0.07.
  EXPECT_NEAR(scene.model->transform()->localPosition().y, 0.1f, 1e-6f);
  EXPECT_EQ(scene.model->transform()->localPosition().x, 0.1f);
  EXPECT_EQ(scene.model->transform()->localPosition().z, 0.2f);
  // Found again (and again) with the model moved: the base stays, the listener is not added twice.
  scene.handler->TargetFound();
  scene.handler->TargetFound();
  scene.slider->SetValue(5.0f);
  // The model stood at 0.1 when the target was found again. Recording that as a new base would
  // give 0.1 + 0.05 = 0.15 here instead of 0.05.
  EXPECT_NEAR(scene.model->transform()->localPosition().y, 0.05f, 1e-6f);
  scene.slider->SetValue(0.0f);
  EXPECT_NEAR(scene.model->transform()->localPosition().y, 0.0f, 1e-6f);
  EXPECT_EQ(scene.label->text, "0.00 cm");
}

TEST(ChangeModelDepth, TheGuiPassStretchesTheSliderToTheTopAndLogsItsRectangle) {
  DepthScene scene;
  // Lines logged while the scene started are dropped, so those found below come from this one
  // frame.
  scene.fixture.log.Clear();
  scene.fixture.runner.Step();
  auto rect = scene.slider->transform().As<RectTransform>();
  // The slider's width is the screen height less its own y position and a margin of 50, so it
  // depends on where the slider sits and not on the screen's width.
  EXPECT_FLOAT_EQ(rect->sizeDelta.x, static_cast<float>(Screen::height()) - rect->position().y - 50.0f);
  for (const char* line : {"Rect: ", "localPosition: ", "position: ", "Screen: 1080, 1920"}) {
    EXPECT_TRUE(scene.fixture.log.Contains(LogLevel::Info, line)) << line;
  }
}

// Halves go away from zero: 0.125 is exact in binary and gives 0.13, where printf's usual rounding
// to even would give 0.12. 0.005f is stored slightly below 0.005 and still gives 0.01. Small
// negative values that round to zero lose their minus sign.
TEST(ViewerText, CentimetresHaveTwoDecimalsInAnyLocale) {
  const struct {
    float value;
    const char* text;
  } kCases[] = {
      {2.5f, "2.50 cm"},    {0.0f, "0.00 cm"},     {3.0f, "3.00 cm"},       {-7.25f, "-7.25 cm"},
      {0.125f, "0.13 cm"},  {-0.125f, "-0.13 cm"}, {-0.001f, "0.00 cm"},    {-0.004f, "0.00 cm"},
      {9.999f, "10.00 cm"}, {0.005f, "0.01 cm"},   {1234.5f, "1234.50 cm"}, {1e-8f, "0.00 cm"},
  };
  // Copied into a string because later setlocale calls may overwrite the buffer behind the
  // returned pointer.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "pt_BR.UTF-8"}) {
    // A locale that is not installed makes setlocale return null and change nothing, so it is
    // skipped. The Brazilian one writes a decimal comma, which must not reach the text.
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    for (const auto& c : kCases) EXPECT_EQ(FormatCentimetres(c.value), c.text) << c.value << " in " << locale;
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow. The
  // checks above are not fatal, so a failure among them still gets here.
  std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
}  // namespace quarvel::testing
