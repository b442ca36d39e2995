// Recording an AR screen into a session folder and playing the folder back: generated camera
// frames of the model board tracked by the OpenCV markers and a replayed face are recorded, and
// the session played on a fresh engine gives the same poses and shows the recorded image. Also the
// writer's limits (a full disk, the size limit, a slow disk), a screen closed mid-recording and
// folders that are not sessions.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <future>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "platform/ar/ARCameraBackground.h"
#include "platform/ar/ARFaceManager.h"
#include "platform/ar/ARSessionRecorder.h"
#include "platform/ar/ARToolRow.h"
#include "platform/ar/ModelTargetBehaviour.h"
#include "platform/ar/OpenCvTargetSource.h"
#include "platform/ar/SessionReplay.h"
#include "platform/ar/TargetPictures.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Log.h"
#include "platform/core/SafeFiles.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/Time.h"
#include "platform/render/Bitmap.h"
#include "platform/ui/RectTransform.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

// A camera whose picture the test sets before each frame.
class TestCamera final : public CameraFrameSource {
 public:
  // Copies the frame and gives the copy its own number, so a test may go on changing its frame
  // afterwards, and showing the same picture twice counts as two camera frames.
  void Show(const CameraFrame& frame) {
    auto shown = std::make_shared<CameraFrame>(frame);
    shown->sequence = ++sequence_;
    latest_ = std::move(shown);
  }
  [[nodiscard]] std::shared_ptr<const CameraFrame> Latest() const override { return latest_; }
  [[nodiscard]] CameraSourceState state() const override { return CameraSourceState::Running; }
  [[nodiscard]] std::string description() const override { return "test camera"; }

 private:
  std::shared_ptr<const CameraFrame> latest_;
  std::uint64_t sequence_ = 0;
};

// The board seen from a camera that moves a little, one picture per step.
std::vector<CameraFrame> BoardFrames(int count) {
  const Settings::TargetTracking targets;
  std::vector<CameraFrame> frames;
  for (int i = 0; i < count; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(count);
    // For 12 frames f runs from 0 to 11/12: the distance goes from 0.42 to 0.475 m and the tilt
    // from -70 to about -62.7 degrees. No two pictures are alike, so a replay that is one picture
    // off is noticed.
    frames.push_back(RenderBoardFrame(targets, TargetKind::Model, {0.02f * f - 0.01f, 0.01f * f, 0.42f + 0.06f * f},
                                      {-70.0f + 8.0f * f, 5.0f * f, 0.0f}, 600.0, 640, 480));
  }
  return frames;
}

// The frame as the session stores it: scaled to the recorded size as the writer does.
std::vector<std::uint8_t> Scaled(const CameraFrame& frame, FrameSize size) {
  // The Mat only borrows the frame's bytes. The cast is needed because its constructor takes no
  // const pointer; the pixels are read and not written.
  const cv::Mat bgr(frame.height, frame.width, CV_8UC3, const_cast<std::uint8_t*>(frame.bgr.data()));
  cv::Mat scaled;
  // The interpolation has to be the one the writer uses, since the replay test compares the result
  // byte for byte.
  cv::resize(bgr, scaled, cv::Size(size.width, size.height), 0, 0, cv::INTER_AREA);
  return {scaled.data, scaled.data + scaled.total() * 3};
}

// The writer's thread has written `frames` frames (or stopped).
void WaitForFrames(const SessionWriter* writer, int frames) {
  // A writer that has stopped will write no more, so the wait must end there too, or a test of a
  // limit would hang. No writer at all returns at once.
  while (writer != nullptr && writer->framesWritten() < frames && writer->stopped() == SessionStop::None) {
    std::this_thread::yield();
  }
}

// What the screen shows in one engine frame. The poses keep their defaults when nothing is found,
// so two frames without a target compare as equal.
struct Poses {
  bool found = false;
  Vector3 target{0.0f};
  Quaternion targetRotation = kIdentityRotation;
  bool face = false;
  Vector3 facePosition{0.0f};
  Quaternion faceRotation = kIdentityRotation;
  TrackingQuality targetQuality;
};

// The largest difference of a component. Unlike an angle it tells a quaternion from its negative,
// which suits a replay that should give back the very numbers that were stored.
float Distance(const Quaternion& a, const Quaternion& b) {
  return std::max({std::abs(a.w - b.w), std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.z - b.z)});
}

