// Camera images of printed targets at known poses, for the tracking tests, the benchmark and the
// frame-rendering tool: the marker and board images as they are printed, and a pinhole camera's
// view of such a flat target at a pose (supersampled, so edges are anti-aliased like a real
// camera's). Plain functions on values; any thread.
#pragma once

#include <opencv2/core.hpp>
#include <random>

#include "platform/ar/MarkerDetector.h"

namespace quarvel {

// A printed flat target: its image (8-bit grey) and the size of one of its pixels in metres. The
// image's centre is the target's origin.
struct TargetPrint {
  cv::Mat image;
  double metresPerPixel = 0.0;
};

// A single marker with a white margin of `marginMetres` around it.
[[nodiscard]] TargetPrint MarkerPrint(const MarkerDetector& detector, int id, double lengthMetres, double marginMetres,
                                      double metresPerPixel);
// A board with a white margin around it.
[[nodiscard]] TargetPrint BoardPrint(const MarkerDetector& detector, const Settings::MarkerBoard& board,
                                     double marginMetres, double metresPerPixel);

// A colour (BGR) camera image of `width` x `height` pixels of `print` at `pose`, over a plain grey
// background.
[[nodiscard]] cv::Mat RenderTargetView(const TargetPrint& print, const PlanarPose& pose, const CameraIntrinsics& camera,
                                       int width, int height);
// The same view with the print's four corners moved off their projections (cv::projectPoints) by
// Gaussian noise of `noisePixels` per axis, as a real camera's detection wobbles from frame to
// frame: the image is warped through the homography of the moved corners.
[[nodiscard]] cv::Mat RenderNoisyTargetView(const TargetPrint& print, const PlanarPose& pose,
                                            const CameraIntrinsics& camera, int width, int height, double noisePixels,
                                            std::mt19937& random);

// The pieces of those views, for other prints (the calibration sheet): the camera drawn at
// kRenderSupersample times the resolution with its pixel centres where they were, and the camera
// image of a print image through `homography` (print pixels to pixels of that larger image),
// averaged down and turned to colour, over a plain grey background.
inline constexpr int kRenderSupersample = 3;
[[nodiscard]] cv::Matx33d SupersampledCamera(const CameraIntrinsics& camera);
[[nodiscard]] cv::Mat WarpPrintImage(const cv::Mat& printImage, const cv::Matx33d& homography, int width, int height);

}  // namespace quarvel
