// Camera calibration on rendered views of the ChArUco sheet through a camera of known
// intrinsics: the fit recovers them, and view sets that cannot determine them are refused with
// a reason.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <thread>
#include <variant>

#include "platform/ar/CameraCalibration.h"
#include "platform/ar/CharucoCalibration.h"
#include "platform/ar/OpenCvCameraSource.h"
#include "platform/ar/OpenCvTargetSource.h"
#include "platform/ar/TargetPictures.h"
#include "platform/core/Log.h"
#include "platform/core/SafeFiles.h"
#include "platform/engine/HeadlessRunner.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

// The centre is 12.3 px and 4.2 px away from the middle of the picture, more than the 2 px allowed
// below, so a fit that just assumed the middle would fail.
const CameraIntrinsics kCamera{1046.0, 1052.0, 652.3, 355.8, {}};
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Pose {
  cv::Vec3d centre;  // metres, OpenCV camera space
  cv::Vec3d tilt;    // degrees about x, y, z
};

// Held up to the camera all over the picture, near and far, tilted every way.
const Pose kGoodPoses[] = {
    {{0.0, 0.0, 0.50}, {0, 0, 0}},         {{-0.14, -0.05, 0.55}, {20, -25, 5}},   {{0.14, -0.05, 0.55}, {-20, 25, -5}},
    {{-0.14, 0.06, 0.55}, {-25, -20, 85}}, {{0.14, 0.06, 0.55}, {25, 20, 90}},     {{0.0, -0.07, 0.60}, {30, 0, 0}},
    {{0.0, 0.07, 0.60}, {-30, 0, 0}},      {{-0.12, 0.0, 0.50}, {0, -35, 90}},     {{0.12, 0.0, 0.50}, {0, 35, 90}},
    {{-0.05, 0.02, 0.42}, {15, 15, 10}},   {{0.06, -0.02, 0.45}, {-15, -15, -10}}, {{0.0, 0.0, 0.65}, {10, -30, 45}},
    {{0.10, 0.04, 0.58}, {-10, 30, -45}},  {{-0.10, -0.04, 0.58}, {28, 12, 0}},
};

struct Rig {
  // Members are initialised in the order they are declared, whatever the order here, so `sheet`
  // must stay the first of them: both the detector and the print are made from it.
  Rig() : detector(SheetDetector::Create(sheet).Value()), print(PrintSheet(sheet, 0.000125, 0.01)) {}
  // Renders the sheet at the pose through kCamera and detects its corners in that picture, so the
  // views carry the detector's own small errors and not ideal points.
  [[nodiscard]] CalibrationView View(const Pose& pose) const {
    return detector.Detect(
        RenderSheetView(sheet, print, SheetPoseFacingCamera(sheet, pose.centre, pose.tilt), kCamera, kWidth, kHeight));
  }
  CalibrationSheet sheet;
  SheetDetector detector;
  SheetPrint print;
};