// SetUp only prepares settings_; they take effect in UseData, so a test can change them first and
// must call UseData before it creates its runner. TearDown puts the earlier settings back for the
// tests that follow.
class SessionRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = testing::NewTempFolder("quarvel-sessions");
    const std::filesystem::path poses = data_ / "head.txt";
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // replay opens it.
    std::ofstream(poses) << "0 0 0.03 0.65 0 180 0\n1 0.02 0.05 0.6 5 190 3\n";
    settings_ = previous_;
    settings_.ar.source = "replay";
    settings_.ar.replayPath = poses.string();
    // PNG loses nothing, which lets the replayed pictures be compared byte for byte.
    settings_.ar.recordFormat = "png";
    settings_.ar.recordWidth = 320;
    settings_.targets.source = "opencv";
  }
  void TearDown() override { CurrentSettings::Install(previous_); }

  // The viewer's pieces with a face: the camera image, the model target, the face manager, the
  // recorder and its status line.
  void AddScreen(HeadlessRunner& runner) {
    // The references live in the fixture and are filled anew when the scene is built, so after a
    // second runner has loaded the screen, Now() reads the new objects.
    runner.AddScene("Screen", [this](Scene&) {
      Ref<SceneObject> camera = SceneObject::Create("MainCamera");
      camera->tag = "MainCamera";
      camera_ = camera->AddComponent<Camera>();
      camera->AddComponent<ARCameraBackground>();
      target_ = SceneObject::Create("ModelTarget")->AddComponent<ModelTargetBehaviour>();
      target_->targetName = "ModelTarget";
      faces_ = SceneObject::Create("AROrigin")->AddComponent<ARFaceManager>();
      Ref<SceneObject> canvas = SceneObject::CreateWith<RectTransform>("Canvas");
      row_ = canvas->AddComponent<ARToolRow>();
      recorder_ = canvas->AddComponent<ARSessionRecorder>();
      recorder_->statusText = SceneObject::CreateWith<RectTransform>("Status")->AddComponent<Text>();
    });
    // A scene without any AR part: loading it is how a test closes the screen.
    runner.AddScene("Menu", [](Scene&) { SceneObject::Create("Menu"); });
  }
  void UseData() { CurrentSettings::Install(settings_); }
  EngineOptions Options() const {
    EngineOptions options;
    options.dataPath = data_;
    return options;
  }
  // Takes the target's pose in world space and the face's relative to its parent. Should several
  // faces be tracked, the last one visited is kept.
  Poses Now() const {
    Poses poses;
    poses.found = target_ && target_->isFound();
    if (target_) poses.targetQuality = target_->quality();
    if (poses.found) {
      poses.target = target_->transform()->position();
      poses.targetRotation = target_->transform()->rotation();
    }
    for (const auto& [id, face] : faces_->trackables()) {
      // A face can stay in the list after it was lost; such an entry must not count as seen.
      if (!face || face->trackingState() == TrackingState::None) continue;
      poses.face = true;
      poses.facePosition = face->transform()->localPosition();
      poses.faceRotation = face->transform()->localRotation();
    }
    return poses;
  }

  // Read when the fixture is constructed, before any test installs its own settings, so it is what
  // TearDown has to restore.
  Settings previous_ = CurrentSettings::Get();
  Settings settings_;
  std::filesystem::path data_;
  Ref<Camera> camera_;
  Ref<ModelTargetBehaviour> target_;
  Ref<ARFaceManager> faces_;
  // Turns false once the scene that holds the recorder is closed, which one test relies on.
  Ref<ARSessionRecorder> recorder_;
  Ref<ARToolRow> row_;
  LogCapture log_;
};

