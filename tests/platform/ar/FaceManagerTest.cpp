#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/ar/ARFaceManager.h"
#include "platform/ar/FaceFixtures.h"
#include "platform/ar/FaceReplaySource.h"
#include "platform/ar/FaceTracking.h"
#include "platform/ar/OpenCvCameraSource.h"
#include "platform/ar/OpenCvFaceSource.h"
#include "platform/core/Log.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/reflect/Register.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/ui/RectTransform.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

// Notes in Awake whether the face component was already on its object.
class FaceProbe : public Component {
 public:
  // Looks just once, during Awake, so a face component added afterwards leaves sawFace false and
  // the test can tell the two orders apart.
  void Awake() override { sawFace = static_cast<bool>(GetComponent<ARFace>()); }
  bool sawFace = false;
};
const bool kProbeRegistered = reflect::Register<FaceProbe>("FaceProbe").Base<Component>();

// A source that cannot start, as a camera without a device.
class BrokenSource : public FaceSource {
 public:
  void Poll(float) override {}
  [[nodiscard]] std::vector<FaceObservation> faces() const override { return {}; }
  [[nodiscard]] ARSessionState sessionState() const override { return ARSessionState::Unsupported; }
  // Failed from the start, before any Poll, so the manager has to deal with it as soon as it looks
  // at the source.
  [[nodiscard]] bool failed() const override { return true; }
  [[nodiscard]] std::string description() const override { return "webcam 3: no camera at this index"; }
};

// A scene with one face manager, its template and a status text, fed by the given source. The
// source is installed and the template made before the scene loads, because the builder hands the
// template to the manager and the manager reads the installed source.
struct ManagerScene {
  explicit ManagerScene(std::shared_ptr<FaceSource> source) {
    reflect::RegisterBuiltinTypes();
    FaceTracking::Install(std::move(source));
    // Detached, so the template belongs to no scene and its probe is not counted as a face there.
    prefab = SceneObject::CreateDetached("FaceTemplate");
    prefab->AddComponent<FaceProbe>();
    runner.AddScene("Faces", [this](Scene&) {
      manager = SceneObject::Create("AROrigin")->AddComponent<ARFaceManager>();
      manager->facePrefab = prefab;
      status = SceneObject::CreateWith<RectTransform>("Status")->AddComponent<Text>();
      manager->statusText = status;
    });
    runner.LoadScene("Faces");
  }
  // The first tracked face, or an empty reference when there is none, so a test can check for a
  // face without touching an empty map.
  Ref<ARFace> Face() const {
    return manager->trackables().empty() ? Ref<ARFace>() : manager->trackables().begin()->second;
  }
  HeadlessRunner runner;
  // A member, so it is capturing before the constructor body loads the scene and misses no warning
  // logged during loading.
  LogCapture log;
  Ref<SceneObject> prefab;
  Ref<ARFaceManager> manager;
  Ref<Text> status;
};

TEST(ARFaceManager, MakesOneFaceFromTheTemplateWithItsFaceComponentBeforeAwake) {
  ManagerScene s(std::make_shared<FaceReplaySource>());
  s.runner.Step(2);
  ASSERT_TRUE(s.Face());
  // The probe was only added to the template, so finding one here shows that the face was made
  // from it.
  ASSERT_TRUE(s.Face()->GetComponent<FaceProbe>());
  EXPECT_TRUE(s.Face()->GetComponent<FaceProbe>()->sawFace);
  EXPECT_EQ(s.Face()->transform()->parent(), s.manager->transform());
  // The position is local to the manager, the parent checked above, and equals the replay's
  // built-in starting pose.
  EXPECT_EQ(s.Face()->transform()->localPosition(), Vector3(0.0f, 0.03f, 0.65f));
  EXPECT_EQ(ARSession::state(), ARSessionState::SessionTracking);
  EXPECT_TRUE(s.prefab->activeSelf()) << "the template is left as it was";
  EXPECT_EQ(s.status->text, "");
}

