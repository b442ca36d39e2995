/*
 * Checks face tracking against real pictures and the filter on plain numbers. The fixture tests
 * share one tracker without smoothing, so they must reset it wherever an earlier picture could
 * sway a new pose. Poses are judged by known changes: the same face is shifted, scaled or rolled,
 * and the pose has to move by the amount that geometry predicts. The smoothing test keeps a
 * tracker of its own and feeds it a run of frames without a reset, because there the history is
 * what is tested. Tests on the fixture are skipped when the pictures or the model are absent; the
 * last two tests need neither.
 */
#include "platform/ar/FaceTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/ar/FaceFixtures.h"
#include "platform/core/Settings.h"

namespace quarvel {
namespace {

using testing::FixturesPresent;

// A failed creation is recorded as a test failure and gives null, so callers must check the
// pointer before they use it.
std::unique_ptr<FaceTracker> MakeTracker(bool smooth = false) {
  FaceTrackerOptions options;
  options.landmarkModel = testing::kModel.string();
  options.smooth = smooth;
  options.detectEveryFrames = 1;
  auto tracker = FaceTracker::Create(options);
  EXPECT_TRUE(tracker) << tracker.GetError().message;
  // Value() is called on an rvalue so that the move-only pointer can leave the result.
  return tracker ? std::move(tracker).Value() : nullptr;
}

// The raw pose of a frame, detected afresh.
FacePose PoseOf(FaceTracker& tracker, const cv::Mat& image) {
  // The shared tracker has seen other pictures, and each call here passes time 0.0, so without the
  // reset the pose could depend on what ran before.
  tracker.Reset();
  auto result = tracker.Process(testing::ToFrame(image), 0.0);
  EXPECT_TRUE(result) << "no face found";
  return result ? result->raw : FacePose{};
}

class FaceTrackerOnFixtures : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test meets the null tracker_.
    if (!FixturesPresent()) GTEST_SKIP() << "dlib's example faces or the landmark model are not installed";
    // The model takes half a second to load: the suite shares one tracker.
    if (!shared_) shared_ = MakeTracker();
    ASSERT_TRUE(shared_);
    tracker_ = shared_.get();
  }
  // Frees the model after the suite's last test instead of at the end of the program.
  static void TearDownTestSuite() { shared_.reset(); }
  static inline std::unique_ptr<FaceTracker> shared_;
  FaceTracker* tracker_ = nullptr;
};

TEST_F(FaceTrackerOnFixtures, LandmarksFromTheDatasetBoxesMatchItsAnnotations) {
  double total = 0.0;
  int count = 0;
  for (const auto& face : testing::ReadAnnotations()) {
    const cv::Mat image = cv::imread((testing::kFaces / face.file).string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty()) << face.file;
    // The box comes from the dataset, so an error of the face detector cannot enter the mean.
    const auto landmarks = tracker_->Landmarks(testing::ToFrame(image), face.box);
    for (std::size_t i = 0; i < 68; ++i) {
      total += glm::length(landmarks[i] - face.landmarks[i]);
      ++count;
    }
  }
  // More than 680 points means at least eleven faces; it also keeps the divisions below away from
  // zero.
  ASSERT_GT(count, 68 * 10);
  std::cout << "mean landmark error " << total / count << " px over " << count / 68 << " faces\n";
  EXPECT_LT(total / count, 1.0) << "mean landmark error in pixels";
}