TEST_F(SessionRecording, ARecordedSessionReplaysToTheSamePosesAndShowsTheRecordedImage) {
  std::vector<CameraFrame> pictures = BoardFrames(12);
  // A calibrated camera: its calibration goes into the session and comes back with the frames.
  const std::array<double, 5> distortion{0.002, -0.001, 0.0, 0.0, 0.0};
  for (CameraFrame& picture : pictures) {
    picture.calibrated = true;
    picture.distortion = distortion;
  }
  std::vector<Poses> recorded;
  std::vector<int> shownPicture;  // which picture the camera showed in each recorded frame
  std::filesystem::path folder;
  {
    UseData();
    // This engine ends with the block, so nothing of it is left when the second one plays the
    // folder.
    HeadlessRunner runner(Options());
    auto camera = std::make_shared<TestCamera>();
    CameraFrames::SetOpener([camera] { return camera; });
    AddScreen(runner);
    camera->Show(pictures[0]);
    runner.LoadScene("Screen");
    // The target and the face are found in these steps, so the first recorded frame has both, as
    // asserted after the block.
    runner.Step(3);
    recorder_->StartRecording();
    ASSERT_TRUE(recorder_->isRecording());
    // Two engine frames for each camera frame, as a 30 Hz camera under a 60 Hz loop.
    for (int frame = 0; frame < 2 * static_cast<int>(pictures.size()); ++frame) {
      // The order in this loop matters: the picture is shown, the engine steps, the writer catches
      // up, and then the poses are noted that belong to that picture.
      if (frame % 2 == 0) camera->Show(pictures[static_cast<std::size_t>(frame / 2)]);
      runner.Step();
      // The disk keeps up here: no frame is dropped, so every picture is in the session.
      WaitForFrames(recorder_->writer(), frame / 2 + 1);
      recorded.push_back(Now());
      shownPicture.push_back(frame / 2);
    }
    // All the steps together take less than a second, so the clock still reads zero.
    EXPECT_EQ(recorder_->statusText->text, "Gravando 0:00");
    recorder_->StopRecording();
    folder = recorder_->lastSession();
    EXPECT_NE(recorder_->statusText->text.find("Gravação salva em sessions/"), std::string::npos)
        << recorder_->statusText->text;
    // The folder is finished on a worker; without this wait LoadSession could find it half
    // written.
    runner.SettleWorkers();
  }
  ASSERT_TRUE(recorded.front().found) << log_.Text();
  ASSERT_TRUE(recorded.front().face);
  ASSERT_EQ(folder.parent_path(), data_ / "sessions");

  Result<RecordedSession> session = LoadSession(folder);
  ASSERT_TRUE(session.Ok()) << session.GetError().message;
  const SessionManifest& manifest = session.Value().manifest;
  EXPECT_TRUE(manifest.complete);
  // The picture shown before the recording began is not counted: the loop replaces it before the
  // next step.
  EXPECT_EQ(manifest.frameCount, static_cast<int>(pictures.size()));
  EXPECT_EQ(manifest.droppedFrames, 0);
  EXPECT_EQ(manifest.width, 320);
  EXPECT_EQ(manifest.height, 240);
  EXPECT_EQ(manifest.sourceWidth, 640);
  // The focal length shrinks with the picture: 600 * 320 / 640 = 300.
  EXPECT_NEAR(manifest.intrinsics.focalX, 300.0, 1e-9) << "the intrinsics of the scaled frames";
  EXPECT_TRUE(manifest.intrinsics.calibrated);
  EXPECT_EQ(manifest.intrinsics.distortion, std::vector<double>(distortion.begin(), distortion.end()));
  EXPECT_EQ(manifest.targets, std::vector<std::string>{"ModelTarget"});
  EXPECT_TRUE(manifest.face);

  // Another run, as on another machine: everything comes from the folder.
  settings_.ar.source = "session";
  settings_.ar.session = folder.string();
  settings_.targets.source = "session";
  UseData();
  HeadlessRunner runner(Options());
  AddScreen(runner);
  runner.LoadScene("Screen");
  const FrameSize size{320, 240};
  for (std::size_t frame = 0; frame < recorded.size(); ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    // Loading the scene already shows the first recorded moment, so a step before frame 0 would
    // put the whole comparison one frame off.
    if (frame > 0) runner.Step();
    const Poses now = Now();
    const Poses& then = recorded[frame];
    ASSERT_EQ(now.found, then.found);
    EXPECT_LE(glm::length(now.target - then.target), 1e-6f);
    EXPECT_LE(Distance(now.targetRotation, then.targetRotation), 1e-6f);
    // The tracker is given what it had: the same error, held or not alike (its jitter counts
    // from the start of the replay, as the frames before the recording are not in it).
    EXPECT_EQ(now.targetQuality.errorPixels, then.targetQuality.errorPixels);
    EXPECT_EQ(now.targetQuality.held, then.targetQuality.held);
    ASSERT_EQ(now.face, then.face);
    EXPECT_LE(glm::length(now.facePosition - then.facePosition), 1e-6f);
    EXPECT_LE(Distance(now.faceRotation, then.faceRotation), 1e-6f);
    const std::shared_ptr<const CameraFrame>& image = CameraFrames::Current();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->calibrated);
    EXPECT_EQ(image->distortion, distortion);
    EXPECT_TRUE(image->bgr == Scaled(pictures[static_cast<std::size_t>(shownPicture[frame])], size))
        << "the recorded picture of that moment";
  }
  EXPECT_TRUE(camera_->backgroundTexture) << "the recorded image is shown behind the view";
  // A problem with the folder would be logged under this prefix.
  EXPECT_FALSE(log_.Contains("Session replay: " + folder.string() + ":"));
}

