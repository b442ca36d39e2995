// OpenCV marker tracking on rendered camera frames of known poses (1280 x 720, f = 1000 px): the
// pose error of the board and of a single marker between 0.3 and 0.7 m, found and lost through
// the shared camera frames, and the failures that find nothing but say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

#include "platform/ar/CameraFrames.h"
#include "platform/ar/MarkerDetector.h"
#include "platform/ar/ModelTargetBehaviour.h"
#include "platform/ar/OpenCvTargetSource.h"
#include "platform/ar/TargetEventHandler.h"
#include "platform/ar/TargetFrames.h"
#include "platform/core/Log.h"
#include "platform/engine/HeadlessRunner.h"

namespace quarvel {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The principal point is the middle of the picture when pixel centres lie on whole numbers: (1280
// - 1) / 2 = 639.5 and (720 - 1) / 2 = 359.5.
const CameraIntrinsics kCamera{1000.0, 1000.0, 639.5, 359.5};

// The two boards are alike but for their last number, 10 against 30, so nothing else here can tell
// them apart. The marker length has to agree with the 0.05 that the tests pass to MarkerPrint, or
// the distances come out scaled.
Settings::TargetTracking TrackingSettings() {
  Settings::TargetTracking settings;
  settings.source = "opencv";
  settings.markerLength = 0.05;
  settings.multiBoard = {4, 3, 0.04, 0.01, 10};
  settings.modelBoard = {4, 3, 0.04, 0.01, 30};
  return settings;
}

// A target's pose in the engine's camera space: metres, x to the right, y up and z away from the
// camera.
struct Pose {
  Vector3 position;
  Quaternion rotation;
};

// Poses that face the camera within 35 degrees, at 0.3 to 0.7 m, and keep the target in view.
std::vector<Pose> KnownPoses(int count, unsigned seed) {
  // A fixed seed gives the same poses on each run, so a failure can be repeated.
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<Pose> poses;
  for (int i = 0; i < count; ++i) {
    // Evenly spaced with both ends included: for 24 poses the first is at 0.3 m and the last at
    // 0.7 m. The count must be at least 2, as count - 1 is the divisor.
    const float distance = 0.3f + 0.4f * static_cast<float>(i) / static_cast<float>(count - 1);
    // The sideways range grows with the distance, so the offset in the picture stays bounded: 0.04
    // / 0.3 * 1000 is at most 133 px across, and half of that up or down.
    const Vector3 position(0.04f * distance / 0.3f * unit(random), 0.02f * distance / 0.3f * unit(random), distance);
    // A target's face points along its own +y, so -90 degrees about x turns it square to the
    // camera; the random parts tilt, turn and roll it from there.
    const Vector3 euler(-90.0f + 30.0f * unit(random), 25.0f * unit(random), 20.0f * unit(random));
    poses.push_back({position, Euler(euler)});
  }
  return poses;
}

float AngleDegrees(const Quaternion& a, const Quaternion& b) {
  // A quaternion and its negative are the same rotation, hence the absolute value. Rounding can
  // lift the product just above 1, where acos would give NaN, hence the limit.
  const float w = std::min(1.0f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
  return glm::degrees(2.0f * std::acos(w));
}

// The nearest-rank percentile: of 24 values, ceil(22.8) = 23 picks the second largest, so a single
// outlier is allowed. The list must not be empty, or the index would wrap below zero; callers
// assert that first.
float Percentile95(std::vector<float> values) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(values.size()))) - 1];
}

// The three lists run in step, with one entry for each pose that was seen; a pose that was not
// seen adds to missed alone.
struct Errors {
  std::vector<float> metres;
  std::vector<float> relative;  // of the distance
  std::vector<float> degrees;
  int missed = 0;
};

