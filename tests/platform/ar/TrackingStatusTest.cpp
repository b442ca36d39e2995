// The "auto" target source and what an AR screen says about its tracking: the camera while it
// runs, the replay with the fallback message and the "Simulado" mark while there is none, and a
// hint while the camera sees no target.
#include <gtest/gtest.h>

#include "platform/ar/ARTrackingStatus.h"
#include "platform/ar/AutoTargetSource.h"
#include "platform/ar/CameraFrames.h"
#include "platform/ar/ModelTargetBehaviour.h"
#include "platform/ar/TargetPictures.h"
#include "platform/ar/TargetReplaySource.h"
#include "platform/core/Log.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/ui/RectTransform.h"

namespace quarvel {
namespace {

// A camera whose state and picture the test sets.
class TestCamera final : public CameraFrameSource {
 public:
  // Each picture gets a new, higher sequence number, so showing the same picture twice still
  // counts as two camera frames. The frame goes into a new const object, and a reader still
  // holding the previous one sees no change.
  void Show(CameraFrame frame) {
    frame.sequence = ++sequence_;
    latest_ = std::make_shared<const CameraFrame>(std::move(frame));
  }
  void SetState(CameraSourceState state) { state_ = state; }
  [[nodiscard]] std::shared_ptr<const CameraFrame> Latest() const override { return latest_; }
  [[nodiscard]] CameraSourceState state() const override { return state_; }
  [[nodiscard]] std::string description() const override { return "test camera"; }

 private:
  std::shared_ptr<const CameraFrame> latest_;
  // Running from the start but with no picture: Latest() is null until the first Show.
  CameraSourceState state_ = CameraSourceState::Running;
  std::uint64_t sequence_ = 0;
};

// None means that no frame is shown at all; Blank is a real frame without the board in it.
enum class Picture { None = 0, Blank = 1, Board = 2 };

// Any value but Board gives a picture without the board; Load keeps None from getting here. The
// board's distance of 0.45 m is what later checks expect when the camera places the target.
CameraFrame Frame(Picture picture) {
  const Settings::TargetTracking settings;
  // Far behind the camera when blank: the board is out of the picture.
  const Vector3 position = picture == Picture::Board ? Vector3(0.0f, 0.0f, 0.45f) : Vector3(0.0f, 0.0f, -5.0f);
  return RenderBoardFrame(settings, TargetKind::Model, position, {-70.0f, 0.0f, 0.0f}, 600.0, 640, 480);
}

struct StatusScene {
  // Sets the opener and the target source but loads nothing, so a test can still replace the
  // opener before the first look at the camera.
  explicit StatusScene(std::shared_ptr<TargetSource> source) {
    camera = std::make_shared<TestCamera>();
    CameraFrames::SetOpener([this] { return camera; });
    TargetTracker::Install(std::move(source));
    runner.AddScene("Viewer", [this](Scene&) {
      Ref<SceneObject> canvas = SceneObject::CreateWith<RectTransform>("Canvas");
      status = canvas->AddComponent<ARTrackingStatus>();
      message = SceneObject::CreateWith<RectTransform>("TrackingMessage")->AddComponent<Text>();
      mark = SceneObject::CreateWith<RectTransform>("SimulatedMark");
      status->messageText = message;
      status->simulatedMark = mark;
      target = SceneObject::Create("ModelTarget")->AddComponent<ModelTargetBehaviour>();
      target->targetName = "ModelTarget";
    });
  }
  // State and picture are set before the scene loads, so the screen's first frame already finds
  // the camera as the case describes it.
  void Load(CameraSourceState state, Picture picture) {
    camera->SetState(state);
    if (picture != Picture::None) camera->Show(Frame(picture));
    runner.LoadScene("Viewer");
    runner.Step(2);
  }