TEST_F(SessionRecording, ClosingTheScreenMidRecordingLeavesAWholeSession) {
  UseData();
  HeadlessRunner runner(Options());
  auto camera = std::make_shared<TestCamera>();
  CameraFrames::SetOpener([camera] { return camera; });
  AddScreen(runner);
  const std::vector<CameraFrame> pictures = BoardFrames(3);
  camera->Show(pictures[0]);
  runner.LoadScene("Screen");
  Ref<Button> button = row_->ButtonFor(ARSessionRecorder::kToolId);
  ASSERT_TRUE(button) << "the screen's tool row has the recorder's button";
  button->Press();
  // The press takes effect in this step, with the first picture still showing. That picture
  // therefore enters the session, unlike in the replay test.
  runner.Step();
  ASSERT_TRUE(recorder_->isRecording());
  EXPECT_EQ(button->GetComponentInChildren<Text>()->text, "Parar");
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    camera->Show(pictures[i]);
    runner.Step(2);
    // The picture from the start and the i + 1 new ones: two are awaited after the first round.
    WaitForFrames(recorder_->writer(), static_cast<int>(i) + 2);
  }
  // Read before the scene changes, since the recorder is gone afterwards.
  const std::filesystem::path folder = recorder_->lastSession();
  // Nothing calls StopRecording: leaving the scene has to finish the session by itself.
  runner.LoadScene("Menu");
  runner.SettleWorkers();
  EXPECT_FALSE(recorder_);
  // The list of tools belongs to the class and outlives the screen, so a label left at "Parar"
  // would show up in the next one.
  const auto tool = std::find_if(ARToolRow::tools().begin(), ARToolRow::tools().end(),
                                 [](const ARTool& t) { return t.id == ARSessionRecorder::kToolId; });
  ASSERT_NE(tool, ARToolRow::tools().end());
  EXPECT_EQ(tool->label, "Gravar") << "the next screen's button records again";
  Result<RecordedSession> session = LoadSession(folder);
  ASSERT_TRUE(session.Ok()) << session.GetError().message;
  EXPECT_TRUE(session.Value().manifest.complete);
  EXPECT_EQ(session.Value().frames.size(), pictures.size() + 1) << "the picture shown at the start, then each new one";
  for (const SessionFrame& frame : session.Value().frames) {
    // The manifest and the poses could list a frame whose picture did not reach the disk, so the
    // files are looked up one by one.
    EXPECT_TRUE(std::filesystem::is_regular_file(SessionFramePath(folder, frame.index, "png")));
  }
  EXPECT_FALSE(session.Value().targets.empty());
}