// Renders each pose and compares what the source reports with the pose it was rendered from. The
// rendering wants OpenCV's axes, while observations come back in the engine's, so the result can
// be compared with the input directly.
Errors Measure(const TargetPrint& print, TargetKind kind, int markerId, const std::vector<Pose>& poses) {
  OpenCvTargetSource source(TrackingSettings());
  Errors errors;
  for (const Pose& pose : poses) {
    const cv::Mat frame =
        RenderTargetView(print, FromCameraSpace(pose.position, pose.rotation), kCamera, kWidth, kHeight);
    const auto seen = source.ObserveImage(frame, kCamera, {{"T", kind, markerId}});
    // A miss leaves no trace in the percentiles, which is why the tests check the count of misses
    // as well.
    if (seen.empty()) {
      ++errors.missed;
      continue;
    }
    const float error = glm::length(seen[0].position - pose.position);
    errors.metres.push_back(error);
    errors.relative.push_back(error / glm::length(pose.position));
    errors.degrees.push_back(AngleDegrees(seen[0].rotation, pose.rotation));
  }
  return errors;
}

TEST(MarkerTracking, TheBoardsPoseIsWithinTwoMillimetresAndHalfADegree) {
  auto detector = MarkerDetector::Create("DICT_4X4_50");
  ASSERT_TRUE(detector.Ok());
  const auto settings = TrackingSettings();
  // The print is made from the same board settings that Measure gives the source; a different
  // layout would show up as a pose error.
  const TargetPrint print = BoardPrint(detector.Value(), settings.multiBoard, 0.01, 0.0002);
  const Errors errors = Measure(print, TargetKind::Multi, -1, KnownPoses(24, 7));
  EXPECT_EQ(errors.missed, 0);
  ASSERT_FALSE(errors.metres.empty());
  RecordProperty("p95_mm", std::to_string(Percentile95(errors.metres) * 1000.0f));
  RecordProperty("p95_degrees", std::to_string(Percentile95(errors.degrees)));
  EXPECT_LE(Percentile95(errors.metres), 0.002f);
  EXPECT_LE(Percentile95(errors.degrees), 0.5f);
}

TEST(MarkerTracking, ASingleMarkersPoseIsWithinOneAndAHalfPercentAndTwoDegrees) {
  auto detector = MarkerDetector::Create("DICT_4X4_50");
  ASSERT_TRUE(detector.Ok());
  const TargetPrint print = MarkerPrint(detector.Value(), 3, 0.05, 0.01, 0.0002);
  const Errors errors = Measure(print, TargetKind::Image, 3, KnownPoses(24, 11));
  EXPECT_EQ(errors.missed, 0);
  ASSERT_FALSE(errors.relative.empty());
  RecordProperty("p95_mm", std::to_string(Percentile95(errors.metres) * 1000.0f));
  RecordProperty("p95_percent", std::to_string(Percentile95(errors.relative) * 100.0f));
  RecordProperty("p95_degrees", std::to_string(Percentile95(errors.degrees)));
  // The limit grows with the distance: 4.5 mm at 0.3 m and 10.5 mm at 0.7 m.
  EXPECT_LE(Percentile95(errors.relative), 0.015f);
  EXPECT_LE(Percentile95(errors.degrees), 2.0f);
}

TEST(MarkerTracking, OnlyTheTargetsOwnMarkersCount) {
  auto detector = MarkerDetector::Create("DICT_4X4_50");
  ASSERT_TRUE(detector.Ok());
  OpenCvTargetSource source(TrackingSettings());
  const auto settings = TrackingSettings();
  const TargetPrint board = BoardPrint(detector.Value(), settings.multiBoard, 0.01, 0.0002);
  const cv::Mat frame =
      RenderTargetView(board, FromCameraSpace({0, 0, 0.4f}, Euler(-90, 0, 0)), kCamera, kWidth, kHeight);
  // All three targets are asked for in one picture that shows the Multi board alone. The Model
  // board has the same layout and the same marker size, so a source that ignored which markers
  // belong to which target would report it too.
  const auto seen = source.ObserveImage(
      frame, kCamera,
      {{"Multi", TargetKind::Multi, -1}, {"Model", TargetKind::Model, -1}, {"Marker", TargetKind::Image, 3}});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "Multi");
}

