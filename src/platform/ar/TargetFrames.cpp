#include "platform/ar/TargetFrames.h"

#include <cmath>
#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace quarvel {

namespace {

int Pixels(double metres, double metresPerPixel) { return static_cast<int>(std::lround(metres / metresPerPixel)); }

// The camera image is drawn this many times larger, then averaged down.
constexpr int kSupersample = 3;

}  // namespace

TargetPrint MarkerPrint(const MarkerDetector& detector, int id, double lengthMetres, double marginMetres,
                        double metresPerPixel) {
  TargetPrint print;
  print.metresPerPixel = metresPerPixel;
  const int side = Pixels(lengthMetres, metresPerPixel);
  const int margin = Pixels(marginMetres, metresPerPixel);
  print.image = cv::Mat(side + 2 * margin, side + 2 * margin, CV_8UC1, cv::Scalar(255));
  cv::Mat marker;
  cv::aruco::drawMarker(detector.dictionary(), id, side, marker, 1);
  marker.copyTo(print.image(cv::Rect(margin, margin, side, side)));
  return print;
}

TargetPrint BoardPrint(const MarkerDetector& detector, const Settings::MarkerBoard& board, double marginMetres,
                       double metresPerPixel) {
  TargetPrint print;
  print.metresPerPixel = metresPerPixel;
  const cv::Size2d size = BoardSize(board);
  const int margin = Pixels(marginMetres, metresPerPixel);
  // A pixel of slack on each side: markers are placed by rounding.
  const int width = Pixels(size.width, metresPerPixel) + 2 * margin + 2;
  const int height = Pixels(size.height, metresPerPixel) + 2 * margin + 2;
  print.image = cv::Mat(height, width, CV_8UC1, cv::Scalar(255));
  const int side = Pixels(board.markerLength, metresPerPixel);
  for (int index = 0; index < board.markersX * board.markersY; ++index) {
    const cv::Point3f topLeft = BoardMarkerCorners(board, index)[0];
    // The board's frame has its origin at the image centre and y up.
    const int x = static_cast<int>(std::lround(width / 2.0 + topLeft.x / metresPerPixel));
    const int y = static_cast<int>(std::lround(height / 2.0 - topLeft.y / metresPerPixel));
    cv::Mat marker;
    cv::aruco::drawMarker(detector.dictionary(), board.firstMarker + index, side, marker, 1);
    marker.copyTo(print.image(cv::Rect(x, y, side, side)));
  }
  return print;
}

cv::Mat RenderTargetView(const TargetPrint& print, const PlanarPose& pose, const CameraIntrinsics& camera, int width,
                         int height) {
  const double s = kSupersample;
  // The same camera at s times the resolution; pixel centres stay where they were.
  const cv::Matx33d k(camera.focalX * s, 0, camera.centreX * s + (s - 1) / 2, 0, camera.focalY * s,
                      camera.centreY * s + (s - 1) / 2, 0, 0, 1);
  cv::Matx33d r;
  cv::Rodrigues(pose.rvec, r);
  // Print pixel (u, v) lies at ((u + 0.5 - w/2) m, (h/2 - v - 0.5) m, 0) on the target.
  const double m = print.metresPerPixel;
  const cv::Matx33d toTarget(m, 0, (0.5 - print.image.cols / 2.0) * m, 0, -m, (print.image.rows / 2.0 - 0.5) * m, 0, 0,
                             1);
  const cv::Matx33d extrinsic(r(0, 0), r(0, 1), pose.tvec[0], r(1, 0), r(1, 1), pose.tvec[1], r(2, 0), r(2, 1),
                              pose.tvec[2]);
  const cv::Matx33d homography = k * extrinsic * toTarget;
  cv::Mat large;
  cv::warpPerspective(print.image, large, cv::Mat(homography), cv::Size(width * kSupersample, height * kSupersample),
                      cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(118));
  cv::Mat grey;
  cv::resize(large, grey, cv::Size(width, height), 0, 0, cv::INTER_AREA);
  cv::Mat colour;
  cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
  return colour;
}

}  // namespace quarvel
