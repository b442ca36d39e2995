/*
 * Finds ArUco markers in an image and turns their corners into the pose of a single marker or of a
 * whole board. Detection gives ids and corners; an estimate pairs those corners with their places
 * on the flat target, has a planar solver propose poses, and picks one, using the previous pose
 * when two fit about equally well. Poses stay in OpenCV's axes until they are converted to the
 * engine's camera space, and the reverse conversion can turn an engine pose back into a previous
 * pose.
 */
#include "platform/ar/MarkerDetector.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

struct DictionaryName {
  const char* name;
  cv::aruco::PREDEFINED_DICTIONARY_NAME id;
};

// Names are compared exactly, case included, so a dictionary can be chosen only if it has a row
// here.
constexpr DictionaryName kDictionaries[] = {
    {"DICT_4X4_50", cv::aruco::DICT_4X4_50},
    {"DICT_4X4_100", cv::aruco::DICT_4X4_100},
    {"DICT_4X4_250", cv::aruco::DICT_4X4_250},
    {"DICT_4X4_1000", cv::aruco::DICT_4X4_1000},
    {"DICT_5X5_50", cv::aruco::DICT_5X5_50},
    {"DICT_5X5_100", cv::aruco::DICT_5X5_100},
    {"DICT_5X5_250", cv::aruco::DICT_5X5_250},
    {"DICT_5X5_1000", cv::aruco::DICT_5X5_1000},
    {"DICT_6X6_50", cv::aruco::DICT_6X6_50},
    {"DICT_6X6_100", cv::aruco::DICT_6X6_100},
    {"DICT_6X6_250", cv::aruco::DICT_6X6_250},
    {"DICT_6X6_1000", cv::aruco::DICT_6X6_1000},
    {"DICT_ARUCO_ORIGINAL", cv::aruco::DICT_ARUCO_ORIGINAL},
};

// Target frame axes (x right, y top, z out) to the engine's target axes (x, y out, z top), and
// OpenCV's camera space (y down) to the engine's (y up).
const cv::Matx33d kTargetAxes(1, 0, 0, 0, 0, 1, 0, 1, 0);
// Each of the two matrices flips handedness (determinant −1). Applied on both sides of a rotation
// they cancel, so the product is still a proper rotation and can become a quaternion; dropping one
// would leave a reflection.
const cv::Matx33d kCameraAxes(1, 0, 0, 0, -1, 0, 0, 0, 1);

}  // namespace

Result<MarkerDetector> MarkerDetector::Create(const std::string& dictionaryName) {
  for (const auto& d : kDictionaries) {
    if (dictionaryName == d.name) {
      MarkerDetector detector;
      detector.dictionary_ = cv::aruco::getPredefinedDictionary(d.id);
      detector.parameters_ = cv::aruco::DetectorParameters::create();
      // Sub-pixel corners: the poses rest on them.
      detector.parameters_->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
      return detector;
    }
  }
  return Error(errc::kInvalidArgument, "unknown marker dictionary \"" + dictionaryName + "\"");
}

// An empty image gives an empty detection, which the estimates below turn into no pose.
MarkerDetection MarkerDetector::Detect(const cv::Mat& image) const {
  MarkerDetection detection;
  if (image.empty()) return detection;
  cv::Mat grey;
  if (image.channels() == 3) {
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  } else if (image.channels() == 4) {
    cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
  } else {
    // Shares the caller's pixels instead of copying them; the image is taken to be single-channel
    // already.
    grey = image;
  }
  // The two lists run in parallel: corners[i] holds the four corners of the marker ids[i]. Both
  // estimates index them that way.
  cv::aruco::detectMarkers(grey, dictionary_, detection.corners, detection.ids, parameters_);
  return detection;
}