TEST(CameraCalibration, RecoversKnownIntrinsicsFromRenderedViews) {
  const Rig rig;
  std::vector<CalibrationView> views;
  for (const Pose& pose : kGoodPoses) {
    CalibrationView view = rig.View(pose);
    // EXPECT lets the loop go on, so one run names every pose that shows too few corners. The pose
    // number is the count of views kept so far, which equals its index.
    EXPECT_GE(static_cast<int>(view.ids.size()), kMinViewCorners) << "pose " << views.size();
    views.push_back(std::move(view));
  }
  // No two poses may count as the same view, or the fit would have less to work with than the list
  // suggests.
  EXPECT_EQ(DistinctViews(views, {kWidth, kHeight}), static_cast<int>(views.size()));
  EXPECT_GT(CoverageOf(views, {kWidth, kHeight}).fraction(), 0.9);

  const auto outcome = Calibrate(rig.detector, views, {kWidth, kHeight});
  // The message is only evaluated when the check fails, which is when the outcome holds a refusal;
  // on success std::get for the refusal would throw.
  ASSERT_TRUE(std::holds_alternative<CalibrationResult>(outcome)) << std::get<CalibrationRefusal>(outcome).message;
  const CalibrationResult& result = std::get<CalibrationResult>(outcome);
  EXPECT_NEAR(result.intrinsics.focalX, kCamera.focalX, 0.01 * kCamera.focalX);
  EXPECT_NEAR(result.intrinsics.focalY, kCamera.focalY, 0.01 * kCamera.focalY);
  EXPECT_NEAR(result.intrinsics.centreX, kCamera.centreX, 2.0);
  EXPECT_NEAR(result.intrinsics.centreY, kCamera.centreY, 2.0);
  EXPECT_LT(result.rmsPixels, 0.5);
  // All 14 views must have gone into the fit, none dropped on the way.
  EXPECT_EQ(result.views, static_cast<int>(views.size()));
  // A pinhole camera: next to no distortion found.
  EXPECT_LT(std::abs(result.intrinsics.distortion[0]), 0.05);
}

TEST(CameraCalibration, RefusesViewsThatCannotDetermineTheCamera) {
  const Rig rig;
  // The first six good poses: each is fine by itself, so only their number can be the reason for
  // the refusal.
  std::vector<Pose> few(std::begin(kGoodPoses), std::begin(kGoodPoses) + 6);
  // One place and one tilt, the sheet barely moving between captures.
  std::vector<Pose> still;
  // Six positions, each used twice, at most 4 mm apart sideways and 1 mm up or down. At half a
  // metre that is about 0.004 × 1046 / 0.5 = 8.4 px and 2.1 px, so the twelve count as one view.
  for (int i = 0; i < 12; ++i) still.push_back({{0.002 * (i % 3), 0.001 * (i % 2), 0.5}, {10, 10, 0}});
  // All over the picture, but always square to the camera.
  std::vector<Pose> flat;
  // x runs from -0.15 to 0.18 m, y takes three values and the distance four, so there are enough
  // views in different places. What is left to refuse is the tilt, which is zero throughout.
  for (int i = 0; i < 12; ++i)
    flat.push_back({{-0.15 + 0.03 * i, 0.05 * ((i % 3) - 1), 0.5 + 0.02 * (i % 4)}, {0, 0, 0}});
  const struct {
    const char* name;
    std::vector<Pose> poses;
    const char* reason;
  } kCases[] = {
      {"too few", few, "Poucas vistas para calibrar: são precisas pelo menos 10 e há 6."},
      {"the same view again", still, "Vistas parecidas demais: só 1 das 12 diferem entre si"},
      {"one tilt only", flat, "Vistas parecidas demais: a folha aparece sempre com a mesma inclinação."},
  };
  // Each reason is compared with the start of the message only, so a reason may stop in the middle
  // of a sentence.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<CalibrationView> views;
    for (const Pose& pose : c.poses) views.push_back(rig.View(pose));
    const auto outcome = Calibrate(rig.detector, views, {kWidth, kHeight});
    ASSERT_TRUE(std::holds_alternative<CalibrationRefusal>(outcome));
    EXPECT_EQ(std::get<CalibrationRefusal>(outcome).message.rfind(c.reason, 0), 0u)
        << std::get<CalibrationRefusal>(outcome).message;
  }
}