TEST_F(SessionRecording, TheSizeLimitStopsTheRecordingAndSaysSo) {
  settings_.ar.recordMegabytes = 1;
  // As wide as the camera's picture: scaling down would average the noise and make it smaller.
  settings_.ar.recordWidth = 640;
  UseData();
  HeadlessRunner runner(Options());
  auto camera = std::make_shared<TestCamera>();
  CameraFrames::SetOpener([camera] { return camera; });
  AddScreen(runner);
  // Noise does not compress: each frame is about 0.9 MB as PNG.
  CameraFrame noise;
  noise.width = 640;
  noise.height = 480;
  noise.bgr.resize(640 * 480 * 3);
  // The Mat lies over the frame's own bytes, so randu fills the frame itself. The vector must not
  // be resized while the Mat is in use.
  cv::Mat pixels(480, 640, CV_8UC3, noise.bgr.data());
  cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(255));
  camera->Show(noise);
  runner.LoadScene("Screen");
  runner.input().PressKey(KeyCode::G);
  runner.Step();
  ASSERT_TRUE(recorder_->isRecording()) << "G records";
  for (int frame = 0; frame < 4 && recorder_->isRecording(); ++frame) {
    noise.bgr[0] = static_cast<std::uint8_t>(frame);
    camera->Show(noise);
    runner.Step();
    // For the picture that goes over the limit the count is not reached; the wait then ends
    // because the writer has stopped.
    WaitForFrames(recorder_->writer(), frame + 1);
  }
  // The writer's stop shows in the frame after it.
  runner.Step();
  EXPECT_FALSE(recorder_->isRecording());
  EXPECT_NE(recorder_->statusText->text.find("Gravação parada: limite de 1 MB atingido."), std::string::npos)
      << recorder_->statusText->text;
  runner.SettleWorkers();
  Result<RecordedSession> session = LoadSession(recorder_->lastSession());
  ASSERT_TRUE(session.Ok()) << session.GetError().message;
  // One picture takes 640 * 480 * 3 = 921600 bytes, which still fits into 1 MB; a second would
  // bring the total to about 1.8 MB.
  EXPECT_EQ(session.Value().frames.size(), 1u);
  EXPECT_NE(session.Value().manifest.stopReason.find("limit of 1 MB"), std::string::npos);
  // The message stays: a stop of its own is not cleared like a save the user asked for.
  runner.Advance(ARSessionRecorder::kSavedMessageSeconds + 1.0f);
  EXPECT_NE(recorder_->statusText->text.find("limite"), std::string::npos);
}

TEST_F(SessionRecording, TheKeysThatMoveTheSimulatedFaceDoNotRecordAndGDoesThere) {
  settings_.ar.replayPath.clear();  // the keyboard moves the face
  UseData();
  HeadlessRunner runner(Options());
  auto camera = std::make_shared<TestCamera>();
  CameraFrames::SetOpener([camera] { return camera; });
  AddScreen(runner);
  runner.LoadScene("Screen");
  runner.input().PressKey(KeyCode::R);
  runner.Step();
  runner.input().ReleaseKey(KeyCode::R);
  // A frame after the release as well, so that a recording begun by either the press or the
  // release would show.
  runner.Step();
  EXPECT_FALSE(recorder_->isRecording()) << "R brings the face nearer";
  runner.input().PressKey(KeyCode::G);
  runner.Step();
  EXPECT_TRUE(recorder_->isRecording());
}

// Small and of a single shade, so it is written quickly. The shade tells the frames apart.
CameraFrame SmallFrame(std::uint8_t shade) {
  CameraFrame frame;
  frame.width = 64;
  frame.height = 48;
  frame.bgr.assign(64 * 48 * 3, shade);
  frame.focalX = frame.focalY = 60.0;
  frame.centreX = 32.0;
  frame.centreY = 24.0;
  return frame;
}

TEST(SessionWriter, StopsWhenTheDiskFillsUpAndKeepsWhatItWrote) {
  const std::filesystem::path folder = testing::NewTempFolder("quarvel-session-full") / "session";
  // Atomic because the writer's own thread calls the function below. It counts the questions about
  // free space, one for each frame to be written.
  std::atomic<int> framesSeen{0};
  SessionWriterOptions options;
  options.frameFormat = "png";
  options.minFreeBytes = 1 << 20;
  // Room for two frames, then the disk is full.
  options.freeBytes = [&](const std::filesystem::path&) -> std::uint64_t {
    // The first two answers are 1 GiB and the later ones 1 KiB, below the 1 MiB that must stay
    // free.
    return ++framesSeen <= 2 ? std::uint64_t{1} << 30 : std::uint64_t{1} << 10;
  };
  Result<std::unique_ptr<SessionWriter>> writer = SessionWriter::Start(folder, {}, options);
  ASSERT_TRUE(writer.Ok()) << writer.GetError().message;
  LogCapture log;
  for (int i = 0; i < 4; ++i) {
    writer.Value()->AddFrame(std::make_shared<const CameraFrame>(SmallFrame(static_cast<std::uint8_t>(i * 40))),
                             i * 0.1);
    // One at a time, so none is dropped for a slow disk.
    while (writer.Value()->framesWritten() < std::min(i + 1, 2) && writer.Value()->stopped() == SessionStop::None) {
      std::this_thread::yield();
    }
  }
  while (writer.Value()->stopped() == SessionStop::None) std::this_thread::yield();
  EXPECT_EQ(writer.Value()->stopped(), SessionStop::DiskFull);
  // A writer that stopped by itself still has to be finished: this closes the session, and the
  // test then waits until that is done before it reads the folder.
  writer.Value()->Finish(0.4);
  writer.Value()->WaitUntilFinished();
  EXPECT_TRUE(log.Contains("the disk is full"));
  Result<RecordedSession> session = LoadSession(folder);
  ASSERT_TRUE(session.Ok()) << session.GetError().message;
  EXPECT_EQ(session.Value().frames.size(), 2u);
  // Complete means that the session was closed properly; that it ended early is told by the stop
  // reason.
  EXPECT_TRUE(session.Value().manifest.complete);
  EXPECT_NE(session.Value().manifest.stopReason.find("the disk is full"), std::string::npos);
  EXPECT_NEAR(session.Value().manifest.intrinsics.focalX, 60.0, 1e-12) << "frames of 64 px are kept as they are";
}

