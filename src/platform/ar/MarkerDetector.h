// ArUco markers in camera images: detection, and the pose of a single marker or of a marker board
// by solvePnP with the camera's intrinsics. Pose frames follow the printed target: origin at its
// centre, x to the right, y to its top edge, z out of its face (OpenCV's marker frame), expressed in
// OpenCV's camera space (x right, y down, z forward). ToCameraSpace turns such a pose into the
// engine's axes. Plain values; one detector per thread.
#pragma once

#include <array>
#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/TargetTracker.h"
#include "platform/core/Error.h"
#include "platform/core/Settings.h"

namespace quarvel {

struct CameraIntrinsics {
  double focalX = 0.0;
  double focalY = 0.0;
  double centreX = 0.0;
  double centreY = 0.0;
  // OpenCV's k1, k2, p1, p2, k3 (all 0 for an ideal pinhole, as for an uncalibrated camera).
  std::array<double, 5> distortion{};
  [[nodiscard]] bool valid() const { return focalX > 0.0 && focalY > 0.0; }
  [[nodiscard]] cv::Matx33d matrix() const { return {focalX, 0, centreX, 0, focalY, centreY, 0, 0, 1}; }
  [[nodiscard]] cv::Matx<double, 1, 5> distortionCoefficients() const {
    return {distortion[0], distortion[1], distortion[2], distortion[3], distortion[4]};
  }
};

struct PlanarPose {
  cv::Vec3d rvec;   // Rodrigues rotation, target frame to OpenCV camera space
  cv::Vec3d tvec;   // metres
  int markers = 0;  // how many markers the pose rests on
  // RMS distance in pixels between the detected corners and the corners the pose projects.
  double reprojectionErrorPixels = 0.0;
  // The corners fitted the pose's mirror image (the target tilted the other way) about as well;
  // the choice between them followed the previous pose, when there was one.
  bool ambiguous = false;
};

// One of the poses a planar solver offers, with its reprojection error.
struct PoseCandidate {
  cv::Vec3d rvec;
  cv::Vec3d tvec;
  double reprojectionErrorPixels = 0.0;
};

// A flat target seen nearly square-on fits two poses (tilted one way or the mirror way). The
// candidate with the lower error is taken when the other's error is at least kAmbiguityRatio
// times as large (and more than kAmbiguityFloorPixels); otherwise the fit cannot tell them apart
// and the one whose rotation is nearest `previous` is taken, so a tracked target does not flip
// from frame to frame. Without a previous pose the lower error wins. Returns an index into
// `candidates` (which must not be empty) and says whether the choice was ambiguous.
inline constexpr double kAmbiguityRatio = 2.0;
inline constexpr double kAmbiguityFloorPixels = 0.5;
struct PoseChoice {
  std::size_t index = 0;
  bool ambiguous = false;
};
[[nodiscard]] PoseChoice ChoosePose(const std::vector<PoseCandidate>& candidates, const PlanarPose* previous);

struct MarkerDetection {
  std::vector<int> ids;
  std::vector<std::vector<cv::Point2f>> corners;  // per marker: its four corners, clockwise from top left
};

class MarkerDetector {
 public:
  // "DICT_4X4_50", "DICT_5X5_100", "DICT_6X6_250", "DICT_ARUCO_ORIGINAL", ...; an error names an
  // unknown dictionary.
  [[nodiscard]] static Result<MarkerDetector> Create(const std::string& dictionaryName);

  [[nodiscard]] MarkerDetection Detect(const cv::Mat& image) const;
  // The pose of marker `id` of side `length` metres (OpenCV's square-marker IPPE, both of its
  // solutions weighed by ChoosePose against `previous`, the target's pose in the frame before,
  // when there is one); nothing when it was not detected.
  [[nodiscard]] std::optional<PlanarPose> EstimateMarker(const MarkerDetection& detection, int id, double length,
                                                         const CameraIntrinsics& camera,
                                                         const PlanarPose* previous = nullptr) const;
  // The pose of the board from every detected marker of it (planar IPPE, chosen as for a
  // marker, then refined over every corner); nothing when none was detected.
  [[nodiscard]] std::optional<PlanarPose> EstimateBoard(const MarkerDetection& detection,
                                                        const Settings::MarkerBoard& board,
                                                        const CameraIntrinsics& camera,
                                                        const PlanarPose* previous = nullptr) const;
  [[nodiscard]] const cv::Ptr<cv::aruco::Dictionary>& dictionary() const { return dictionary_; }

 private:
  cv::Ptr<cv::aruco::Dictionary> dictionary_;
  cv::Ptr<cv::aruco::DetectorParameters> parameters_;
};

// RMS distance in pixels between `image` and `object` projected at the pose.
[[nodiscard]] double ReprojectionErrorPixels(const std::vector<cv::Point3f>& object,
                                             const std::vector<cv::Point2f>& image, const cv::Vec3d& rvec,
                                             const cv::Vec3d& tvec, const CameraIntrinsics& camera);

// The size of a board in metres (width, height).
[[nodiscard]] cv::Size2d BoardSize(const Settings::MarkerBoard& board);
// The four corners of the board's marker `index` (0 = top left, row by row), clockwise from top
// left, in the board's frame.
[[nodiscard]] std::vector<cv::Point3f> BoardMarkerCorners(const Settings::MarkerBoard& board, int index);
// A pose in the engine's camera space, in the target axes of TargetObservation.
[[nodiscard]] TargetObservation ToCameraSpace(const PlanarPose& pose);
// The inverse: a target pose in the engine's camera space as an OpenCV pose (for rendering frames).
[[nodiscard]] PlanarPose FromCameraSpace(const Vector3& position, const Quaternion& rotation);

}  // namespace quarvel
