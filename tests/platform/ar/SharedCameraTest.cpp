// The shared camera held by count, on generated camera frames of the model board: a viewer screen
// (camera image, model target), the coil screen (face manager) and the menu (nothing AR), loaded
// one after the other as the app does, with the camera opened through a counting opener.
#include <gtest/gtest.h>

#include <chrono>
#include <opencv2/imgcodecs.hpp>
#include <thread>

#include "platform/ar/ARCameraBackground.h"
#include "platform/ar/ARFaceManager.h"
#include "platform/ar/CameraFrames.h"
#include "platform/ar/FaceFixtures.h"
#include "platform/ar/FaceTracking.h"
#include "platform/ar/ModelTargetBehaviour.h"
#include "platform/ar/OpenCvCameraSource.h"
#include "platform/ar/TargetPictures.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/reflect/SceneLoader.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

// Loads small scenes one after another in a headless runner and checks how often the camera device
// is opened and when it is let go. SetUp writes one rendered board picture to a temporary folder,
// points the settings at it and installs an opener that counts each call and remembers the device
// weakly. The tests then load scenes by name, step until the newest camera shows an image, and
// read the count, the device's lifetime and the holders of CameraFrames. The opener reads the
// current settings when it is called, so they are installed before a scene is loaded.
class SharedCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::FixturesPresent()) GTEST_SKIP() << "the landmark model is not installed";
    reflect::RegisterBuiltinTypes();
    Settings settings = previous_;
    settings.ar.source = "generated";
    settings.targets.source = "opencv";
    const std::filesystem::path folder = testing::NewTempFolder("quarvel-shared-camera");
    const double focal = FocalLengthForFieldOfView(480, settings.ar.fieldOfView);
    // The focal length is worked out for the same 480 pixels passed as the picture's size, so the
    // board is drawn as a camera with the configured field of view would see it.
    const CameraFrame board = RenderBoardFrame(settings.targets, TargetKind::Model, {0.0f, 0.0f, 0.45f},
                                               {-70.0f, 0.0f, 0.0f}, focal, 640, 480);
    // The Mat only wraps the board's pixels, so board has to outlive the write. The const_cast is
    // there because the Mat constructor takes a non-const pointer; imwrite only reads.
    const cv::Mat image(board.height, board.width, CV_8UC3, const_cast<std::uint8_t*>(board.bgr.data()));
    settings.ar.path = (folder / "board.png").string();
    ASSERT_TRUE(cv::imwrite(settings.ar.path, image));
    CurrentSettings::Install(settings);

    CameraFrames::SetOpener([this] {
      ++opened_;
      auto camera = std::make_shared<OpenCvCameraSource>(OpenCvCameraSource::FromSettings(CurrentSettings::Get().ar));
      // Only a weak pointer is kept, because a shared one here would hold the device open and hide
      // its release from DeviceOpen.
      devices_.push_back(camera);
      return camera;
    });
    runner_.AddScene("Viewer", [this](Scene&) {
      AddArCamera();
      Ref<SceneObject> target = SceneObject::Create("ModelTarget");
      target->AddComponent<ModelTargetBehaviour>()->targetName = "ModelTarget";
    });
    runner_.AddScene("Coil", [this](Scene&) {
      SceneObject::Create("AROrigin")->AddComponent<ARFaceManager>();
      AddArCamera();
    });
    runner_.AddScene("Both", [](Scene&) {
      SceneObject::Create("AROrigin")->AddComponent<ARFaceManager>();
      SceneObject::Create("ModelTarget")->AddComponent<ModelTargetBehaviour>()->targetName = "ModelTarget";
    });
    runner_.AddScene("Menu", [](Scene&) { SceneObject::Create("Menu"); });
  }
  // previous_ is read when the fixture is constructed, so restoring it is right even when SetUp
  // skipped before installing anything.
  void TearDown() override { CurrentSettings::Install(previous_); }

  void AddArCamera() {
    Ref<SceneObject> object = SceneObject::Create("MainCamera");
    object->tag = "MainCamera";
    camera_ = object->AddComponent<Camera>();
    object->AddComponent<ARCameraBackground>();
  }
  // The capture thread's first frame arrives in real time; frames are stepped until it shows.
  bool StepUntilTheCameraImageShows() {
    // The limit is on the wall clock, not on scene time, because the capture thread doesn't follow
    // the runner. With a 5 ms sleep per pass there are at most about 2000 steps, so scene time can
    // move on by an amount that varies from run to run.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      runner_.Step();
      if (camera_ && camera_->backgroundTexture) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool TargetFound() {
    Ref<ModelTargetBehaviour> target = FindObjectOfType<ModelTargetBehaviour>();
    return target && target->isFound();
  }
  // An index past the end gives false, so a device that was not opened reads the same as one
  // already released.
  bool DeviceOpen(std::size_t index) { return index < devices_.size() && !devices_[index].expired(); }

  Settings previous_ = CurrentSettings::Get();
  HeadlessRunner runner_;
  LogCapture log_;
  // Replaced by each AddArCamera call, so after a load it refers to the new scene's camera and an
  // image left on the old one can't satisfy the wait.
  Ref<Camera> camera_;
  int opened_ = 0;
  std::vector<std::weak_ptr<CameraFrameSource>> devices_;
};