TEST(SessionWriter, ASlowDiskDropsFramesAndCountsThem) {
  const std::filesystem::path folder = testing::NewTempFolder("quarvel-session-slow") / "session";
  // Two signals between the threads: entered tells the test that the writer is busy with its first
  // frame, and release lets the writer go on.
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first{true};
  SessionWriterOptions options;
  options.queuedFrames = 2;
  // The first write waits until the test lets it go: the disk is busy meanwhile.
  options.freeBytes = [&](const std::filesystem::path&) -> std::uint64_t {
    // The exchange gives true to the first call alone. Later calls must not come here, because
    // setting a promise twice throws.
    if (first.exchange(false)) {
      entered.set_value();
      released.wait();
    }
    return std::uint64_t{1} << 40;
  };
  Result<std::unique_ptr<SessionWriter>> writer = SessionWriter::Start(folder, {}, options);
  ASSERT_TRUE(writer.Ok()) << writer.GetError().message;
  LogCapture log;
  writer.Value()->AddFrame(std::make_shared<const CameraFrame>(SmallFrame(0)), 0.0);
  // Frame 0 has to be out of the queue before the others are added. If it still took a place
  // there, three frames would be dropped instead of two.
  entered.get_future().wait();
  for (int i = 1; i <= 4; ++i) {
    writer.Value()->AddFrame(std::make_shared<const CameraFrame>(SmallFrame(static_cast<std::uint8_t>(i))), i * 0.1);
  }
  EXPECT_EQ(writer.Value()->framesDropped(), 2) << "two wait in the queue, two find it full";
  // Must come before the wait for the end, which would otherwise last for ever with the writer
  // blocked.
  release.set_value();
  writer.Value()->Finish(0.5);
  writer.Value()->WaitUntilFinished();
  // Frame 0, which was held up, and frames 1 and 2 from the queue; 3 and 4 were dropped.
  EXPECT_EQ(writer.Value()->framesWritten(), 3);
  EXPECT_TRUE(log.Contains("camera frames are dropped"));
  EXPECT_TRUE(log.Contains("2 dropped (the disk was slow)"));
  Result<RecordedSession> session = LoadSession(folder);
  ASSERT_TRUE(session.Ok()) << session.GetError().message;
  EXPECT_EQ(session.Value().manifest.droppedFrames, 2);
  EXPECT_EQ(session.Value().manifest.frameCount, 3);
}

TEST(SessionWriter, RefusesAFolderThatExists) {
  // The temporary folder itself exists, while the other writer tests name a folder inside it that
  // is not there yet.
  const std::filesystem::path folder = testing::NewTempFolder("quarvel-session-exists");
  Result<std::unique_ptr<SessionWriter>> writer = SessionWriter::Start(folder, {}, {});
  ASSERT_FALSE(writer.Ok());
  EXPECT_NE(writer.GetError().message.find("exists already"), std::string::npos);
}