TEST(MarkerTracking, CameraSpaceAxesRoundTrip) {
  const Vector3 position(0.05f, -0.02f, 0.5f);
  const Quaternion rotation = Euler(-70.0f, 15.0f, 5.0f);
  // The way there and back has to cancel out. That alone would also pass if both conversions
  // shared the same wrong axis, so the second half checks one pose against known directions.
  const TargetObservation back = ToCameraSpace(FromCameraSpace(position, rotation));
  EXPECT_LT(glm::length(back.position - position), 1e-6f);
  EXPECT_LT(AngleDegrees(back.rotation, rotation), 0.01f);
  // A marker square to the camera (OpenCV: z out of its face towards the camera).
  PlanarPose facing;
  // A rotation vector is an axis times an angle in radians. Half a turn about x sends the marker's
  // z to -z, towards the camera, and its y to -y, which is up in the picture because OpenCV's y
  // points down.
  facing.rvec = {CV_PI, 0, 0};
  facing.tvec = {0, 0, 0.4};
  const TargetObservation seen = ToCameraSpace(facing);
  // In the engine a target has +y out of its face and +z towards its top edge.
  const Vector3 out = seen.rotation * Vector3(0, 1, 0);
  const Vector3 top = seen.rotation * Vector3(0, 0, 1);
  EXPECT_NEAR(out.z, -1.0f, 1e-5f);  // the face looks back at the camera
  EXPECT_NEAR(top.y, 1.0f, 1e-5f);   // its top edge is up on screen
}

// A camera-frame source that hands out the frames a test gives it.
class StillFrames final : public CameraFrameSource {
 public:
  // Wraps a copy of the picture in a new frame with the next sequence number, so a reader that
  // still holds the previous frame sees it unchanged.
  void Show(const cv::Mat& image) {
    auto frame = std::make_shared<CameraFrame>();
    frame->width = image.cols;
    frame->height = image.rows;
    // These two pointers enclose just the pixels when the image is whole and continuous; a cut-out
    // of a larger image would not do.
    frame->bgr.assign(image.datastart, image.dataend);
    frame->sequence = ++sequence_;
    frame->focalX = kCamera.focalX;
    frame->focalY = kCamera.focalY;
    frame->centreX = kCamera.centreX;
    frame->centreY = kCamera.centreY;
    latest_ = std::move(frame);
  }
  [[nodiscard]] std::shared_ptr<const CameraFrame> Latest() const override { return latest_; }
  [[nodiscard]] CameraSourceState state() const override { return CameraSourceState::Running; }
  [[nodiscard]] std::string description() const override { return "still frames"; }

 private:
  std::shared_ptr<const CameraFrame> latest_;
  std::uint64_t sequence_ = 0;
};

