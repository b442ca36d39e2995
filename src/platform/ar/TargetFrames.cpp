/*
 * Draws flat marker targets as grey images and renders them as a pinhole camera would see them.
 * MarkerPrint and BoardPrint make the print; RenderTargetView derives a homography from the pose,
 * RenderNoisyTargetView from four displaced corners, and both hand it to WarpPrintImage. These
 * homographies map print pixel indices to pixel indices of the enlarged image, so the half-pixel
 * offsets in the functions here must agree.
 */
#include "platform/ar/TargetFrames.h"

#include <cmath>
#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace quarvel {

namespace {

// Rounds to the nearest pixel: 0.01 m at 0.0002 m per pixel gives 50, even if the division lands
// just below it.
int Pixels(double metres, double metresPerPixel) { return static_cast<int>(std::lround(metres / metresPerPixel)); }

}  // namespace

TargetPrint MarkerPrint(const MarkerDetector& detector, int id, double lengthMetres, double marginMetres,
                        double metresPerPixel) {
  TargetPrint print;
  print.metresPerPixel = metresPerPixel;
  const int side = Pixels(lengthMetres, metresPerPixel);
  const int margin = Pixels(marginMetres, metresPerPixel);
  print.image = cv::Mat(side + 2 * margin, side + 2 * margin, CV_8UC1, cv::Scalar(255));
  cv::Mat marker;
  // The last argument makes the marker's black border one cell wide; the white margin around it
  // comes from the image's fill.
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
    // Image rows grow downwards, hence the minus: with height 502, a corner 0.04 m above the
    // centre at 0.0002 m per pixel lands on row 251 - 200 = 51.
    const int y = static_cast<int>(std::lround(height / 2.0 - topLeft.y / metresPerPixel));
    cv::Mat marker;
    cv::aruco::drawMarker(detector.dictionary(), board.firstMarker + index, side, marker, 1);
    // The rectangle has the marker's size and type, so copyTo writes into the print's own pixels
    // instead of allocating a new image.
    marker.copyTo(print.image(cv::Rect(x, y, side, side)));
  }
  return print;
}

cv::Mat WarpPrintImage(const cv::Mat& printImage, const cv::Matx33d& homography, int width, int height) {
  cv::Mat large;
  // OpenCV takes the matrix as source to destination and inverts it itself; pixels the print does
  // not cover get grey 118.
  cv::warpPerspective(printImage, large, cv::Mat(homography),
                      cv::Size(width * kRenderSupersample, height * kRenderSupersample), cv::INTER_LINEAR,
                      cv::BORDER_CONSTANT, cv::Scalar(118));
  cv::Mat grey;
  // At this whole-number ratio INTER_AREA averages each block of 3 x 3 pixels into one, which
  // smooths the edges.
  cv::resize(large, grey, cv::Size(width, height), 0, 0, cv::INTER_AREA);
  cv::Mat colour;
  cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
  return colour;
}

// Pixel x becomes a block of s pixels whose middle is x * s + (s - 1) / 2, so with s = 3 pixel 0
// covers 0 to 2 and its centre is 1. A centreX of 639.5 becomes 1919.5, the middle of 3840 pixels.
cv::Matx33d SupersampledCamera(const CameraIntrinsics& camera) {
  const double s = kRenderSupersample;
  return {camera.focalX * s,
          0,
          camera.centreX * s + (s - 1) / 2,
          0,
          camera.focalY * s,
          camera.centreY * s + (s - 1) / 2,
          0,
          0,
          1};
}

cv::Mat RenderTargetView(const TargetPrint& print, const PlanarPose& pose, const CameraIntrinsics& camera, int width,
                         int height) {
  const cv::Matx33d k = SupersampledCamera(camera);
  cv::Matx33d r;
  cv::Rodrigues(pose.rvec, r);
  // Print pixel (u, v) lies at ((u + 0.5 - w/2) m, (h/2 - v - 0.5) m, 0) on the target.
  const double m = print.metresPerPixel;
  const cv::Matx33d toTarget(m, 0, (0.5 - print.image.cols / 2.0) * m, 0, -m, (print.image.rows / 2.0 - 0.5) * m, 0, 0,
                             1);
  // Points on the target have z = 0, so the third column of the rotation drops out and the
  // translation takes its place, leaving an invertible 3 x 3 matrix unless the target is seen
  // edge-on.
  const cv::Matx33d extrinsic(r(0, 0), r(0, 1), pose.tvec[0], r(1, 0), r(1, 1), pose.tvec[1], r(2, 0), r(2, 1),
                              pose.tvec[2]);
  // Reads from right to left: print pixel to metres on the target, to camera space, to enlarged
  // image pixel.
  return WarpPrintImage(print.image, k * extrinsic * toTarget, width, height);
}

cv::Mat RenderNoisyTargetView(const TargetPrint& print, const PlanarPose& pose, const CameraIntrinsics& camera,
                              int width, int height, double noisePixels, std::mt19937& random) {
  // The print's outer corners, as print pixels (corner points, not pixel centres) and on the target.
  const double m = print.metresPerPixel;
  const double w = print.image.cols;
  const double h = print.image.rows;
  // Clockwise from the top left. The later lists keep this order, because getPerspectiveTransform
  // pairs the points by index.
  const std::vector<cv::Point2f> printCorners{
      {0, 0}, {static_cast<float>(w), 0}, {static_cast<float>(w), static_cast<float>(h)}, {0, static_cast<float>(h)}};
  std::vector<cv::Point3f> targetCorners;
  for (const cv::Point2f& c : printCorners) {
    targetCorners.emplace_back(static_cast<float>((c.x - w / 2.0) * m), static_cast<float>((h / 2.0 - c.y) * m), 0.0f);
  }
  std::vector<cv::Point2f> imageCorners;
  cv::projectPoints(targetCorners, pose.rvec, pose.tvec, camera.matrix(), cv::noArray(), imageCorners);
  std::normal_distribution<double> noise(0.0, noisePixels);
  const double s = kRenderSupersample;
  for (cv::Point2f& c : imageCorners) {
    // Camera pixel x is supersampled pixel x * s + (s - 1) / 2, as in SupersampledCamera.
    c.x = static_cast<float>((c.x + noise(random) + 0.5) * s - 0.5);
    // Equals 3c + 1 for s = 3, so 10 becomes 31. The noise is added before scaling and therefore
    // counts in pixels of the final image.
    c.y = static_cast<float>((c.y + noise(random) + 0.5) * s - 0.5);
  }
  // The warp maps pixel indices: the print's corner point is half a pixel before its first centre.
  std::vector<cv::Point2f> printCentres;
  for (const cv::Point2f& c : printCorners) printCentres.emplace_back(c.x - 0.5f, c.y - 0.5f);
  const cv::Matx33d homography(cv::getPerspectiveTransform(printCentres, imageCorners));
  return WarpPrintImage(print.image, homography, width, height);
}

}  // namespace quarvel