// Root mean square of the distance per point, not per coordinate: four corners each off by (3, 4)
// pixels sum to 100, and the root of 100 / 4 is 5. Empty or unequal lists give 0, the same number
// as a perfect fit, so pass matching lists.
double ReprojectionErrorPixels(const std::vector<cv::Point3f>& object, const std::vector<cv::Point2f>& image,
                               const cv::Vec3d& rvec, const cv::Vec3d& tvec, const CameraIntrinsics& camera) {
  if (object.empty() || object.size() != image.size()) return 0.0;
  std::vector<cv::Point2f> projected;
  cv::projectPoints(object, rvec, tvec, camera.matrix(), camera.distortionCoefficients(), projected);
  double sum = 0.0;
  for (std::size_t i = 0; i < image.size(); ++i) {
    const double dx = projected[i].x - image[i].x;
    const double dy = projected[i].y - image[i].y;
    sum += dx * dx + dy * dy;
  }
  return std::sqrt(sum / static_cast<double>(image.size()));
}

namespace {

// The angle in radians between two Rodrigues rotations.
double AngleBetween(const cv::Vec3d& a, const cv::Vec3d& b) {
  cv::Matx33d ra;
  cv::Matx33d rb;
  cv::Rodrigues(a, ra);
  cv::Rodrigues(b, rb);
  const cv::Matx33d relative = ra.t() * rb;
  // The trace of a rotation by angle a is 1 + 2 cos a: equal rotations give 3 and an angle of 0, a
  // quarter turn gives 1 and half of pi. Rounding can push the cosine just past 1, where acos
  // would return NaN, hence the clamp.
  const double cosine = std::clamp((cv::trace(relative) - 1.0) / 2.0, -1.0, 1.0);
  return std::acos(cosine);
}

// Both solutions of a planar solver, with their errors; none when it found no pose.
std::vector<PoseCandidate> PlanarCandidates(const std::vector<cv::Point3f>& object,
                                            const std::vector<cv::Point2f>& image, const CameraIntrinsics& camera,
                                            int method) {
  std::vector<cv::Mat> rvecs;
  std::vector<cv::Mat> tvecs;
  std::vector<PoseCandidate> candidates;
  try {
    if (cv::solvePnPGeneric(object, image, camera.matrix(), camera.distortionCoefficients(), rvecs, tvecs, false,
                            static_cast<cv::SolvePnPMethod>(method)) <= 0) {
      return candidates;
    }
  } catch (const cv::Exception&) {
    return candidates;  // degenerate corners (all on a line): no pose
  }
  for (std::size_t i = 0; i < rvecs.size() && i < tvecs.size(); ++i) {
    PoseCandidate candidate;
    // The reshape makes one channel with three rows, the form the conversion to Vec3d needs.
    candidate.rvec = cv::Vec3d(rvecs[i].reshape(1, 3));
    candidate.tvec = cv::Vec3d(tvecs[i].reshape(1, 3));
    // A pose behind the camera is no pose of a target it sees.
    if (candidate.tvec[2] <= 0.0) continue;
    // Measured here for each solution, so that ChoosePose compares errors worked out in the same
    // way.
    candidate.reprojectionErrorPixels = ReprojectionErrorPixels(object, image, candidate.rvec, candidate.tvec, camera);
    candidates.push_back(candidate);
  }
  return candidates;
}

}  // namespace

// Takes the candidate with the smallest error, unless another fits about as well and lies closer
// to the previous rotation. A flat target seen small or nearly head-on often has two such poses,
// and going by error alone could flip between them from frame to frame. With fewer than two
// candidates there is nothing to weigh and the default choice is returned; callers rule out an
// empty list before using the index.
PoseChoice ChoosePose(const std::vector<PoseCandidate>& candidates, const PlanarPose* previous) {
  PoseChoice choice;
  if (candidates.size() < 2) return choice;
  std::size_t best = 0;
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    if (candidates[i].reprojectionErrorPixels < candidates[best].reprojectionErrorPixels) best = i;
  }
  choice.index = best;
  const double bestError = candidates[best].reprojectionErrorPixels;
  const auto fitsAsWell = [bestError](const PoseCandidate& c) {
    // The floor matters when the best error is close to zero: at exactly 0 the ratio test can't
    // pass for any rival, so the floor alone decides.
    return c.reprojectionErrorPixels < kAmbiguityRatio * bestError || c.reprojectionErrorPixels < kAmbiguityFloorPixels;
  };
  for (std::size_t i = 0; i < candidates.size(); ++i) choice.ambiguous |= i != best && fitsAsWell(candidates[i]);
  if (!choice.ambiguous || previous == nullptr) return choice;
  // Starts from the best-fitting pose, so a rival must be strictly nearer to replace it. The
  // choice stays marked ambiguous even when the previous pose settles it.
  double nearest = AngleBetween(candidates[best].rvec, previous->rvec);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i == best || !fitsAsWell(candidates[i])) continue;
    const double angle = AngleBetween(candidates[i].rvec, previous->rvec);
    if (angle < nearest) {
      nearest = angle;
      choice.index = i;
    }
  }
  return choice;
}