TEST(ARFaceManager, AFailedCameraGivesWayToTheReplayWithAMessage) {
  ManagerScene s(std::make_shared<BrokenSource>());
  s.runner.Step(3);
  EXPECT_EQ(s.status->text, "Nenhuma câmera disponível — usando rastreamento simulado.");
  EXPECT_TRUE(s.log.Contains(LogLevel::Warning, "webcam 3: no camera at this index"));
  EXPECT_TRUE(s.Face()) << "the replayed face is tracked";
  // The installed source itself has been exchanged, since the broken one would answer true here
  // for good.
  EXPECT_FALSE(FaceTracking::source()->failed());
}

TEST(ARFaceManager, TheFixationPointAndALostFaceReachTheFaceComponent) {
  // The true argument makes the replay give a fixation point, which the test requires below.
  auto replay = std::make_shared<FaceReplaySource>(true);
  ManagerScene s(replay);
  s.runner.Step(2);
  ASSERT_TRUE(s.Face());
  ASSERT_TRUE(s.Face()->fixationPoint());
  int updates = 0;
  // Added after the first two frames, so the count covers only the step in which the face is lost.
  s.Face()->updated.AddListener([&](const ARFaceUpdatedEventArgs&) { ++updates; });
  replay->SetVisible(false);
  s.runner.Step();
  // A lost face keeps its object and its place among the trackables; only its state changes, and
  // listeners hear of it once.
  EXPECT_EQ(s.Face()->trackingState(), TrackingState::None);
  EXPECT_EQ(updates, 1);
}

// A camera faster than the face tracker: a new frame of a plain 640 × 480 image (no face) every
// 5 ms of real time, so a search for a face never catches up with the newest frame.
class FastFacelessCamera final : public CameraFrameSource {
 public:
  FastFacelessCamera() {
    base_.width = 640;
    base_.height = 480;
    base_.bgr.assign(static_cast<std::size_t>(640 * 480 * 3), 0);
    // A row has 640 × 3 = 1920 bytes, so i / 1920 is the row number and each row has one grey
    // level. Row 0 is 30, row 199 is 229, and row 200 starts again at 30.
    for (std::size_t i = 0; i < base_.bgr.size(); ++i) base_.bgr[i] = static_cast<std::uint8_t>((i / 1920) % 200 + 30);
  }
  [[nodiscard]] std::shared_ptr<const CameraFrame> Latest() const override {
    // The number comes from the time passed, not from the number of calls: 12 ms after the start
    // gives 12 / 5 = 2, plus 1 is 3. It starts at 1, and frames nobody asked for are skipped, as
    // with a real camera.
    const auto sequence = static_cast<std::uint64_t>((std::chrono::steady_clock::now() - start_) / kEvery) + 1;
    std::lock_guard lock(mutex_);
    // Calls within the same 5 ms share one frame, so a reader sees the sequence number change only
    // when a new frame is due.
    if (!latest_ || latest_->sequence != sequence) {
      auto frame = std::make_shared<CameraFrame>(base_);
      frame->sequence = sequence;
      latest_ = std::move(frame);
    }
    return latest_;
  }
  [[nodiscard]] CameraSourceState state() const override { return CameraSourceState::Running; }
  [[nodiscard]] std::string description() const override { return "fast faceless frames"; }

 private:
  static constexpr std::chrono::milliseconds kEvery{5};
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  CameraFrame base_;
  // Latest() is const but makes frames when asked, so the lock and the kept frame have to be
  // mutable.
  mutable std::mutex mutex_;
  mutable std::shared_ptr<const CameraFrame> latest_;
};

