/*
 * Turns flat prints of the targets into picture files and camera frames. A print from BoardPrint
 * or MarkerPrint is either laid on a captioned sheet for the printer or passed to RenderTargetView
 * with a pose and a camera. Sheets and sequence frames reach the disk through Write, and the first
 * error ends the call with the earlier files left in place. A sequence also records its poses as
 * text in the form ParseTargetReplay reads. Each entry point creates its own detector from the
 * settings' dictionary, so calls share no state.
 */
#include "platform/ar/TargetPictures.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ar/TargetFrames.h"

namespace quarvel {

namespace {

constexpr double kPrintDpi = 300.0;
// 0.0254 / 300 is about 0.0000847 m a pixel, so the 10 mm margin of the sheets takes about 118
// pixels.
constexpr double kMetresPerInch = 0.0254;

// imwrite can fail by returning false or by throwing; both become a kIo error with the path in it,
// so callers have one Status to check.
Status Write(const std::filesystem::path& path, const cv::Mat& image) {
  try {
    if (cv::imwrite(path.string(), image)) return OkStatus();
  } catch (const cv::Exception& e) {
    return Error(errc::kIo, "cannot write " + path.string() + ": " + e.what());
  }
  return Error(errc::kIo, "cannot write " + path.string());
}

// A sheet with a caption under the target.
cv::Mat Sheet(const TargetPrint& print, const std::string& caption) {
  // The 120 extra rows hold the caption, whose baseline lies 70 rows below the print. The sheet is
  // at least 900 pixels wide to give the text room, and a narrower print is centred: one of 640
  // pixels starts at column 130.
  cv::Mat sheet(print.image.rows + 120, std::max(print.image.cols, 900), CV_8UC1, cv::Scalar(255));
  print.image.copyTo(sheet(cv::Rect((sheet.cols - print.image.cols) / 2, 0, print.image.cols, print.image.rows)));
  cv::putText(sheet, caption, {40, print.image.rows + 70}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(0), 2);
  return sheet;
}

std::string BoardCaption(const char* name, const Settings::MarkerBoard& board, const char* use) {
  char text[160];
  // The last id assumes that ids run on from firstMarker without gaps: 5 x 7 markers from id 10
  // end at 10 + 35 - 1 = 44. Text beyond 159 characters is cut off.
  std::snprintf(text, sizeof text, "%s: %d x %d markers of %.0f mm (ids %d-%d)%s, 300 dpi", name, board.markersX,
                board.markersY, board.markerLength * 1000.0, board.firstMarker,
                board.firstMarker + board.markersX * board.markersY - 1, use);
  return text;
}

}  // namespace

Status WriteMarkerSheets(const std::filesystem::path& folder, const Settings::TargetTracking& settings) {
  Result<MarkerDetector> detector = MarkerDetector::Create(settings.dictionary);
  if (!detector) return detector.GetError();
  const double metresPerPixel = kMetresPerInch / kPrintDpi;
  if (Status s = Write(folder / "marker-sheet-multi.png",
                       Sheet(BoardPrint(detector.Value(), settings.multiBoard, 0.01, metresPerPixel),
                             BoardCaption("MultiTarget", settings.multiBoard, "")));
      !s) {
    return s;
  }
  if (Status s = Write(folder / "marker-sheet-model.png",
                       Sheet(BoardPrint(detector.Value(), settings.modelBoard, 0.01, metresPerPixel),
                             BoardCaption("ModelTarget", settings.modelBoard, ", fixed to the model")));
      !s) {
    return s;
  }
  // The image targets: eight markers, two a row.
  cv::Mat markers(4 * 1000, 2 * 900, CV_8UC1, cv::Scalar(255));
  for (int id = 0; id < 8; ++id) {
    const TargetPrint print = MarkerPrint(detector.Value(), id, settings.markerLength, 0.01, metresPerPixel);
    // Each marker is centred in a cell of 900 x 1000 pixels: id 5 has column 1 and row 2, so its
    // cell starts at (900, 2000). A cell is 76.2 mm wide at 300 dpi, which leaves about 56 mm for
    // the marker between its two margins. The print must fit, since OpenCV throws for a rectangle
    // that leaves the sheet.
    const int x = (id % 2) * 900 + (900 - print.image.cols) / 2;
    const int y = (id / 2) * 1000 + 40;
    print.image.copyTo(markers(cv::Rect(x, y, print.image.cols, print.image.rows)));
    cv::putText(markers, "id " + std::to_string(id), {x + 20, y + print.image.rows + 60}, cv::FONT_HERSHEY_SIMPLEX, 1.2,
                cv::Scalar(0), 2);
  }
  return Write(folder / "marker-sheet-images.png", markers);
}

Status WriteTargetSequence(const std::filesystem::path& folder, const Settings::TargetTracking& settings,
                           TargetKind kind, int markerId, int frames) {
  Result<MarkerDetector> detector = MarkerDetector::Create(settings.dictionary);
  if (!detector) return detector.GetError();
  // The centre is that of the pixel grid, (1280 - 1) / 2 and (720 - 1) / 2, as pixel centres lie
  // at whole coordinates.
  const CameraIntrinsics camera{1000.0, 1000.0, 639.5, 359.5};
  TargetPrint print;
  std::string name;
  switch (kind) {
    case TargetKind::Multi:
      print = BoardPrint(detector.Value(), settings.multiBoard, 0.01, 0.0002);
      name = "MultiTarget";
      break;
    case TargetKind::Model:
      print = BoardPrint(detector.Value(), settings.modelBoard, 0.01, 0.0002);
      name = "ModelTarget";
      break;
    case TargetKind::Image:
      print = MarkerPrint(detector.Value(), markerId, settings.markerLength, 0.01, 0.0002);
      // This name goes into poses.txt, and a replay matches targets by exact name, so a scene's
      // target must be called the same to be found.
      name = "Marker" + std::to_string(markerId);
      break;
  }
  std::ofstream poses(folder / "poses.txt");
  if (!poses) return Error(errc::kIo, "cannot write " + (folder / "poses.txt").string());
  poses << "# Known poses of the frames, in the replay format (one frame each 1/30 s).\n";
  for (int i = 0; i < frames; ++i) {
    // Towards the target and back between 0.7 and 0.3 m, swaying and tilting.
    const double t = static_cast<double>(i) / std::max(frames - 1, 1);
    // One full turn of the phase closes the path: z is 0.7 at t = 0, 0.3 at t = 0.5 and 0.7 again
    // at t = 1. With 31 frames the nearest one is frame 15. A single frame gets t = 0, as the
    // divisor is at least 1.
    const double phase = 2.0 * 3.14159265358979 * t;
    const Vector3 position(static_cast<float>(0.03 * std::sin(phase)), static_cast<float>(0.015 * std::sin(2 * phase)),
                           static_cast<float>(0.5 + 0.2 * std::cos(phase)));
    const Vector3 euler(static_cast<float>(-90.0 + 25.0 * std::sin(phase)),
                        static_cast<float>(20.0 * std::sin(3 * phase)), static_cast<float>(10.0 * std::cos(phase)));
    const cv::Mat image = RenderTargetView(print, FromCameraSpace(position, Euler(euler)), camera, 1280, 720);
    char file[32];
    std::snprintf(file, sizeof file, "frame-%04d.png", i);
    if (Status s = Write(folder / file, image); !s) return s;
    // The angles written are those the image was rendered with, so picture and pose agree to the
    // stream's six significant digits. Frame 15 gets the time 0.5. Values near zero may print with
    // an exponent, which ReadFloat accepts.
    poses << i / 30.0 << " " << name << " found " << position.x << " " << position.y << " " << position.z << " "
          << euler.x << " " << euler.y << " " << euler.z << "\n";
  }
  return OkStatus();
}

CameraFrame RenderBoardFrame(const Settings::TargetTracking& settings, TargetKind kind, const Vector3& position,
                             const Vector3& eulerDegrees, double focal, int width, int height) {
  CameraFrame frame;
  Result<MarkerDetector> detector = MarkerDetector::Create(settings.dictionary);
  // Without a detector the caller gets a default CameraFrame, with no error to tell why.
  if (!detector) return frame;
  const CameraIntrinsics camera{focal, focal, (width - 1) / 2.0, (height - 1) / 2.0};
  const auto& board = kind == TargetKind::Model ? settings.modelBoard : settings.multiBoard;
  const TargetPrint print = BoardPrint(detector.Value(), board, 0.012, 0.0002);
  cv::Mat image = RenderTargetView(print, FromCameraSpace(position, Euler(eulerDegrees)), camera, width, height);
  // A table-top tint, so the picture reads as a camera image.
  const cv::Mat tint(image.size(), image.type(), cv::Scalar(70, 95, 120));
  // White becomes about (222, 226, 231) in BGR and black about (13, 17, 22), so the contrast of
  // the markers shrinks but stays strong.
  cv::addWeighted(image, 0.82, tint, 0.18, 0.0, image);
  frame.width = width;
  frame.height = height;
  // Copies the whole pixel block, so the frame outlives the image. This relies on rows without
  // padding: width x height x 3 bytes.
  frame.bgr.assign(image.datastart, image.dataend);
  frame.focalX = camera.focalX;
  frame.focalY = camera.focalY;
  frame.centreX = camera.centreX;
  frame.centreY = camera.centreY;
  return frame;
}

}  // namespace quarvel