TEST(CameraCalibration, TheSheetPrintsAtTrueScaleWithItsSizeOnIt) {
  const auto folder = testing::NewTempFolder("sheet");
  ASSERT_TRUE(WriteCalibrationSheet(folder).Ok());
  // The picture is an A4 page at 300 dpi whose squares measure 30 mm.
  const cv::Mat page = cv::imread((folder / "calibration-sheet.png").string(), cv::IMREAD_GRAYSCALE);
  // A4 is 210 × 297 mm: 210 / 25.4 × 300 = 2480.3 and 297 / 25.4 × 300 = 3507.9, rounded to whole
  // pixels.
  ASSERT_EQ(page.cols, 2480);
  ASSERT_EQ(page.rows, 3508);
  const CalibrationSheet sheet;
  const CalibrationView view = SheetDetector::Create(sheet).Value().Detect(page);
  // Every inner corner has to be found, so the loop below compares the whole grid and cannot pass
  // on an empty view.
  ASSERT_EQ(static_cast<int>(view.ids.size()), sheet.cornerCount());
  // For 30 mm squares this is 0.03 / (0.0254 / 300) = 354.3 pixels.
  const double pixelsPerSquare = sheet.squareMetres / (0.0254 / 300.0);
  for (std::size_t i = 0; i + 1 < view.ids.size(); ++i) {
    // Only neighbours in one row are a square apart. A row has squaresX - 1 corners, so with 4 to
    // a row, ids 3 and 4 would be skipped: 4 % 4 is 0, and id 4 begins the next row.
    if (view.ids[i + 1] != view.ids[i] + 1 || (view.ids[i] + 1) % (sheet.squaresX - 1) == 0) continue;
    EXPECT_NEAR(cv::norm(view.corners[i + 1] - view.corners[i]), pixelsPerSquare, 1.0);
  }
  // The vector page: A4 in points, the size written on it.
  const std::string pdf = ReadFileSafely(folder / "calibration-sheet.pdf", 1 << 22).Value();
  EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  // The A4 sides in points: 210 / 25.4 × 72 = 595.276 and 297 / 25.4 × 72 = 841.890.
  EXPECT_NE(pdf.find("/MediaBox [0 0 595.276 841.890]"), std::string::npos);
  EXPECT_NE(pdf.find("quadrados de 30 mm"), std::string::npos);
  // The file holds the accented letters as octal escapes, \340 for à and \341 for á, so the search
  // needs the backslashes themselves.
  EXPECT_NE(pdf.find("sem ajustar \\340 p\\341gina"), std::string::npos);
  // The match begins at the line break, so one is added to reach the "x" of the table, the byte
  // offset that startxref must give. If the table is absent, npos + 1 wraps to 0 and the next
  // check fails.
  const std::size_t xref = pdf.find("\nxref\n") + 1;
  EXPECT_NE(pdf.find("startxref\n" + std::to_string(xref) + "\n"), std::string::npos);
}