TEST(SessionFolder, RefusesWhatIsNotASessionAndNamesTheLine) {
  // A default manifest that loads, so that in the rows using it the poses are the only thing
  // wrong.
  const std::string manifest = ManifestJson({});
  const struct {
    const char* name;
    std::string manifest;
    std::string poses;
    const char* error;
  } kCases[] = {
      {"not a manifest", "{\"format\": \"other\"}", "", "not a session manifest"},
      {"a later version", R"({"format": "quarvel-session", "version": 2})", "", "version 1"},
      {"an unknown frame format", R"({"format": "quarvel-session", "frameFormat": "../x"})", "", "png or jpg"},
      {"a frame side too large", R"({"format": "quarvel-session", "width": 100000})", "", "frame sizes"},
      {"a pose line too short", manifest, "0.5 target ModelTarget found 1 2 3\n", "poses.txt line 1"},
      {"time going back", manifest, "0.5 target A lost\n0.25 target A lost\n", "poses.txt line 2: times"},
      {"a broken escape", manifest, "0 target A%2 lost\n", "two hex digits"},
      {"an unknown kind", manifest, "# comment\n0 camera 1 x\n", "poses.txt line 2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path folder = testing::NewTempFolder("quarvel-session-bad");
    // Both streams close at the end of their statements, so the loader finds complete files.
    std::ofstream(folder / kSessionManifestFile) << c.manifest;
    std::ofstream(folder / kSessionPosesFile) << c.poses;
    Result<RecordedSession> session = LoadSession(folder);
    ASSERT_FALSE(session.Ok());
    EXPECT_NE(session.GetError().message.find(c.error), std::string::npos) << session.GetError().message;
  }
}

TEST(SessionFolder, LinesReadBackWhatWasWrittenNamesWithBlanksIncluded) {
  TargetObservation seen;
  // A blank separates the fields of a line and a percent sign starts an escape, so both have to be
  // escaped in a name; the accented letter must survive too.
  seen.name = "Cartão 100% frente";
  seen.found = true;
  seen.position = {0.1f, -0.2f, 0.333333343f};
  seen.rotation = glm::normalize(Quaternion(0.9f, 0.1f, -0.3f, 0.2f));
  seen.reprojectionErrorPixels = 0.123456789f;
  // The largest 64-bit number, which would not survive a detour through a double.
  seen.cameraFrame = 18446744073709551615u;
  FaceObservation face;
  face.id = 3;
  face.trackingState = TrackingState::Limited;
  face.reprojectionErrorPixels = 4.75f;
  face.eyeSpanPixels = 93.25f;
  face.cameraFrame = 41;
  face.hasFixationPoint = true;
  face.fixationPoint = {0.0f, 0.03f, 0.08f};
  RecordedSession session;
  // Both lines carry the time 1.5: equal times are accepted, and only going back is refused.
  ASSERT_TRUE(ParsePoses(TargetLine(1.5, seen) + FaceLine(1.5, face), session).Ok());
  ASSERT_EQ(session.targets.count(seen.name), 1u);
  const TargetObservation& back = session.targets[seen.name].front().observation;
  EXPECT_EQ(back.position, seen.position) << "every digit of a float";
  EXPECT_EQ(back.rotation, seen.rotation);
  EXPECT_EQ(back.reprojectionErrorPixels, seen.reprojectionErrorPixels);
  EXPECT_EQ(back.cameraFrame, seen.cameraFrame);
  ASSERT_EQ(session.faces.count(3), 1u);
  const FaceObservation& faceBack = session.faces[3].front().face;
  EXPECT_EQ(faceBack.trackingState, face.trackingState);
  EXPECT_EQ(faceBack.reprojectionErrorPixels, face.reprojectionErrorPixels);
  EXPECT_EQ(faceBack.eyeSpanPixels, face.eyeSpanPixels);
  EXPECT_EQ(faceBack.cameraFrame, face.cameraFrame);
  EXPECT_EQ(faceBack.fixationPoint, face.fixationPoint);
}

TEST(SessionPlayback, PlaysAtTheRecordedTimesLoopsAndStartsAgainAfterAPause) {
  RecordedSession session;
  session.frames = {{0, 0.0}, {1, 0.5}, {2, 1.0}};
  // Half a second longer than the last frame's time, so that frame stays up from 1.0 to 1.5 s
  // before the loop.
  session.manifest.durationSeconds = 1.5;
  SessionPlayback playback(session, "folder");
  const struct {
    const char* name;
    double engineSeconds;
    int frame;
  } kSteps[] = {
      {"the first ask starts the clock", 10.0, 0},
      {"just before a frame's time", 10.4998, 0},
      {"at its time, written to the microsecond", 10.49995, 1},
      {"on", 10.9, 1},
      {"the last frame", 11.3, 2},
      {"past the end the session loops", 11.6, 0},
      {"a pause of tracking starts it again", 13.0, 0},
      {"and it plays on from there", 13.5, 1},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.name);
    // The playback keeps its clock between the steps, so their order matters. At 10.4998 it is 0.2
    // ms short of frame 1 and stays on 0, while 0.05 ms short already counts as there. At 11.6 the
    // elapsed 1.6 s lie 0.1 s into the second round, which is frame 0 again.
    EXPECT_EQ(playback.FrameAt(playback.Elapsed(step.engineSeconds)), step.frame);
  }
}