  HeadlessRunner runner;
  // Built before the constructor body runs, so it also catches what is logged during the set-up.
  LogCapture log;
  std::shared_ptr<TestCamera> camera;
  Ref<ARTrackingStatus> status;
  Ref<Text> message;
  Ref<SceneObject> mark;
  Ref<ModelTargetBehaviour> target;
};

// A single pose at time 0, 0.4 m away. The camera's board is at 0.45 m, so the target's z tells
// which of the two placed it.
std::shared_ptr<TargetReplaySource> Replay() {
  return std::make_shared<TargetReplaySource>(ParseTargetReplay("0 ModelTarget found 0 0 0.4 -90 0 0\n").Value());
}

std::shared_ptr<TargetSource> Auto() {
  return std::make_shared<AutoTargetSource>(Settings::TargetTracking{}, Replay());
}

TEST(AutoTargetTracking, TheCameraWhenItRunsElseTheReplayAndTheScreenSaysWhich) {
  // The mark goes with the replay, whether it was asked for or fell back on; the no-camera message
  // appears only for the fallback. That is why the first and last cases both find the target and
  // show the mark but differ in their message.
  const struct {
    const char* name;
    bool autoSource;  // false: the replay, as asked for
    CameraSourceState state;
    Picture picture;
    const char* message;
    bool simulated;
    bool found;
  } kCases[] = {
      {"no camera at that index", true, CameraSourceState::Failed, Picture::None, ARTrackingStatus::kNoCameraMessage,
       true, true},
      {"a camera that sees no target", true, CameraSourceState::Running, Picture::Blank,
       ARTrackingStatus::kPointTheCameraMessage, false, false},
      {"a camera that sees the board", true, CameraSourceState::Running, Picture::Board, "", false, true},
      {"the replay asked for", false, CameraSourceState::Failed, Picture::None, "", true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    StatusScene s(c.autoSource ? Auto() : std::shared_ptr<TargetSource>(Replay()));
    s.Load(c.state, c.picture);
    EXPECT_EQ(s.message->text, c.message);
    EXPECT_EQ(s.mark->activeSelf(), c.simulated);
    EXPECT_EQ(s.target->isFound(), c.found);
  }
}

TEST(AutoTargetTracking, ACameraUnpluggedMidSessionHandsOverToTheReplayWithTheMessage) {
  StatusScene s(Auto());
  s.Load(CameraSourceState::Running, Picture::Board);
  ASSERT_TRUE(s.target->isFound());
  const Vector3 seen = s.target->transform()->position();
  // The camera's pose is measured from a rendered picture, hence a tolerance of 1 cm; the replay's
  // pose below is given outright and is checked to 0.1 mm.
  EXPECT_NEAR(seen.z, 0.45f, 0.01f);
  s.camera->SetState(CameraSourceState::Failed);
  s.runner.Step(2);
  EXPECT_EQ(s.message->text, ARTrackingStatus::kNoCameraMessage);
  EXPECT_TRUE(s.mark->activeSelf());
  // The target stays found through the change of source; only its pose moves, from 0.45 m to 0.4
  // m.
  EXPECT_TRUE(s.target->isFound());
  EXPECT_NEAR(s.target->transform()->position().z, 0.4f, 1e-4f) << "the replay's pose";
  // "test camera" is the text of TestCamera::description(), so the warning names the camera that
  // failed.
  EXPECT_TRUE(s.log.Contains(LogLevel::Warning, "test camera; using the replay"));
  s.camera->SetState(CameraSourceState::Running);
  // A picture without the board tells the two sources apart: the replay would still find the
  // target, so the hint shows that the camera is in charge again.
  s.camera->Show(Frame(Picture::Blank));
  s.runner.Step(2);
  EXPECT_EQ(s.message->text, ARTrackingStatus::kPointTheCameraMessage) << "the camera is back";
  EXPECT_FALSE(s.mark->activeSelf());
}

TEST(AutoTargetTracking, ACameraPluggedInIsPickedUpWithinAFewSeconds) {
  StatusScene s(Auto());
  // The device is missing at the first two looks and there at the third.
  std::vector<std::shared_ptr<TestCamera>> devices;
  // Takes the place of the opener StatusScene set, before any scene has loaded. Each call adds one
  // device, so the size of devices counts the looks: calls one and two find 0 and 1 earlier
  // devices and fail, call three finds 2 and gets a running camera with the board in view.
  CameraFrames::SetOpener([&devices] {
    auto camera = std::make_shared<TestCamera>();
    camera->SetState(devices.size() < 2 ? CameraSourceState::Failed : CameraSourceState::Running);
    if (devices.size() >= 2) camera->Show(Frame(Picture::Board));
    devices.push_back(camera);
    return camera;
  });
  s.runner.LoadScene("Viewer");
  s.runner.Step();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(s.message->text, ARTrackingStatus::kNoCameraMessage);
  // The first look was at the start and the second comes one interval later; this stops 0.1 s
  // short of the third.
  s.runner.Advance(static_cast<float>(CameraFrames::kRetrySeconds) * 2.0f - 0.1f);
  EXPECT_EQ(devices.size(), 2u) << "one look every few seconds";
  EXPECT_EQ(s.message->text, ARTrackingStatus::kNoCameraMessage);
  // Carries the time past three intervals in all. Still only three looks are expected: once a
  // device runs, no more are opened.
  s.runner.Advance(static_cast<float>(CameraFrames::kRetrySeconds) + 0.2f);
  ASSERT_EQ(devices.size(), 3u);
  // Compares addresses, so it must be the very device from the third look that is in use.
  EXPECT_EQ(CameraFrames::source(), devices.back().get());
  EXPECT_EQ(s.message->text, "");
  EXPECT_FALSE(s.mark->activeSelf());
  EXPECT_TRUE(s.target->isFound());
  EXPECT_NEAR(s.target->transform()->position().z, 0.45f, 0.01f) << "where the camera sees it";
}

TEST(ARTrackingStatus, AScreenThatOnlyShowsTheCameraImageSaysWhenThereIsNone) {
  // Only the camera's state differs between the rounds. Neither camera is given a picture, and
  // there is no target in the scene.
  for (const CameraSourceState state : {CameraSourceState::Failed, CameraSourceState::Running}) {
    SCOPED_TRACE(static_cast<int>(state));
    HeadlessRunner runner;
    auto camera = std::make_shared<TestCamera>();
    camera->SetState(state);
    CameraFrames::SetOpener([camera] { return camera; });
    Ref<Text> message;
    CameraHold inset;  // as the spine module's inset claims the camera
    runner.AddScene("Inset", [&](Scene&) {
      // The hold is stored outside the builder, so the claim on the camera lasts beyond the
      // scene's construction and through the step.
      inset = CameraFrames::Hold();
      Ref<ARTrackingStatus> status = SceneObject::CreateWith<RectTransform>("Canvas")->AddComponent<ARTrackingStatus>();
      message = SceneObject::CreateWith<RectTransform>("TrackingMessage")->AddComponent<Text>();
      status->messageText = message;
    });
    runner.LoadScene("Inset");
    runner.Step();
    // A running camera gives an empty message and not the hint to point it, since this screen has
    // no target to look for.
    EXPECT_EQ(message->text, state == CameraSourceState::Failed ? ARTrackingStatus::kNoCameraMessage : "");
  }
}

}  // namespace
}  // namespace quarvel