// Uses the first detection with this id; if that one yields no pose, later duplicates are not
// tried. The translation comes out in the unit of length.
std::optional<PlanarPose> MarkerDetector::EstimateMarker(const MarkerDetection& detection, int id, double length,
                                                         const CameraIntrinsics& camera,
                                                         const PlanarPose* previous) const {
  if (!camera.valid()) return std::nullopt;
  for (std::size_t i = 0; i < detection.ids.size(); ++i) {
    if (detection.ids[i] != id) continue;
    const float half = static_cast<float>(length / 2.0);
    // Top left, top right, bottom right, bottom left, with the origin in the middle: the order
    // IPPE_SQUARE requires and the one in which detected corners arrive. A length of 0.1 gives
    // corners at ±0.05.
    const std::vector<cv::Point3f> object{{-half, half, 0}, {half, half, 0}, {half, -half, 0}, {-half, -half, 0}};
    const std::vector<PoseCandidate> candidates =
        PlanarCandidates(object, detection.corners[i], camera, cv::SOLVEPNP_IPPE_SQUARE);
    if (candidates.empty()) return std::nullopt;
    const PoseChoice choice = ChoosePose(candidates, previous);
    const PoseCandidate& chosen = candidates[choice.index];
    PlanarPose pose;
    pose.markers = 1;
    pose.rvec = chosen.rvec;
    pose.tvec = chosen.tvec;
    pose.reprojectionErrorPixels = chosen.reprojectionErrorPixels;
    pose.ambiguous = choice.ambiguous;
    return pose;
  }
  return std::nullopt;
}

// Gaps lie only between markers, hence one fewer than the markers: 5 by 7 markers of 0.04 with
// gaps of 0.01 measure 0.24 by 0.34.
cv::Size2d BoardSize(const Settings::MarkerBoard& board) {
  return {board.markersX * board.markerLength + (board.markersX - 1) * board.markerSeparation,
          board.markersY * board.markerLength + (board.markersY - 1) * board.markerSeparation};
}

// Indices run along each row from the top left, and the origin is the board's centre. On that 5 by
// 7 board, index 6 is column 1, row 1, so its left edge is at −0.12 + 0.05 = −0.07 and its top at
// 0.17 − 0.05 = 0.12. The column count must not be zero.
std::vector<cv::Point3f> BoardMarkerCorners(const Settings::MarkerBoard& board, int index) {
  const cv::Size2d size = BoardSize(board);
  const double step = board.markerLength + board.markerSeparation;
  const double left = -size.width / 2.0 + (index % board.markersX) * step;
  // The marker's row: a whole division on purpose.
  const double top = size.height / 2.0 - (index / board.markersX) * step;  // NOLINT(bugprone-integer-division)
  const double l = board.markerLength;
  return {{static_cast<float>(left), static_cast<float>(top), 0},
          {static_cast<float>(left + l), static_cast<float>(top), 0},
          {static_cast<float>(left + l), static_cast<float>(top - l), 0},
          {static_cast<float>(left), static_cast<float>(top - l), 0}};
}