TEST(MarkerTracking, TheSharedCameraFramesFindAndLoseTheTarget) {
  HeadlessRunner runner;
  auto detector = MarkerDetector::Create("DICT_4X4_50");
  ASSERT_TRUE(detector.Ok());
  const TargetPrint marker = MarkerPrint(detector.Value(), 2, 0.05, 0.01, 0.0002);
  auto frames = std::make_shared<StillFrames>();
  CameraFrames::Install(frames);
  // Intrinsics left at 0 in the settings: the frame's own are used.
  OpenCvTargetSource source(TrackingSettings());
  const std::vector<TargetQuery> queries{{"Front", TargetKind::Image, 2}};
  frames->Show(RenderTargetView(marker, FromCameraSpace({0, 0, 0.35f}, Euler(-80, 0, 0)), kCamera, kWidth, kHeight));
  // No engine loop is stepped in this test, so the newest frame has to be taken by hand after each
  // Show; otherwise Observe would still look at the earlier picture.
  CameraFrames::TakeNewest();
  auto seen = source.Observe(queries, 0.0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NEAR(seen[0].position.z, 0.35f, 0.005f);
  // Plain grey, with no marker to find. One such frame must be enough to drop the target from the
  // result.
  frames->Show(cv::Mat(kHeight, kWidth, CV_8UC3, cv::Scalar(118, 118, 118)));
  CameraFrames::TakeNewest();
  EXPECT_TRUE(source.Observe(queries, 0.1).empty());
}

TEST(MarkerTracking, ATargetInTheSceneIsFoundAndLostWithTheFrames) {
  HeadlessRunner runner;
  auto detector = MarkerDetector::Create("DICT_4X4_50");
  ASSERT_TRUE(detector.Ok());
  const auto settings = TrackingSettings();
  const TargetPrint board = BoardPrint(detector.Value(), settings.modelBoard, 0.01, 0.0002);
  auto frames = std::make_shared<StillFrames>();
  CameraFrames::Install(frames);
  TargetTracker::Install(std::make_shared<OpenCvTargetSource>(settings));
  std::vector<std::string> events;
  Ref<ModelTargetBehaviour> model;
  runner.AddScene("Tracking", [&](Scene&) {
    Ref<SceneObject> object = SceneObject::Create("ModelTarget");
    model = object->AddComponent<ModelTargetBehaviour>();
    model->targetName = "ModelTarget";
    Ref<TargetEventHandler> handler = object->AddComponent<TargetEventHandler>();
    handler->OnTargetFound.AddListener([&] { events.push_back("found"); });
    handler->OnTargetLost.AddListener([&] { events.push_back("lost"); });
  });
  const cv::Mat blank(kHeight, kWidth, CV_8UC3, cv::Scalar(118, 118, 118));
  // The blank picture is up before the scene loads, so the empty list below shows that a target
  // which was not yet seen raises no lost event.
  frames->Show(blank);
  runner.LoadScene("Tracking");
  runner.Step(2);
  EXPECT_TRUE(events.empty());
  frames->Show(RenderTargetView(board, FromCameraSpace({0.01f, 0, 0.5f}, Euler(-70, 5, 0)), kCamera, kWidth, kHeight));
  runner.Step(3);
  // Three steps but one entry: the event marks the change and is not repeated while the target
  // stays in view.
  EXPECT_EQ(events, (std::vector<std::string>{"found"}));
  EXPECT_NEAR(model->transform()->position().z, 0.5f, 0.005f);  // no camera: at the world's origin
  frames->Show(blank);
  runner.Step(3);
  EXPECT_EQ(events, (std::vector<std::string>{"found", "lost"}));
  // The installed source is global; leaving it in place would let a later test see these frames.
  CameraFrames::Install(nullptr);
}

// A single marker seen nearly square-on fits two poses almost equally well (its plane tilted one
// way or the mirror way, about twice the tilt apart); with a little wobble of the corners from
// frame to frame, a tracker that takes whichever fits best flips between them. Each row: a 5 cm
// marker tilted away from square-on, swaying by a degree and a centimetre, 36 frames at 30 per
// second with Gaussian noise on its corners.
TEST(MarkerTracking, ASingleMarkerSeenNearlySquareOnDoesNotFlipBetweenItsTwoPoses) {
  const struct {
    const char* name;
    float distance;
    float tiltDegrees;
    double noisePixels;
  } kCases[] = {
      {"tilted 10 degrees at 1.2 m, 0.15 px of noise", 1.2f, 10.0f, 0.15},
      {"tilted 10 degrees at 1 m, 0.2 px of noise", 1.0f, 10.0f, 0.2},
      {"tilted 12 degrees at 1 m, 0.2 px of noise", 1.0f, 12.0f, 0.2},
      {"tilted 15 degrees at 1.2 m, 0.3 px of noise", 1.2f, 15.0f, 0.3},
  };
  HeadlessRunner runner;
  auto detector = MarkerDetector::Create("DICT_4X4_50");
  ASSERT_TRUE(detector.Ok());
  const TargetPrint marker = MarkerPrint(detector.Value(), 4, 0.05, 0.01, 0.0002);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto frames = std::make_shared<StillFrames>();
    CameraFrames::Install(frames);
    // A new source for each case, so no pose remembered from the last one helps or misleads it.
    OpenCvTargetSource source(TrackingSettings());
    const std::vector<TargetQuery> queries{{"Card", TargetKind::Image, 4}};
    std::mt19937 random(7);
    std::optional<Quaternion> previous;
    int flips = 0;
    float worstErrorDegrees = 0.0f;
    constexpr int kFrames = 36;
    for (int i = 0; i < kFrames; ++i) {
      // One full sway over the 36 frames, which is 10 degrees of phase per frame.
      const float phase = 2.0f * 3.14159265f * static_cast<float>(i) / kFrames;
      // Frame 0 is tilted by exactly tiltDegrees; the sine then adds up to one degree about x and
      // y together.
      const Vector3 euler = Vector3(-90.0f + c.tiltDegrees, 0, 0) + Vector3(1, 1, 0) * std::sin(phase);
      const Pose truth{{0.01f * std::cos(phase), 0.005f, c.distance}, Euler(euler)};
      frames->Show(RenderNoisyTargetView(marker, FromCameraSpace(truth.position, truth.rotation), kCamera, kWidth,
                                         kHeight, c.noisePixels, random));
      CameraFrames::TakeNewest();
      const auto seen = source.Observe(queries, i / 30.0);
      ASSERT_EQ(seen.size(), 1u) << "frame " << i;
      // The true pose turns by a fifth of a degree a frame at most.
      if (previous && AngleDegrees(*previous, seen[0].rotation) > c.tiltDegrees) ++flips;
      worstErrorDegrees = std::max(worstErrorDegrees, AngleDegrees(truth.rotation, seen[0].rotation));
      previous = seen[0].rotation;
    }
    EXPECT_EQ(flips, 0);
    // Catches a tracker that settles on the mirrored pose in the first frame and stays there,
    // which has no flips. For a tilt of 10 degrees the limit is 6, while the mirrored pose is
    // about 20 off.
    EXPECT_LT(worstErrorDegrees, c.tiltDegrees * 0.6f) << "on the mirrored pose";
  }
  CameraFrames::Install(nullptr);
}