TEST_F(FaceTrackerOnFixtures, ThePoseFollowsShiftsScalesAndRollsOfTheImage) {
  const FacePose base = PoseOf(*tracker_, testing::FaceFrame());
  ASSERT_GT(base.position.z, 0.1f);
  ASSERT_LT(base.position.z, 3.0f);
  const float focal = static_cast<float>(FocalLengthForFieldOfView(480, 50.0));

  // 20 px to the right in the image: 20·Z/f to the right in camera space.
  const FacePose shifted = PoseOf(*tracker_, testing::FaceFrame(20.0));
  // At Z = 1 m and f = 500 px this would be 0.04 m, and the tolerance of a tenth 4 mm.
  const float expected = 20.0f * base.position.z / focal;
  EXPECT_NEAR(shifted.position.x - base.position.x, expected, 0.1f * expected);

  // The face at 0.9 of its size is 1/0.9 as far away.
  const FacePose smaller = PoseOf(*tracker_, testing::FaceFrame(0.0, 0.9));
  EXPECT_NEAR(smaller.position.z, base.position.z / 0.9f, 0.05f * base.position.z / 0.9f);

  // A 10° roll of the image turns the head 10° about the view axis.
  const FacePose rolled = PoseOf(*tracker_, testing::FaceFrame(0.0, 1.0, 10.0));
  EXPECT_NEAR(AngleBetween(base.rotation, rolled.rotation), 10.0f, 2.0f);
}

TEST_F(FaceTrackerOnFixtures, AFrontalFaceLooksAtTheCameraInTheEnginesSpace) {
  const FacePose pose = PoseOf(*tracker_, testing::FaceFrame());
  // The face's +z points back at the camera and its +y up the image (OpenCV's y-down undone).
  const Vector3 outOfFace = pose.rotation * vec3::kForward;
  const Vector3 up = pose.rotation * vec3::kUp;
  // The components of a turned unit vector are cosines: 0.7 allows about 45 degrees away from the
  // view axis.
  EXPECT_LT(outOfFace.z, -0.7f);
  EXPECT_GT(up.y, 0.7f);
}

// The generic face model fits a real face's landmarks to a few pixels; landmarks that no head
// could make (the mouth moved up beside the eyes) miss any pose by far more.
TEST_F(FaceTrackerOnFixtures, ThePosesReprojectionErrorIsSmallForRealFacesAndLargeForDistortedLandmarks) {
  std::vector<float> errors;
  std::vector<float> distorted;
  for (const auto& face : testing::ReadAnnotations()) {
    const cv::Mat image = cv::imread((testing::kFaces / face.file).string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty()) << face.file;
    const CameraFrame frame = testing::ToFrame(image);
    tracker_->Reset();
    std::array<Vector2, 68> landmarks = tracker_->Landmarks(frame, face.box);
    const auto pose = tracker_->SolvePose(landmarks, frame);
    if (!pose) continue;
    errors.push_back(pose->reprojectionErrorPixels);
    // In the 68-point layout 36 and 45 are the outer eye corners. Dividing by their distance makes
    // large and small faces comparable.
    const float eyes = glm::length(landmarks[36] - landmarks[45]);
    // Image y grows downwards, so subtracting lifts points 48 to 67, the mouth. With eyes 100 px
    // apart it rises by 60 px.
    for (std::size_t i = 48; i < 68; ++i) landmarks[i].y -= 0.6f * eyes;  // the mouth up by most of the eyes' span
    // Without this the solver could start the bent face from the pose of the real one.
    tracker_->Reset();
    const auto bent = tracker_->SolvePose(landmarks, frame);
    if (bent) distorted.push_back(bent->reprojectionErrorPixels / eyes);
    // Done after the second solve but whether or not it succeeded, so no entry stays in pixels.
    errors.back() /= eyes;
  }
  ASSERT_GE(errors.size(), 10u);
  std::sort(errors.begin(), errors.end());
  std::sort(distorted.begin(), distorted.end());
  std::cout << "reprojection error over the eyes' span: median " << errors[errors.size() / 2] << ", worst "
            << errors.back() << "; distorted: least " << distorted.front() << "\n";
  EXPECT_LT(errors[errors.size() / 2], 0.08f);
  // The default share above which a face is held lies between the two.
  const double holdAbove = Settings::Ar{}.holdAboveErrorPercent / 100.0;
  EXPECT_LT(errors.back(), holdAbove);
  EXPECT_GT(distorted.front(), holdAbove);
}