// Every visible marker of the board adds four corners to one joint solution, so part of the board
// is enough and the pose still refers to its centre.
std::optional<PlanarPose> MarkerDetector::EstimateBoard(const MarkerDetection& detection,
                                                        const Settings::MarkerBoard& board,
                                                        const CameraIntrinsics& camera,
                                                        const PlanarPose* previous) const {
  if (!camera.valid()) return std::nullopt;
  const int count = board.markersX * board.markersY;
  std::vector<cv::Point3f> object;
  std::vector<cv::Point2f> image;
  PlanarPose pose;
  for (std::size_t i = 0; i < detection.ids.size(); ++i) {
    // Ids outside the board's run are skipped: with a first marker of 10 and 35 markers, ids 10 to
    // 44 count.
    const int index = detection.ids[i] - board.firstMarker;
    if (index < 0 || index >= count) continue;
    const auto corners = BoardMarkerCorners(board, index);
    // Object and image points must grow in step, since the solver pairs them by position.
    object.insert(object.end(), corners.begin(), corners.end());
    image.insert(image.end(), detection.corners[i].begin(), detection.corners[i].end());
    ++pose.markers;
  }
  if (pose.markers == 0) return std::nullopt;
  // A planar start (IPPE, both of its solutions weighed), then Levenberg-Marquardt over every corner.
  const std::vector<PoseCandidate> candidates = PlanarCandidates(object, image, camera, cv::SOLVEPNP_IPPE);
  if (candidates.empty()) return std::nullopt;
  const PoseChoice choice = ChoosePose(candidates, previous);
  pose.rvec = candidates[choice.index].rvec;
  pose.tvec = candidates[choice.index].tvec;
  pose.ambiguous = choice.ambiguous;
  // Refines the rotation and translation in place, starting from the chosen candidate, so the
  // choice between the two solutions has to come first.
  cv::solvePnPRefineLM(object, image, camera.matrix(), camera.distortionCoefficients(), pose.rvec, pose.tvec);
  // The candidate's error belonged to the pose before refinement, so it is measured again.
  pose.reprojectionErrorPixels = ReprojectionErrorPixels(object, image, pose.rvec, pose.tvec, camera);
  return pose;
}

// Changes the axes on both sides of the rotation but only the camera side of the translation,
// because swapping the target's axes leaves its origin where it is. A translation of (0.1, 0.2,
// 0.5) becomes (0.1, −0.2, 0.5).
TargetObservation ToCameraSpace(const PlanarPose& pose) {
  cv::Matx33d rotation;
  cv::Rodrigues(pose.rvec, rotation);
  const cv::Matx33d m = kCameraAxes * rotation * kTargetAxes;
  const cv::Vec3d t = kCameraAxes * pose.tvec;
  glm::mat3 engine(1.0f);
  for (int row = 0; row < 3; ++row) {
    // glm indexes the column first and OpenCV the row first; swapping them would give the inverse
    // rotation.
    for (int col = 0; col < 3; ++col) engine[col][row] = static_cast<float>(m(row, col));
  }
  TargetObservation observation;
  observation.found = true;
  observation.position = {static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2])};
  observation.rotation = glm::normalize(glm::quat_cast(engine));
  observation.reprojectionErrorPixels = static_cast<float>(pose.reprojectionErrorPixels);
  return observation;
}

// Undoes ToCameraSpace for the rotation and translation; the other fields keep their defaults.
// That is enough for a previous pose, of which ChoosePose reads only the rotation. The quaternion
// must have unit length.
PlanarPose FromCameraSpace(const Vector3& position, const Quaternion& rotation) {
  const glm::mat3 engine = glm::mat3_cast(rotation);
  cv::Matx33d m;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) m(row, col) = engine[col][row];
  }
  // The axis changes are their own inverses.
  const cv::Matx33d rotationCv = kCameraAxes * m * kTargetAxes;
  PlanarPose pose;
  cv::Rodrigues(rotationCv, pose.rvec);
  pose.tvec = kCameraAxes * cv::Vec3d(position.x, position.y, position.z);
  return pose;
}

}  // namespace quarvel
