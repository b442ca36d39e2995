// quarvel-target-frames: renders what a 1280 x 720 camera (f = 1000 px) sees of the viewer's
// printed targets along a path of known poses, as an image sequence with its poses in the replay
// format, and writes the printable marker sheets.
//   quarvel-target-frames sequence OUT_FOLDER [multi|model|marker ID] [FRAMES]
//   quarvel-target-frames sheets OUT_FOLDER
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/ar/MarkerDetector.h"
#include "platform/ar/TargetFrames.h"

namespace {

using namespace quarvel;

constexpr double kPrintDpi = 300.0;
constexpr double kMetresPerInch = 0.0254;

int Usage() {
  std::cerr << "usage: quarvel-target-frames sequence OUT_FOLDER [multi|model|marker ID] [FRAMES]\n"
               "       quarvel-target-frames sheets OUT_FOLDER\n";
  return 2;
}

bool Write(const std::filesystem::path& path, const cv::Mat& image) {
  if (!cv::imwrite(path.string(), image)) {
    std::cerr << "quarvel-target-frames: cannot write " << path << "\n";
    return false;
  }
  return true;
}

// A sheet at 300 dpi with a caption under the target.
cv::Mat Sheet(const TargetPrint& print, const std::string& caption) {
  cv::Mat sheet(print.image.rows + 120, std::max(print.image.cols, 900), CV_8UC1, cv::Scalar(255));
  print.image.copyTo(sheet(cv::Rect((sheet.cols - print.image.cols) / 2, 0, print.image.cols, print.image.rows)));
  cv::putText(sheet, caption, {40, print.image.rows + 70}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(0), 2);
  return sheet;
}

int Sheets(const std::filesystem::path& folder, const MarkerDetector& detector) {
  const Settings::TargetTracking settings;
  const double metresPerPixel = kMetresPerInch / kPrintDpi;
  const struct {
    const char* file;
    const Settings::MarkerBoard* board;
    const char* caption;
  } kBoards[] = {
      {"marker-sheet-multi.png", &settings.multiBoard, "MultiTarget: 4 x 3 markers of 4 cm (ids 10-21), 300 dpi"},
      {"marker-sheet-model.png", &settings.modelBoard, "ModelTarget: fix to the model (ids 30-41), 300 dpi"}};
  for (const auto& b : kBoards) {
    if (!Write(folder / b.file, Sheet(BoardPrint(detector, *b.board, 0.01, metresPerPixel), b.caption))) return 1;
  }
  // The image targets: eight 5 cm markers, two a row.
  cv::Mat markers(4 * 1000, 2 * 900, CV_8UC1, cv::Scalar(255));
  for (int id = 0; id < 8; ++id) {
    const TargetPrint print = MarkerPrint(detector, id, settings.markerLength, 0.01, metresPerPixel);
    const int x = (id % 2) * 900 + (900 - print.image.cols) / 2;
    const int y = (id / 2) * 1000 + 40;
    print.image.copyTo(markers(cv::Rect(x, y, print.image.cols, print.image.rows)));
    cv::putText(markers, "id " + std::to_string(id), {x + 20, y + print.image.rows + 60}, cv::FONT_HERSHEY_SIMPLEX, 1.2,
                cv::Scalar(0), 2);
  }
  if (!Write(folder / "marker-sheet-images.png", markers)) return 1;
  std::cout << "wrote the marker sheets to " << folder << "\n";
  return 0;
}

int Sequence(const std::filesystem::path& folder, const MarkerDetector& detector, const std::string& kind, int id,
             int frames) {
  const Settings::TargetTracking settings;
  const CameraIntrinsics camera{1000.0, 1000.0, 639.5, 359.5};
  TargetPrint print;
  std::string name;
  if (kind == "multi") {
    print = BoardPrint(detector, settings.multiBoard, 0.01, 0.0002);
    name = "MultiTarget";
  } else if (kind == "model") {
    print = BoardPrint(detector, settings.modelBoard, 0.01, 0.0002);
    name = "ModelTarget";
  } else {
    print = MarkerPrint(detector, id, settings.markerLength, 0.01, 0.0002);
    name = "Marker" + std::to_string(id);
  }
  std::ofstream poses(folder / "poses.txt");
  poses << "# Known poses of the frames, in the replay format (one frame each 1/30 s).\n";
  for (int i = 0; i < frames; ++i) {
    // Towards the target and back between 0.7 and 0.3 m, swaying and tilting.
    const double t = static_cast<double>(i) / std::max(frames - 1, 1);
    const double phase = 2.0 * 3.14159265358979 * t;
    const Vector3 position(static_cast<float>(0.03 * std::sin(phase)), static_cast<float>(0.015 * std::sin(2 * phase)),
                           static_cast<float>(0.5 + 0.2 * std::cos(phase)));
    const Vector3 euler(static_cast<float>(-90.0 + 25.0 * std::sin(phase)),
                        static_cast<float>(20.0 * std::sin(3 * phase)), static_cast<float>(10.0 * std::cos(phase)));
    const cv::Mat image = RenderTargetView(print, FromCameraSpace(position, Euler(euler)), camera, 1280, 720);
    char file[32];
    std::snprintf(file, sizeof file, "frame-%04d.png", i);
    if (!Write(folder / file, image)) return 1;
    poses << i / 30.0 << " " << name << " found " << position.x << " " << position.y << " " << position.z << " "
          << euler.x << " " << euler.y << " " << euler.z << "\n";
  }
  std::cout << "wrote " << frames << " frames and poses.txt to " << folder << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::filesystem::path folder = argv[2];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  auto detector = MarkerDetector::Create(Settings::TargetTracking{}.dictionary);
  if (!detector) {
    std::cerr << "quarvel-target-frames: " << detector.GetError().message << "\n";
    return 1;
  }
  if (command == "sheets") return Sheets(folder, detector.Value());
  if (command != "sequence") return Usage();
  std::string kind = argc > 3 ? argv[3] : "multi";
  int next = 4;
  int id = 0;
  if (kind == "marker") {
    if (argc <= next) return Usage();
    id = std::atoi(argv[next++]);
  } else if (kind != "multi" && kind != "model") {
    return Usage();
  }
  const int frames = argc > next ? std::atoi(argv[next]) : 60;
  if (frames <= 0 || id < 0 || id >= 50) return Usage();
  return Sequence(folder, detector.Value(), kind, id, frames);
}
