// The calibration flow opened from an AR screen's tool row: views taken from a camera showing the
// sheet held still at one place after another, the calibration stored for that camera, the
// refusals and the screen without a camera.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ar/ARToolRow.h"
#include "platform/ar/CalibrationPanel.h"
#include "platform/ar/CameraCalibration.h"
#include "platform/ar/CharucoCalibration.h"
#include "platform/core/Log.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Gui.h"
#include "platform/ui/RectTransform.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The centre lies 12.3 px right of and 4.2 px above the middle of the picture, and the focal
// lengths are far from the 800 px guess each frame carries, so a flow that only stored the guess
// would fail the checks below.
const CameraIntrinsics kCamera{1046.0, 1052.0, 652.3, 355.8, {}};

// A camera whose picture and state the test sets.
class SheetCamera final : public CameraFrameSource {
 public:
  void Show(const cv::Mat& image) {
    auto frame = std::make_shared<CameraFrame>();
    frame->width = image.cols;
    frame->height = image.rows;
    // Copies everything from datastart to dataend, which is the pixels alone only when the image
    // is continuous, with no padding between its rows.
    frame->bgr.assign(image.datastart, image.dataend);
    // A new number for each call, starting at 1, so that showing the same picture twice still
    // gives two different frames.
    frame->sequence = ++sequence_;
    frame->focalX = frame->focalY = 800.0;  // the uncalibrated guess
    frame->centreX = kWidth / 2.0;
    frame->centreY = kHeight / 2.0;
    // The calibration is looked up by this name, so it must stay equal to the one the test passes
    // to ForCamera.
    frame->camera = "test camera";
    latest_ = std::move(frame);
  }
  void SetState(CameraSourceState state) { state_ = state; }
  [[nodiscard]] std::shared_ptr<const CameraFrame> Latest() const override { return latest_; }
  [[nodiscard]] CameraSourceState state() const override { return state_; }
  [[nodiscard]] std::string description() const override { return "test camera"; }

 private:
  std::shared_ptr<const CameraFrame> latest_;
  CameraSourceState state_ = CameraSourceState::Running;
  std::uint64_t sequence_ = 0;
};

struct Pose {
  cv::Vec3d centre;
  cv::Vec3d tilt;
};
// Twelve places that differ in position, distance and tilt, so that each counts as a new view. The
// order matters: the first three are used alone, as a set below the minimum of 10.
const Pose kPoses[] = {
    {{0.0, 0.0, 0.50}, {0, 0, 0}},         {{-0.14, -0.05, 0.55}, {20, -25, 5}},   {{0.14, -0.05, 0.55}, {-20, 25, -5}},
    {{-0.14, 0.06, 0.55}, {-25, -20, 85}}, {{0.14, 0.06, 0.55}, {25, 20, 90}},     {{0.0, -0.07, 0.60}, {30, 0, 0}},
    {{0.0, 0.07, 0.60}, {-30, 0, 0}},      {{-0.12, 0.0, 0.50}, {0, -35, 90}},     {{0.12, 0.0, 0.50}, {0, 35, 90}},
    {{-0.05, 0.02, 0.42}, {15, 15, 10}},   {{0.06, -0.02, 0.45}, {-15, -15, -10}}, {{0.0, 0.0, 0.65}, {10, -30, 45}},
};

struct FlowScene {
  // The members are initialised before this body runs, so the camera already exists when the
  // opener is set. The data path and the opener come before the scene is loaded, so nothing in it
  // can start with another folder or camera.
  FlowScene() {
    Application::SetPersistentDataPath(data.string());
    CameraFrames::SetOpener([this] { return camera; });
    runner.AddScene("AR", [this](Scene&) {
      Ref<SceneObject> canvas = SceneObject::CreateWith<RectTransform>("Canvas");
      Ref<Canvas> scaler = canvas->AddComponent<Canvas>();
      scaler->scaleMode = CanvasScaleMode::ScaleWithScreenSize;
      row = canvas->AddComponent<ARToolRow>();
    });
    runner.LoadScene("AR");
    runner.Step(2);
  }
  // The calibration folder is static state that outlives the scene, so it is reset here for the
  // tests that follow.
  ~FlowScene() { CameraCalibration::UseFolder({}); }
  // The opener and the scene builder capture `this`, so a copy would leave them pointing at the
  // first object.
  FlowScene(const FlowScene&) = delete;
  FlowScene& operator=(const FlowScene&) = delete;