// A clip recorded in the viewer (tests/fixtures/sessions/model-board-path: the model board along
// the path of `quarvel-target-frames sequence FOLDER model 45`, recorded at 256 x 144 as JPEG) is a
// fixture for the marker tracker: the board is found in each of its frames where the recording
// placed it, within what frames a fifth of the size allow.
TEST(RecordedFixture, TheMarkersInItsFramesAreWhereTheRecordingFoundThem) {
  const std::filesystem::path folder =
      std::filesystem::path(QUARVEL_SOURCE_DIR) / "tests/fixtures/sessions/model-board-path";
  Result<RecordedSession> loaded = LoadSession(folder);
  ASSERT_TRUE(loaded.Ok()) << loaded.GetError().message;
  const RecordedSession& session = loaded.Value();
  // Keeps the test from passing on a clip with few or no frames.
  ASSERT_GE(session.frames.size(), 20u);
  const std::vector<SessionTargetSample>& track = session.targets.at("ModelTarget");
  const OpenCvTargetSource markers{Settings::TargetTracking{}};
  const SessionIntrinsics& k = session.manifest.intrinsics;
  // These belong to the stored, smaller pictures, so the loaded images are used at the size they
  // have.
  const CameraIntrinsics camera{k.focalX, k.focalY, k.centreX, k.centreY};
  int found = 0;
  for (const SessionFrame& frame : session.frames) {
    SCOPED_TRACE("frame " + std::to_string(frame.index));
    Result<Bitmap> image = LoadBitmapFile(SessionFramePath(folder, frame.index, session.manifest.frameFormat));
    ASSERT_TRUE(image.Ok()) << image.GetError().message;
    const Bitmap& rgba = image.Value();
    cv::Mat bgr;
    // The Mat borrows the bitmap's pixels without copying them. The bitmap is RGBA, while the
    // marker source takes BGR like the camera frames.
    cv::cvtColor(cv::Mat(rgba.height, rgba.width, CV_8UC4, const_cast<std::uint8_t*>(rgba.pixels.data())), bgr,
                 cv::COLOR_RGBA2BGR);
    const std::vector<TargetObservation> seen =
        markers.ObserveImage(bgr, camera, {{"ModelTarget", TargetKind::Model, -1}});
    // Samples are in order of time, so the first one from the back that is not later than the
    // frame is the pose that held at that moment. The tolerance allows for times rounded when they
    // were written.
    const auto recorded = std::find_if(track.rbegin(), track.rend(), [&](const SessionTargetSample& sample) {
      return sample.seconds <= frame.seconds + SessionPlayback::kTimeToleranceSeconds;
    });
    ASSERT_NE(recorded, track.rend());
    // A miss on either side leaves nothing to compare. Too many of them fail the count at the end.
    if (seen.empty() || !recorded->observation.found) continue;
    ++found;
    EXPECT_LE(glm::length(seen.front().position - recorded->observation.position), 0.01f);
    // The absolute value treats a quaternion and its negative as one rotation, and the limit keeps
    // rounding from giving acos more than 1.
    const float cosine = std::min(1.0f, std::abs(glm::dot(seen.front().rotation, recorded->observation.rotation)));
    // A board some 60 pixels across: its turn is known to a few degrees.
    EXPECT_LE(glm::degrees(2.0f * std::acos(cosine)), 8.0f);
  }
  // Whole-number arithmetic, multiplied before dividing: for 20 frames, 15 must be found.
  EXPECT_GE(found, static_cast<int>(session.frames.size()) * 3 / 4) << "the board is found in most frames";
}

}  // namespace
}  // namespace quarvel