TEST_F(FaceTrackerOnFixtures, SmoothingCutsTheJitterOfANoisyStillFace) {
  auto smooth = MakeTracker(true);
  ASSERT_TRUE(smooth);
  cv::RNG random(7);
  std::vector<FaceResult> results;
  for (int i = 0; i < 60; ++i) {
    cv::Mat noisy = testing::FaceFrame();
    // Signed 16-bit values hold negative noise and sums above 255; the conversion back clamps
    // them, so 254 + 5 becomes 255 and does not wrap round to 3.
    cv::Mat noise(noisy.size(), CV_16SC3);
    random.fill(noise, cv::RNG::NORMAL, 0, 3);
    cv::Mat wide;
    noisy.convertTo(wide, CV_16SC3);
    wide += noise;
    wide.convertTo(noisy, CV_8UC3);
    auto result = smooth->Process(testing::ToFrame(noisy, static_cast<std::uint64_t>(i + 1)), i / 30.0);
    ASSERT_TRUE(result) << "frame " << i;
    if (i >= 10) results.push_back(*result);  // after the filter settled
  }
  // Positions are measured from their mean, in millimetres, and rotations from the first kept
  // result, which spares averaging rotations. Raw and filtered poses come from the same results,
  // so both saw the same noise.
  const auto spread = [&](auto pick) {
    Vector3 mean(0.0f);
    for (const auto& r : results) mean += pick(r).position;
    mean /= static_cast<float>(results.size());
    float millimetres = 0.0f;
    float degrees = 0.0f;
    for (const auto& r : results) {
      millimetres += glm::length(pick(r).position - mean) * 1000.0f;
      degrees += AngleBetween(pick(r).rotation, pick(results.front()).rotation);
    }
    return std::pair(millimetres / results.size(), degrees / results.size());
  };
  const auto [rawMm, rawDegrees] = spread([](const FaceResult& r) { return r.raw; });
  const auto [filteredMm, filteredDegrees] = spread([](const FaceResult& r) { return r.pose; });
  RecordProperty("raw_mm", std::to_string(rawMm));
  RecordProperty("filtered_mm", std::to_string(filteredMm));
  RecordProperty("raw_degrees", std::to_string(rawDegrees));
  RecordProperty("filtered_degrees", std::to_string(filteredDegrees));
  std::cout << "jitter raw " << rawMm << " mm, " << rawDegrees << " deg; filtered " << filteredMm << " mm, "
            << filteredDegrees << " deg\n";
  EXPECT_LT(filteredMm, rawMm);
  EXPECT_LT(filteredDegrees, rawDegrees);
}

TEST(FaceTracker, AMissingOrBadModelFileIsAnErrorNamingIt) {
  const auto bad = std::filesystem::temp_directory_path() / "quarvel-not-a-model.dat";
  // The stream is a temporary, closed at the semicolon, so the text is on disk before Create reads
  // it.
  std::ofstream(bad) << "not a model";
  for (const std::string& path : {std::string("/nonexistent/model.dat"), bad.string()}) {
    FaceTrackerOptions options;
    options.landmarkModel = path;
    auto tracker = FaceTracker::Create(options);
    ASSERT_FALSE(tracker);
    EXPECT_NE(tracker.GetError().message.find(path), std::string::npos) << tracker.GetError().message;
  }
  std::filesystem::remove(bad);
}

TEST(OneEuroFilter, PassesAStepThroughAndSmoothsSmallWiggles) {
  OneEuroFilter filter(1.0, 0.0, 1.0);
  EXPECT_DOUBLE_EQ(filter.Filter(5.0, 0.0), 5.0) << "the first value passes";
  double last = 5.0;
  // The last input is 5.1, so ending within 0.05 of 5.0 means that at least half of the wiggle is
  // gone.
  for (int i = 1; i <= 30; ++i) last = filter.Filter(i % 2 == 0 ? 5.1 : 4.9, i / 30.0);
  EXPECT_NEAR(last, 5.0, 0.05);
}

}  // namespace
}  // namespace quarvel