  Ref<CalibrationPanel> OpenFlow() {
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value. The callers check the returned panel themselves.
    EXPECT_TRUE(EventSystem::Click(row->ButtonFor("calibration")->gameObject()));
    runner.Step(2);
    return Engine::FindObjectOfType<CalibrationPanel>();
  }
  // The sheet held still at `pose` long enough to be looked at twice, then the accepted view shown.
  void HoldSheet(const Pose& pose) {
    camera->Show(
        RenderSheetView(sheet, print, SheetPoseFacingCamera(sheet, pose.centre, pose.tilt), kCamera, kWidth, kHeight));
    runner.Advance(1.6f);
  }
  // False when the button is not there or does not take the click.
  bool Press(const Ref<CalibrationPanel>& panel, const std::string& label) {
    for (const Ref<Button>& button : panel->owner()->GetComponentsInChildren<Button>()) {
      if (button->owner()->name != label) continue;
      // The answer is kept before stepping, because the steps after "Fechar" take the panel away
      // with its buttons.
      const bool clicked = EventSystem::Click(button->gameObject());
      runner.Step(2);
      return clicked;
    }
    return false;
  }

  std::filesystem::path data = testing::NewTempFolder("calibration-flow");
  HeadlessRunner runner;
  std::shared_ptr<SheetCamera> camera = std::make_shared<SheetCamera>();
  Ref<ARToolRow> row;
  CalibrationSheet sheet;
  // Built from `sheet`, so it must stay declared after it.
  SheetPrint print = PrintSheet(sheet, 0.000125, 0.01);
};

TEST(CalibrationFlow, TakesTheViewsHeldStillAndStoresTheCalibrationForThatCamera) {
  FlowScene scene;
  Ref<CalibrationPanel> panel = scene.OpenFlow();
  ASSERT_TRUE(panel);
  // The open panel suspends the GUI and holds the camera once; both must be undone when it closes,
  // as the end of the test checks.
  EXPECT_TRUE(GUI::suspended());
  EXPECT_EQ(CameraFrames::holders(), 1);

  // Too few first: the flow says why and stores nothing.
  for (int i = 0; i < 3; ++i) scene.HoldSheet(kPoses[i]);
  EXPECT_EQ(panel->acceptedViews(), 3);
  ASSERT_TRUE(scene.Press(panel, "Calibrar"));
  EXPECT_EQ(panel->resultText(), "Poucas vistas para calibrar: são precisas pelo menos 10 e há 3.");
  EXPECT_FALSE(CameraCalibration::ForCamera("test camera", kWidth, kHeight));

  // The same place again adds nothing, and asking says so.
  scene.HoldSheet(kPoses[2]);
  EXPECT_EQ(panel->acceptedViews(), 3);
  ASSERT_TRUE(scene.Press(panel, "Capturar"));
  // rfind with position 0 matches only at the start, so this checks the opening words and leaves
  // the rest of the text free.
  EXPECT_EQ(panel->statusText().rfind("Vista parecida com uma já aceita", 0), 0u) << panel->statusText();

  // Goes on from index 3, since the first three are already accepted: 3 + 9 = 12 views, above the
  // minimum of 10.
  for (std::size_t i = 3; i < std::size(kPoses); ++i) scene.HoldSheet(kPoses[i]);
  EXPECT_EQ(panel->acceptedViews(), static_cast<int>(std::size(kPoses)));
  ASSERT_TRUE(scene.Press(panel, "Calibrar"));
  // With the decimal comma, "0," at this place means an error below one pixel.
  EXPECT_EQ(panel->resultText().rfind("Erro de reprojeção (RMS): 0,", 0), 0u) << panel->resultText();
  const auto stored = CameraCalibration::ForCamera("test camera", kWidth, kHeight);
  ASSERT_TRUE(stored);
  // One percent is about 10.5 px, while the 800 px guess would be 246 px off.
  EXPECT_NEAR(stored->focalX, kCamera.focalX, 0.01 * kCamera.focalX);
  EXPECT_NEAR(stored->centreY, kCamera.centreY, 2.0);
  EXPECT_TRUE(std::filesystem::exists(scene.data / CameraCalibration::kFileName));

  ASSERT_TRUE(scene.Press(panel, "Fechar"));
  EXPECT_FALSE(Engine::FindObjectOfType<CalibrationPanel>());
  EXPECT_FALSE(GUI::suspended());
  EXPECT_EQ(CameraFrames::holders(), 0);
}

TEST(CalibrationFlow, WithoutACameraSaysCalibrationNeedsOne) {
  FlowScene scene;
  // Set before the flow opens, so the panel never sees a running camera. No picture has been shown
  // either, so Latest() gives null.
  scene.camera->SetState(CameraSourceState::Failed);
  Ref<CalibrationPanel> panel = scene.OpenFlow();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->statusText(), CalibrationPanel::kNeedsCameraMessage);
  // Press gives false both for a missing button and for one that refuses the click, so either way
  // of disabling these two passes. Only "Fechar" has to work.
  EXPECT_FALSE(scene.Press(panel, "Capturar"));
  EXPECT_FALSE(scene.Press(panel, "Calibrar"));
  EXPECT_TRUE(scene.Press(panel, "Fechar"));
  EXPECT_FALSE(Engine::FindObjectOfType<CalibrationPanel>());
}

}  // namespace
}  // namespace quarvel