TEST(MarkerTracking, NoCameraNoIntrinsicsOrAnUnknownDictionaryFindNothingAndSayWhy) {
  HeadlessRunner runner;
  LogCapture log;
  const std::vector<TargetQuery> queries{{"Front", TargetKind::Image, 2}};
  CameraFrames::Install(nullptr);
  OpenCvTargetSource source(TrackingSettings());
  // Two calls, so that the count below can tell a message given once from one given per frame.
  EXPECT_TRUE(source.Observe(queries, 0.0).empty());
  EXPECT_TRUE(source.Observe(queries, 0.1).empty());
  EXPECT_EQ(log.Count("no camera source"), 1u);  // once, not every frame

  auto frames = std::make_shared<StillFrames>();
  CameraFrames::Install(frames);
  cv::Mat blank(kHeight, kWidth, CV_8UC3, cv::Scalar(0, 0, 0));
  frames->Show(blank);
  // The frame was created as a non-const object, so writing through the cast pointer is allowed.
  // It clears the focal lengths, and as TrackingSettings gives none either, the source has nothing
  // to fall back on.
  auto frame = std::const_pointer_cast<CameraFrame>(frames->Latest());
  frame->focalX = frame->focalY = 0.0;
  CameraFrames::TakeNewest();
  EXPECT_TRUE(source.Observe(queries, 0.2).empty());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no camera intrinsics"));

  auto settings = TrackingSettings();
  settings.dictionary = "DICT_9X9_7";
  // Creating the source raises no failure here; the bad name is reported by Observe. The current
  // frame still has no focal length, yet the dictionary must be named.
  OpenCvTargetSource unknown(settings);
  EXPECT_TRUE(unknown.Observe(queries, 0.3).empty());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "unknown marker dictionary \"DICT_9X9_7\""));
  CameraFrames::Install(nullptr);
}

}  // namespace
}  // namespace quarvel