TEST_F(SharedCamera, OralViewerThenCoilThenViewerKeepsOneCameraAndFindsTheTargetAgain) {
  runner_.LoadScene("Viewer");
  ASSERT_TRUE(StepUntilTheCameraImageShows());
  ASSERT_TRUE(runner_.RunUntil([&] { return TargetFound(); }, 1.0f)) << log_.Text();
  runner_.LoadScene("Coil");
  ASSERT_TRUE(StepUntilTheCameraImageShows());
  runner_.Advance(1.0f);
  runner_.LoadScene("Viewer");
  ASSERT_TRUE(StepUntilTheCameraImageShows()) << "the coil screen left the camera to the viewer";
  EXPECT_TRUE(runner_.RunUntil([&] { return TargetFound(); }, 1.0f)) << log_.Text();
  EXPECT_EQ(opened_, 1) << "one device for all three screens";
  EXPECT_FALSE(log_.Contains("no camera source"));
}

TEST_F(SharedCamera, TheDeviceIsReleasedWithinTheGraceTimeAfterTheLastScreen) {
  runner_.LoadScene("Viewer");
  ASSERT_TRUE(StepUntilTheCameraImageShows());
  runner_.LoadScene("Menu");
  // The two advances bracket the limit: first 0.1 s short of the grace time, then 0.2 s more,
  // which ends 0.1 s past it. Neither check depends on how the exact boundary rounds.
  runner_.Advance(static_cast<float>(CameraFrames::kGraceSeconds) - 0.1f);
  EXPECT_TRUE(DeviceOpen(0)) << "a screen that follows within the grace time would keep it";
  runner_.Advance(0.2f);
  runner_.SettleWorkers();
  EXPECT_EQ(CameraFrames::source(), nullptr);
  EXPECT_FALSE(DeviceOpen(0)) << "the webcam is let go while the menu shows";

  // The next screen opens it again.
  runner_.LoadScene("Viewer");
  ASSERT_TRUE(StepUntilTheCameraImageShows());
  EXPECT_EQ(opened_, 2);
}

// A camera that is not there.
class MissingCamera final : public CameraFrameSource {
 public:
  [[nodiscard]] std::shared_ptr<const CameraFrame> Latest() const override { return nullptr; }
  [[nodiscard]] CameraSourceState state() const override { return CameraSourceState::Failed; }
  [[nodiscard]] std::string description() const override { return "webcam 0: no camera at this index"; }
};

TEST_F(SharedCamera, TheCoilScreenGoesBackToTheCameraWhenOneIsPluggedIn) {
  // Replaces the opener from SetUp. The first call sees 0 and gets the failed camera, later ones
  // get a real source. These devices are not added to devices_, so only opened_ tells anything
  // here. The return type is spelled out because the two branches return different pointer types.
  CameraFrames::SetOpener([this]() -> std::shared_ptr<CameraFrameSource> {
    if (opened_++ == 0) return std::make_shared<MissingCamera>();
    return std::make_shared<OpenCvCameraSource>(OpenCvCameraSource::FromSettings(CurrentSettings::Get().ar));
  });
  runner_.LoadScene("Coil");
  runner_.Step(2);
  ASSERT_NE(FaceTracking::source(), nullptr);
  EXPECT_EQ(FaceTracking::source()->driver(), TrackingDriver::ReplayForMissingCamera);
  // Waiting out the retry interval is what brings the second call to the opener; no scene is
  // loaded in between.
  runner_.Advance(static_cast<float>(CameraFrames::kRetrySeconds));
  ASSERT_TRUE(StepUntilTheCameraImageShows());
  runner_.Step();
  EXPECT_EQ(opened_, 2);
  EXPECT_EQ(FaceTracking::source()->driver(), TrackingDriver::Camera);
  EXPECT_TRUE(log_.Contains("face tracking: the camera is back"));
}

TEST_F(SharedCamera, TwoScreensAskingAtOnceOpenItOnce) {
  runner_.LoadScene("Both");
  EXPECT_EQ(opened_, 1);
  EXPECT_EQ(CameraFrames::holders(), 2);
  runner_.LoadScene("Menu");
  // The holders drop to zero as soon as the menu loads, yet the device stays open because no time
  // has been advanced and the grace time has not run out.
  EXPECT_EQ(CameraFrames::holders(), 0);
  EXPECT_TRUE(DeviceOpen(0));
}

}  // namespace
}  // namespace quarvel
