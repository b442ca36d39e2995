// Camera calibration from a printed ChArUco sheet: the sheet itself (its geometry, a raster print
// and the black shapes a vector print draws), the detection of its corners in a camera image, the
// guidance of a capture (which views add something, how much of the image the accepted ones
// cover) and OpenCV's ChArUco calibration over the accepted views, refused with a message for the
// user when the views cannot determine the camera. Plain functions on values; any thread.
#pragma once

#include <array>
#include <opencv2/aruco/charuco.hpp>
#include <opencv2/core.hpp>
#include <string>
#include <variant>
#include <vector>

#include "platform/ar/MarkerDetector.h"

namespace quarvel {

// The printed sheet, on A4. Squares of 30 mm with markers of 17.5 mm: each marker bit is 2.5 mm,
// so a vector print lays every edge on the same 1.25 mm grid, and the wide white band around
// each marker keeps the refinement of a square's corner off the marker's own corners even on a
// steeply tilted sheet.
struct CalibrationSheet {
  int squaresX = 6;
  int squaresY = 9;
  double squareMetres = 0.030;
  double markerMetres = 0.0175;
  // Not the viewer's targets' dictionary, so a sheet in view is never taken for a target.
  std::string dictionary = "DICT_5X5_100";

  [[nodiscard]] int cornerCount() const { return (squaresX - 1) * (squaresY - 1); }
  [[nodiscard]] double widthMetres() const { return squaresX * squareMetres; }
  [[nodiscard]] double heightMetres() const { return squaresY * squareMetres; }
  // "ChArUco 6 x 9 - quadrados de 30 mm, marcadores de 17,5 mm (DICT_5X5_100)"
  [[nodiscard]] std::string Caption() const;
};

// The sheet's OpenCV board (none when the dictionary is unknown).
[[nodiscard]] cv::Ptr<cv::aruco::CharucoBoard> MakeBoard(const CalibrationSheet& sheet);

// A black rectangle of the print, in metres from the board's top-left corner, y down.
struct SheetRectangle {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
};
// Everything black on the sheet: the dark squares and the markers' black cells.
[[nodiscard]] std::vector<SheetRectangle> SheetRectangles(const CalibrationSheet& sheet);

// The board as an 8-bit grey image with a white margin, `metresPerPixel` a pixel; the image's
// centre is the board's centre.
struct SheetPrint {
  cv::Mat image;
  double metresPerPixel = 0.0;
  double marginMetres = 0.0;
};
[[nodiscard]] SheetPrint PrintSheet(const CalibrationSheet& sheet, double metresPerPixel, double marginMetres);

// A camera's view (BGR, `width` x `height`) of a print at a pose of the board's own frame (the
// frame its corners are calibrated in: origin at a board corner, in the plane z = 0).
[[nodiscard]] cv::Mat RenderSheetView(const CalibrationSheet& sheet, const SheetPrint& print, const PlanarPose& pose,
                                      const CameraIntrinsics& camera, int width, int height);

// The pose (OpenCV camera space, metres) of a sheet whose centre is at `centre`, facing the
// camera, then turned by `tiltDegrees` about the camera's x, y and z axes (in that order): what
// a person holding the sheet up to the camera does. For rendered views.
[[nodiscard]] PlanarPose SheetPoseFacingCamera(const CalibrationSheet& sheet, const cv::Vec3d& centre,
                                               const cv::Vec3d& tiltDegrees);

// The sheet's corners found in one camera image.
struct CalibrationView {
  std::vector<int> ids;              // chessboard corner ids
  std::vector<cv::Point2f> corners;  // image pixels, one per id
};

// A ChArUco detector for one sheet. One per thread.
class SheetDetector {
 public:
  // An error names an unknown dictionary.
  [[nodiscard]] static Result<SheetDetector> Create(const CalibrationSheet& sheet);
  // The corners seen in `image` (BGR or grey); none at all when fewer than a handful show.
  [[nodiscard]] CalibrationView Detect(const cv::Mat& image) const;
  [[nodiscard]] const cv::Ptr<cv::aruco::CharucoBoard>& board() const { return board_; }
  [[nodiscard]] const CalibrationSheet& sheet() const { return sheet_; }

 private:
  CalibrationSheet sheet_;
  cv::Ptr<cv::aruco::CharucoBoard> board_;
  MarkerDetector markers_;
};

// The capture's rules: a view counts when at least kMinViewCorners of the sheet's corners show,
// and adds something when it is not like one already taken.
inline constexpr int kMinViewCorners = 12;
inline constexpr int kMinCalibrationViews = 10;
// Two views are alike when the corners they share moved, on average, less than this fraction of
// the image diagonal between them (and they share most of their corners).
inline constexpr double kSimilarViewFraction = 0.04;

[[nodiscard]] bool ViewsAlike(const CalibrationView& a, const CalibrationView& b, cv::Size imageSize);
// How many of `views` differ from every other one kept before them.
[[nodiscard]] int DistinctViews(const std::vector<CalibrationView>& views, cv::Size imageSize);

// The image split into a grid of cells (4 x 3 for a landscape image, 3 x 4 for a portrait one);
// a cell is covered when a corner of an accepted view lies in it.
struct Coverage {
  int columns = 0;
  int rows = 0;
  std::vector<bool> covered;  // row by row from the top left
  [[nodiscard]] double fraction() const;
};
[[nodiscard]] Coverage CoverageOf(const std::vector<CalibrationView>& views, cv::Size imageSize);

// What a calibration found.
struct CalibrationResult {
  CameraIntrinsics intrinsics;  // its distortion too
  double rmsPixels = 0.0;       // reprojection error over every corner of every view
  int views = 0;
};
// Why a calibration was refused: a sentence for the user, in Portuguese.
struct CalibrationRefusal {
  std::string message;
};

// Calibrates from the accepted views of one camera at `imageSize`. Refuses too few views, views
// too alike (one place, one tilt), and a fit that does not hold (a sheet moving or bent).
[[nodiscard]] std::variant<CalibrationResult, CalibrationRefusal> Calibrate(const SheetDetector& detector,
                                                                            const std::vector<CalibrationView>& views,
                                                                            cv::Size imageSize);

// The view drawn for the user: the image with the coverage grid (covered cells tinted green) and
// the corners of a detection marked (filled green for a view just accepted, yellow rings else).
void DrawCaptureOverlay(cv::Mat& image, const Coverage& coverage, const CalibrationView& corners, bool accepted);

}  // namespace quarvel