TEST(ARFaceManager, CameraFramesWithoutAFaceDoNotHoldUpTheVirtualClock) {
  if (!testing::FixturesPresent()) GTEST_SKIP() << "the landmark model is not installed";
  ManagerScene s(std::make_shared<OpenCvFaceSource>(std::make_shared<FastFacelessCamera>(), FaceTrackerOptions{}));
  // Two virtual seconds. A frame that waited for the tracker to reach the newest frame would take
  // its whole 10 s bound, so the run is cut off after a minute of real time, far above what it needs.
  const auto start = std::chrono::steady_clock::now();
  int frames = 0;
  // 120 steps make two virtual seconds. If each waited 10 s they would need 20 minutes, so the
  // limit of 60 s cuts the run off early and the count falls short of 120.
  for (; frames < 120 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60); ++frames) s.runner.Step();
  EXPECT_EQ(frames, 120) << "frames run in a minute";
  // The session counts as tracking because the camera runs, even though no face was found.
  EXPECT_EQ(ARSession::state(), ARSessionState::SessionTracking);
  EXPECT_FALSE(s.Face());
}

TEST(FaceReplaySource, PoseFilesAreCheckedLineByLine) {
  // A pose line is a time, a position and three angles: "1 0.1 0 0.5 0 180 0" is at 1 s, x 0.1 and
  // z 0.5, turned 180 degrees about y. The refused cases are a missing number, a repeated time, a
  // value that is not finite, a short fixation line and a text with comments only.
  const struct {
    const char* text;
    const char* error;  // empty: loads
  } kCases[] = {
      {"# two poses\n0 0 0 0.5 0 180 0\n1 0.1 0 0.5 0 180 0\nfixation 0 0.03 0.08\n", ""},
      {"0 0 0 0.5 0 180\n", "poses.txt:1: a pose takes seven numbers"},
      {"0 0 0 0.5 0 180 0\n0 0 0 0.5 0 180 0\n", "poses.txt:2: times must increase"},
      {"0 0 0 nan 0 180 0\n", "poses.txt:1: \"nan\" is not a number"},
      {"fixation 1 2\n", "\"fixation\" takes three numbers"},
      {"# nothing\n", "no poses"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto source = FaceReplaySource::FromText(c.text, "poses.txt");
    if (*c.error == '\0') {
      ASSERT_TRUE(source) << source.GetError().message;
    } else {
      ASSERT_FALSE(source);
      // Looks for the expected words anywhere in the message, so a case may leave out the file
      // name and line.
      EXPECT_NE(source.GetError().message.find(c.error), std::string::npos) << source.GetError().message;
    }
  }
}

TEST(FaceReplaySource, APosePathThatIsNoFileOrTooLargeIsRefusedAtOnce) {
  const auto folder = testing::NewTempFolder("quarvel-poses");
  // Opening a FIFO to read blocks until something opens it to write, and nothing here does. The
  // path must therefore be refused by its type before it is opened, or the test would hang.
  ASSERT_EQ(::mkfifo((folder / "fifo.txt").c_str(), 0600), 0);
  std::ofstream(folder / "huge.txt") << "0 0 0 0.5 0 180 0\n";
  // Grows the file to one byte over the limit. It still begins with a valid pose, so its size is
  // the reason to refuse it.
  std::filesystem::resize_file(folder / "huge.txt", FaceReplaySource::kLargestReplayFile + 1);
  std::ofstream(folder / "good.txt") << "0 0 0 0.5 0 180 0\n";
  const struct {
    const char* name;
    std::filesystem::path path;
    const char* why;  // empty: loads
  } kCases[] = {
      {"a pose file", folder / "good.txt", ""},        {"a FIFO", folder / "fifo.txt", "a FIFO"},
      {"an endless device", "/dev/zero", "a device"},  {"a folder", folder, "a folder"},
      {"too large", folder / "huge.txt", "too large"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto source = FaceReplaySource::FromFile(c.path);
    if (*c.why == '\0') {
      EXPECT_TRUE(source) << source.GetError().message;
    } else {
      ASSERT_FALSE(source);
      // The message has to name the path as well as the reason, which the next check looks for.
      EXPECT_NE(source.GetError().message.find("cannot read the pose file \"" + c.path.string() + "\""),
                std::string::npos);
      EXPECT_NE(source.GetError().message.find(c.why), std::string::npos) << source.GetError().message;
    }
  }
}

TEST(FaceReplaySource, MovesBetweenPosesAndLoops) {
  auto source = FaceReplaySource::FromText("0 0 0 0.5 0 180 0\n2 0.2 0 0.5 0 180 0\n", "poses").Value();
  source->Poll(1.0f);
  // Halfway between the poses at 0 s and 2 s, so x is half of 0.2. After the next poll the time
  // within the round is 2.5 - 2 = 0.5 s, a quarter of the way, which gives 0.05.
  EXPECT_NEAR(source->faces().front().position.x, 0.1f, 1e-5f);
  source->Poll(1.5f);  // 2.5 s: half a second into the second round
  EXPECT_NEAR(source->faces().front().position.x, 0.05f, 1e-5f);
}

TEST(FaceReplaySource, ACoilPathIsFollowedOnceBesideTheLoopingFace) {
  // Coil lines have the same seven numbers after the word "coil" and their own rising times, so
  // both paths may start at 0. The last case shows that a coil path alone is not enough: the face
  // needs a pose.
  const struct {
    const char* text;
    const char* error;  // empty: loads
  } kCases[] = {
      {"0 0 0 0.5 0 180 0\ncoil 0 0 0.1 0 0 0 0\ncoil 2 0.02 0.1 0 0 90 0\n", ""},
      {"0 0 0 0.5 0 180 0\ncoil 0 0 0.1 0 0 0\n", "poses.txt:2: \"coil\" takes seven numbers"},
      {"0 0 0 0.5 0 180 0\ncoil 1 0 0.1 0 0 0 0\ncoil 1 0 0.1 0 0 0 0\n", "poses.txt:3: times must increase"},
      {"coil 0 0 0.1 0 0 0 0\n", "no poses"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto source = FaceReplaySource::FromText(c.text, "poses.txt");
    if (*c.error == '\0') {
      ASSERT_TRUE(source) << source.GetError().message;
    } else {
      ASSERT_FALSE(source);
      EXPECT_NE(source.GetError().message.find(c.error), std::string::npos) << source.GetError().message;
    }
  }
  auto withPath = FaceReplaySource::FromText(kCases[0].text, "poses").Value();
  EXPECT_FALSE(withPath->coilInFace()) << "nothing before the first poll";
  // One of the path's two seconds, so both the position and the turn are halfway: x is 0.01 of
  // 0.02 and the angle 45 of 90 degrees.
  withPath->Poll(1.0f);
  ASSERT_TRUE(withPath->coilInFace());
  EXPECT_NEAR(withPath->coilInFace()->position.x, 0.01f, 1e-5f);
  EXPECT_NEAR(AngleBetween(withPath->coilInFace()->rotation, Euler(0, 45, 0)), 0.0f, 0.05f);
  withPath->Poll(5.0f);  // past its end: the path holds its last pose, it does not loop
  EXPECT_NEAR(withPath->coilInFace()->position.x, 0.02f, 1e-5f);
  // A pose file without coil lines loads as before and replays no coil.
  auto plain = FaceReplaySource::FromText("0 0 0 0.5 0 180 0\n", "poses").Value();
  plain->Poll(1.0f);
  // Still empty after a poll, so here it is the missing path and not the missing first poll that
  // leaves it empty.
  EXPECT_FALSE(plain->coilInFace());
}

// A running camera that has no frame until the test gives it one.
class LateCamera final : public CameraFrameSource {
 public:
  // The frame is filled in before the lock is taken, so a reader on another thread gets either
  // null or the complete frame and waits only for the pointer to change.
  void Deliver() {
    auto frame = std::make_shared<CameraFrame>();
    frame->width = 64;
    frame->height = 48;
    frame->bgr.assign(64u * 48u * 3u, 128);
    frame->sequence = 1;
    std::lock_guard lock(mutex_);
    frame_ = std::move(frame);
  }
  [[nodiscard]] std::shared_ptr<const CameraFrame> Latest() const override {
    std::lock_guard lock(mutex_);
    return frame_;
  }
  // Running even while Latest() gives null, so waiting for a first frame is not mistaken for a
  // failed camera.
  [[nodiscard]] CameraSourceState state() const override { return CameraSourceState::Running; }
  [[nodiscard]] std::string description() const override { return "late frames"; }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const CameraFrame> frame_;
};

TEST(OpenCvFaceSource, ReadsTheLandmarkModelOnlyOnceTheCameraGivesAFrame) {
  // A model that cannot be read shows when it is read: not while the camera has no frame.
  auto camera = std::make_shared<LateCamera>();
  FaceTrackerOptions tracker;
  // The path does not exist, so reading the model must fail, and failed() shows when that
  // happened. The test needs no installed model for this.
  tracker.landmarkModel = "/nonexistent/model.dat";
  OpenCvFaceSource face(camera, tracker);
  // Watches for about 50 ms, to give a source that read the model too early time to show it.
  for (int i = 0; i < 50; ++i) {
    ASSERT_FALSE(face.failed()) << "the model was read before any frame";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  camera->Deliver();
  // The model is read some time after the frame arrives, so this waits up to 5000 times 1 ms and
  // stops at the first sign of failure.
  for (int i = 0; i < 5000 && !face.failed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(face.failed()) << "read, and refused, with the first frame";
  EXPECT_NE(face.description().find("/nonexistent/model.dat"), std::string::npos);
}

TEST(OpenCvCameraSource, AWebcamThatIsNotThereFailsAndSaysWhy) {
  OpenCvCameraSource::Options options;
  options.device = 97;
  auto camera = std::make_shared<OpenCvCameraSource>(options);
  OpenCvFaceSource face(camera, FaceTrackerOptions{});
  // The camera is opened in the background; after Settle the outcome is known and failed() can be
  // checked without polling.
  face.Settle();
  EXPECT_TRUE(face.failed());
  // The camera's own reason has to come through the face source's description, since that is the
  // text the manager logs.
  EXPECT_NE(face.description().find("webcam 97"), std::string::npos) << face.description();
}

TEST(OpenCvCameraSource, GeneratedFramesCarryTheirIntrinsicsAndABadModelFailsTheFaceSource) {
  OpenCvCameraSource::Options options;
  // Generated pictures need no device, so the camera works here and the only thing that can fail
  // is the landmark model.
  options.kind = OpenCvCameraSource::Kind::Generated;
  options.width = 320;
  options.height = 240;
  options.fieldOfView = 60.0;
  auto camera = std::make_shared<OpenCvCameraSource>(options);
  FaceTrackerOptions tracker;
  tracker.landmarkModel = "/nonexistent/model.dat";
  OpenCvFaceSource face(camera, tracker);
  face.Settle();
  EXPECT_TRUE(face.failed());
  EXPECT_NE(face.description().find("/nonexistent/model.dat"), std::string::npos);
  std::shared_ptr<const CameraFrame> frame;
  // Waits for the first frame for at most 2000 times 1 ms; the check after the loop reports a
  // camera that gave none.
  for (int i = 0; i < 2000 && !frame; ++i) {
    frame = camera->Latest();
    if (!frame) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 320);
  EXPECT_EQ(frame->bgr.size(), 320u * 240u * 3u);
  // The field of view is measured over the height: half of 240 rows divided by the tangent of half
  // of 60 degrees, 120 / 0.57735 = 207.85 px.
  EXPECT_NEAR(frame->focalY, 120.0 / std::tan(30.0 * 3.14159265358979 / 180.0), 1e-6);
  // The face source's failure must not stop the camera, which goes on giving frames.
  EXPECT_EQ(camera->state(), CameraSourceState::Running);
}

}  // namespace
}  // namespace quarvel