TEST(CameraCalibration, KeptPerCameraAndSizeAndUsedForThatCamerasFramesAndMarkers) {
  HeadlessRunner runner;
  const auto data = testing::NewTempFolder("calibration");
  const auto clip = data / "clip";
  std::filesystem::create_directories(clip);
  // The multi board 0.45 m in front of a camera of f = 1000 px.
  Settings::TargetTracking targets;
  const CameraFrame shot = RenderBoardFrame(targets, TargetKind::Multi, {0, 0, 0.45f}, {-70, 0, 0}, 1000.0, 640, 480);
  // cv::Mat has no constructor for const pixels; the cast does no harm because imwrite only reads
  // them. The Mat borrows the buffer of `shot`, which lives on through the call.
  ASSERT_TRUE(cv::imwrite((clip / "frame.png").string(),
                          cv::Mat(480, 640, CV_8UC3, const_cast<std::uint8_t*>(shot.bgr.data()))));

  CameraCalibration::UseFolder(data);
  // The name must equal the one the camera source gives its frames for this folder, as checked
  // further down.
  const CameraCalibration calibrated{"images clip", 640, 480, 1000.0, 1000.0, 319.5, 239.5, {}, 0.12, 12, ""};
  ASSERT_TRUE(CameraCalibration::Save(calibrated).Ok());
  // The same camera at twice the size, so its focal length doubles. It must be kept beside the
  // first entry, not replace it.
  CameraCalibration larger = calibrated;
  larger.width = 1280;
  larger.height = 960;
  larger.focalX = larger.focalY = 2000.0;
  ASSERT_TRUE(CameraCalibration::Save(larger).Ok());
  // Read back from the file, as at the next start.
  CameraCalibration::UseFolder(data / "elsewhere");
  EXPECT_FALSE(CameraCalibration::ForCamera("images clip", 640, 480));
  CameraCalibration::UseFolder(data);
  ASSERT_TRUE(CameraCalibration::ForCamera("images clip", 640, 480));
  EXPECT_EQ(CameraCalibration::ForCamera("images clip", 640, 480)->focalX, 1000.0);
  EXPECT_FALSE(CameraCalibration::ForCamera("images clip", 800, 600));
  EXPECT_FALSE(CameraCalibration::ForCamera("webcam 0", 640, 480));
  EXPECT_EQ(CameraCalibration::All().size(), 2u);

  // A wide field of view guesses f = 320 px; the stored calibration replaces the guess.
  OpenCvCameraSource::Options options;
  options.kind = OpenCvCameraSource::Kind::Images;
  options.path = clip.string();
  options.fieldOfView = 90.0;
  auto camera = std::make_shared<OpenCvCameraSource>(options);
  // Frames arrive from the source in their own time, so this polls for up to 2000 waits of 1 ms.
  // Running out is reported by the check on `frame`.
  for (int i = 0; i < 2000 && !camera->Latest(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::shared_ptr<const CameraFrame> frame = camera->Latest();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->calibrated);
  EXPECT_EQ(frame->camera, "images clip");
  EXPECT_EQ(frame->focalX, 1000.0);

  // The settings' intrinsics give way to the calibration too.
  targets.focalX = targets.focalY = 600.0;
  CameraFrames::Install(camera);
  // The installed camera's newest frame has to be taken before Observe, which looks for the
  // markers in it.
  CameraFrames::TakeNewest();
  OpenCvTargetSource markers(targets);
  const auto seen = markers.Observe({{"MultiTarget", TargetKind::Multi, 0}}, 0.0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NEAR(seen[0].position.z, 0.45f, 0.005f);
  // The installed camera and the calibration folder are static state, so both are cleared for the
  // tests that follow.
  CameraFrames::Install(nullptr);
  CameraCalibration::UseFolder({});
}

TEST(CameraCalibration, AStoreThatCannotBeReadCountsNoCameraAsCalibrated) {
  HeadlessRunner runner;
  LogCapture log;
  const auto data = testing::NewTempFolder("calibration");
  // Well-formed JSON whose camera is a number instead of a name, so it is the content that is
  // refused and not the syntax.
  ASSERT_TRUE(WriteFileAtomically(data / CameraCalibration::kFileName, "{\"cameras\": [{\"camera\": 3}]}").Ok());
  CameraCalibration::UseFolder(data);
  EXPECT_FALSE(CameraCalibration::ForCamera("webcam 0", 640, 480));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "is not a calibration store"));
  // Saving starts the store again rather than keeping what it could not read.
  const CameraCalibration calibrated{
      "webcam 0", 640, 480, 800.0, 800.0, 320.0, 240.0, {0.1, -0.2, 0, 0, 0}, 0.3, 11, "2027-01-05T00:30:00Z"};
  ASSERT_TRUE(CameraCalibration::Save(calibrated).Ok());
  // Reads the file itself rather than asking the store, so this shows what reached the disk.
  const auto back = CalibrationsFromJson(ReadFileSafely(data / CameraCalibration::kFileName, 1 << 20).Value());
  ASSERT_TRUE(back.Ok());
  // Exactly one entry, equal in every compared field: the unreadable one is gone and the
  // distortion and time survive being written and read.
  EXPECT_EQ(back.Value(), std::vector<CameraCalibration>{calibrated});
  CameraCalibration::UseFolder({});
}

}  // namespace
}  // namespace quarvel
