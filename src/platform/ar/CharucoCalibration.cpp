/*
 * Turns a sheet description into an OpenCV ChArUco board, and from that one board draws the print,
 * renders test views, detects corners and fits a camera. Corner positions found by detection flow
 * as values through the likeness and coverage checks into the calibration, which returns either
 * intrinsics or a refusal sentence. Print geometry is measured from the sheet's top left with y
 * down, while the board's own frame may have y up, so the drawing and rendering code converts
 * between the two. The functions keep no state between calls; a detector holds its sheet, marker
 * detector and board.
 */
#include "platform/ar/CharucoCalibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "platform/ar/TargetFrames.h"

namespace quarvel {

namespace {

// Every marker is 5 x 5 bits inside a one-bit black border.
constexpr int kMarkerCells = 7;
// Two normals of the sheet must differ by at least this much: views of one tilt leave the focal
// length undetermined.
constexpr double kMinTiltSpreadDegrees = 15.0;
// A calibration whose focal length or centre is this uncertain is not kept.
constexpr double kMaxFocalUncertainty = 0.01;  // of the focal length
// Compared with the larger of the standard deviations that the fit reports for the centre's x and
// y.
constexpr double kMaxCentreUncertaintyPixels = 8.0;
// Above this the views disagree: a sheet that moved during a capture, or one not flat.
constexpr double kMaxRmsPixels = 1.5;

// Formats with a decimal comma for the Portuguese texts: 17.5 with one decimal gives "17,5".
std::string Decimal(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  std::replace(out.begin(), out.end(), '.', ',');
  return out;
}

// A one-channel image comes back as the same pixels, not a copy, so the result is for reading
// only. Four channels are taken as BGRA and other counts as BGR.
cv::Mat Grey(const cv::Mat& image) {
  if (image.channels() == 1) return image;
  cv::Mat grey;
  cv::cvtColor(image, grey, image.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
  return grey;
}

// Whether the board's own frame has y growing down the printed sheet (as an image does). Marker
// corners go clockwise from the top left as printed, so their turn tells.
bool BoardYDown(const cv::aruco::CharucoBoard& board) {
  // The cross product of the top edge (corner 0 to 1) and the left edge (corner 0 to 3). With x to
  // the right, a corner 3 that has the larger y gives a positive turn, and one with the smaller y
  // a negative turn. The board must have at least one marker.
  const auto& c = board.objPoints.front();
  const double turn = (c[1].x - c[0].x) * (c[3].y - c[0].y) - (c[1].y - c[0].y) * (c[3].x - c[0].x);
  return turn > 0.0;
}

// A point of the board's frame on the sheet (metres from its top-left corner, y down).
cv::Point2d OnSheet(const cv::Point3f& p, bool yDown, double height) { return {p.x, yDown ? p.y : height - p.y}; }

double Diagonal(cv::Size size) { return std::hypot(size.width, size.height); }

}  // namespace

// A size in whole millimetres is written without decimals, others with one, so 30 mm stays "30"
// and 17.5 mm becomes "17,5".
std::string CalibrationSheet::Caption() const {
  return "ChArUco " + std::to_string(squaresX) + " x " + std::to_string(squaresY) + " - quadrados de " +
         Decimal(squareMetres * 1000.0, squareMetres * 1000.0 == std::round(squareMetres * 1000.0) ? 0 : 1) +
         " mm, marcadores de " +
         Decimal(markerMetres * 1000.0, markerMetres * 1000.0 == std::round(markerMetres * 1000.0) ? 0 : 1) + " mm (" +
         dictionary + ")";
}

cv::Ptr<cv::aruco::CharucoBoard> MakeBoard(const CalibrationSheet& sheet) {
  Result<MarkerDetector> markers = MarkerDetector::Create(sheet.dictionary);
  if (!markers) return {};
  // Lengths go in as metres, so the translations of poses fitted to this board come out in metres
  // too.
  return cv::aruco::CharucoBoard::create(sheet.squaresX, sheet.squaresY, static_cast<float>(sheet.squareMetres),
                                         static_cast<float>(sheet.markerMetres), markers.Value().dictionary());
}

// Marker places are read from the board instead of being worked out again, so the print follows
// the layout the detector expects. An unknown dictionary gives an empty list.
std::vector<SheetRectangle> SheetRectangles(const CalibrationSheet& sheet) {
  std::vector<SheetRectangle> black;
  const cv::Ptr<cv::aruco::CharucoBoard> board = MakeBoard(sheet);
  if (!board) return black;
  const bool yDown = BoardYDown(*board);
  const double height = sheet.heightMetres();
  std::vector<cv::Point2d> markerCentres;
  for (const auto& corners : board->objPoints) {
    cv::Point2d centre(0.0, 0.0);
    for (const cv::Point3f& corner : corners) centre += OnSheet(corner, yDown, height) * 0.25;
    markerCentres.push_back(centre);
  }
  // The squares without a marker are the dark ones.
  const double side = sheet.squareMetres;
  for (int row = 0; row < sheet.squaresY; ++row) {
    for (int column = 0; column < sheet.squaresX; ++column) {
      const cv::Rect2d square(column * side, row * side, side, side);
      // A marker's centre falls in the middle of its square, far from the edges, so rounding in
      // the corner positions cannot move it into a neighbouring square.
      const bool holdsMarker = std::any_of(markerCentres.begin(), markerCentres.end(),
                                           [&](const cv::Point2d& centre) { return square.contains(centre); });
      if (!holdsMarker) black.push_back({square.x, square.y, side, side});
    }
  }
  for (std::size_t i = 0; i < board->objPoints.size(); ++i) {
    const auto& corners = board->objPoints[i];
    // Corner 0 is the marker's printed top left, 1 its top right and 3 its bottom left. The two
    // edge vectors then place the cells without regard to the direction of the board's y axis.
    const cv::Point2d topLeft = OnSheet(corners[0], yDown, height);
    const cv::Point2d across = OnSheet(corners[1], yDown, height) - topLeft;
    const cv::Point2d down = OnSheet(corners[3], yDown, height) - topLeft;
    cv::Mat bits;
    // Drawn at seven pixels a side with a border of one, the marker has exactly one pixel per
    // cell, so each black pixel becomes one rectangle.
    cv::aruco::drawMarker(board->dictionary, board->ids[i], kMarkerCells, bits, 1);
    for (int r = 0; r < kMarkerCells; ++r) {
      for (int c = 0; c < kMarkerCells; ++c) {
        if (bits.at<std::uint8_t>(r, c) != 0) continue;
        // Cell c runs from c/7 to (c + 1)/7 of the edge. On a 17.5 mm marker, column 2 covers 5 mm
        // to 7.5 mm from the left side.
        const cv::Point2d a =
            topLeft + across * (static_cast<double>(c) / kMarkerCells) + down * (static_cast<double>(r) / kMarkerCells);
        const cv::Point2d b = topLeft + across * (static_cast<double>(c + 1) / kMarkerCells) +
                              down * (static_cast<double>(r + 1) / kMarkerCells);
        black.push_back({std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)});
      }
    }
  }
  return black;
}

SheetPrint PrintSheet(const CalibrationSheet& sheet, double metresPerPixel, double marginMetres) {
  SheetPrint print;
  print.metresPerPixel = metresPerPixel;
  print.marginMetres = marginMetres;
  const auto pixels = [&](double metres) { return static_cast<int>(std::lround(metres / metresPerPixel)); };
  // cv::Mat takes rows before columns, hence height first. The margin counts twice, once for each
  // side.
  print.image = cv::Mat(pixels(sheet.heightMetres() + 2 * marginMetres), pixels(sheet.widthMetres() + 2 * marginMetres),
                        CV_8UC1, cv::Scalar(255));
  for (const SheetRectangle& r : SheetRectangles(sheet)) {
    // The edges are rounded, not the widths, so rectangles that touch on the sheet still touch in
    // pixels. At 1 mm a pixel without margin, cells spanning 6.25 to 8.75 and 8.75 to 11.25 mm
    // become 6 to 9 and 9 to 11: no gap and no overlap.
    const int left = pixels(r.x + marginMetres);
    const int top = pixels(r.y + marginMetres);
    const int right = pixels(r.x + r.width + marginMetres);
    const int bottom = pixels(r.y + r.height + marginMetres);
    print.image(cv::Rect(left, top, right - left, bottom - top)).setTo(cv::Scalar(0));
  }
  return print;
}

// Builds one homography from print pixels to camera pixels: pixel to board plane, board plane to
// camera space, then the camera matrix. The print must come from the same sheet, since its height
// is used to flip y.
cv::Mat RenderSheetView(const CalibrationSheet& sheet, const SheetPrint& print, const PlanarPose& pose,
                        const CameraIntrinsics& camera, int width, int height) {
  const cv::Ptr<cv::aruco::CharucoBoard> board = MakeBoard(sheet);
  const bool yDown = board && BoardYDown(*board);
  const cv::Matx33d k = SupersampledCamera(camera);
  cv::Matx33d r;
  cv::Rodrigues(pose.rvec, r);
  // Print pixel (u, v) has its centre at ((u + 0.5) m - margin, (v + 0.5) m - margin) on the sheet.
  const double m = print.metresPerPixel;
  // With pixels of 0.5 mm and a margin of 10 mm the offset is -9.75 mm, so pixel 20 has its centre
  // at 0.25 mm, the first one on the board itself.
  const double offset = 0.5 * m - print.marginMetres;
  // When the board's y grows up the sheet, a point at y down the sheet lies at height - y, which
  // gives the negative scale and the height in the second row.
  const cv::Matx33d toBoard = yDown ? cv::Matx33d(m, 0, offset, 0, m, offset, 0, 0, 1)
                                    : cv::Matx33d(m, 0, offset, 0, -m, sheet.heightMetres() - offset, 0, 0, 1);
  // Board points have z = 0, so the rotation's third column drops out, and its first two columns
  // with the translation make a 3 x 3 matrix.
  const cv::Matx33d extrinsic(r(0, 0), r(0, 1), pose.tvec[0], r(1, 0), r(1, 1), pose.tvec[1], r(2, 0), r(2, 1),
                              pose.tvec[2]);
  return WarpPrintImage(print.image, k * extrinsic * toBoard, width, height);
}

PlanarPose SheetPoseFacingCamera(const CalibrationSheet& sheet, const cv::Vec3d& centre, const cv::Vec3d& tiltDegrees) {
  const cv::Ptr<cv::aruco::CharucoBoard> board = MakeBoard(sheet);
  // A board frame with y up the sheet faces the camera turned half a turn about its x axis.
  const cv::Matx33d facing =
      board && BoardYDown(*board) ? cv::Matx33d::eye() : cv::Matx33d(1, 0, 0, 0, -1, 0, 0, 0, -1);
  const auto turn = [](int axis, double degrees) {
    cv::Vec3d v(0, 0, 0);
    v[axis] = degrees * CV_PI / 180.0;
    cv::Matx33d m;
    cv::Rodrigues(v, m);
    return m;
  };
  // The rightmost factor acts on the board first: it is made to face the camera, then turned about
  // z, then y, then x.
  const cv::Matx33d rotation = turn(0, tiltDegrees[0]) * turn(1, tiltDegrees[1]) * turn(2, tiltDegrees[2]) * facing;
  // Half the width and half the height is the middle of the board whether its y grows up or down.
  const cv::Vec3d boardCentre(sheet.widthMetres() / 2.0, sheet.heightMetres() / 2.0, 0.0);
  PlanarPose pose;
  cv::Rodrigues(rotation, pose.rvec);
  // Solves rotation * boardCentre + tvec = centre, so tilting pivots about the sheet's middle and
  // not its origin. Untilted, y down and at (0, 0, 0.5), the default 0.18 x 0.27 m sheet gets tvec
  // (-0.09, -0.135, 0.5).
  pose.tvec = centre - rotation * boardCentre;
  return pose;
}

Result<SheetDetector> SheetDetector::Create(const CalibrationSheet& sheet) {
  Result<MarkerDetector> markers = MarkerDetector::Create(sheet.dictionary);
  if (!markers) return markers.GetError();
  SheetDetector detector;
  detector.sheet_ = sheet;
  // Must come before the board is made, because the board takes its dictionary from this detector.
  // Both then agree on the marker ids.
  detector.markers_ = std::move(markers).Value();
  detector.board_ =
      cv::aruco::CharucoBoard::create(sheet.squaresX, sheet.squaresY, static_cast<float>(sheet.squareMetres),
                                      static_cast<float>(sheet.markerMetres), detector.markers_.dictionary());
  return detector;
}

// Finds the markers, interpolates the chessboard corners between them, then drops those near the
// image's edge. An empty image, a failed interpolation or too few corners gives an empty view, not
// an error.
CalibrationView SheetDetector::Detect(const cv::Mat& image) const {
  CalibrationView view;
  if (image.empty()) return view;
  const cv::Mat grey = Grey(image);
  const MarkerDetection markers = markers_.Detect(grey);
  if (markers.ids.size() < 2) return view;
  try {
    // No camera matrix is passed, since the intrinsics are what the calibration is still to find;
    // OpenCV places the corners from the detected markers around them.
    cv::aruco::interpolateCornersCharuco(markers.corners, markers.ids, grey, board_, view.corners, view.ids);
  } catch (const cv::Exception&) {
    return {};
  }
  // A corner at the image's edge is refined on a clipped window and comes out off its place.
  const float border = 0.02f * static_cast<float>(std::min(grey.cols, grey.rows));
  // On a 1280 x 720 image the border is 2 % of 720, or 14.4 pixels, on all four sides.
  CalibrationView inside;
  for (std::size_t i = 0; i < view.ids.size(); ++i) {
    const cv::Point2f& p = view.corners[i];
    if (p.x < border || p.y < border || p.x > static_cast<float>(grey.cols) - border ||
        p.y > static_cast<float>(grey.rows) - border) {
      continue;
    }
    // Ids and corners are added together, because the rest of the code pairs them by index.
    inside.ids.push_back(view.ids[i]);
    inside.corners.push_back(p);
  }
  // Fewer than this say little and fit poorly.
  if (inside.ids.size() < 4) return {};
  return inside;
}

// Corners are matched by id, and the largest shift among the shared ones decides, so a single
// corner that moved far enough makes two views different.
bool ViewsAlike(const CalibrationView& a, const CalibrationView& b, cv::Size imageSize) {
  double largest = 0.0;
  std::size_t shared = 0;
  for (std::size_t i = 0; i < a.ids.size(); ++i) {
    const auto found = std::find(b.ids.begin(), b.ids.end(), a.ids[i]);
    if (found == b.ids.end()) continue;
    ++shared;
    const cv::Point2f& other = b.corners[static_cast<std::size_t>(found - b.ids.begin())];
    largest = std::max(largest, cv::norm(a.corners[i] - other));
  }
  // Mostly other corners: another part of the sheet, or another place in the image.
  if (shared * 2 < std::min(a.ids.size(), b.ids.size())) return false;
  // Reached when at least half of the smaller view's corners are shared: for views of 20 and 30
  // corners, 10 shared ones suffice. At 1280 x 720 the diagonal is about 1469 pixels, so the limit
  // is about 59.
  return largest < kSimilarViewFraction * Diagonal(imageSize);
}

// Each view is compared with the kept ones, not just with its predecessor. With a limit of 59
// pixels, a sheet drifting through 0, 40, 80 and 120 keeps the views at 0 and 80 and counts two.
// The outcome can depend on the order of the views.
int DistinctViews(const std::vector<CalibrationView>& views, cv::Size imageSize) {
  std::vector<const CalibrationView*> kept;
  for (const CalibrationView& view : views) {
    const bool alike = std::any_of(kept.begin(), kept.end(),
                                   [&](const CalibrationView* other) { return ViewsAlike(view, *other, imageSize); });
    if (!alike) kept.push_back(&view);
  }
  return static_cast<int>(kept.size());
}

double Coverage::fraction() const {
  if (covered.empty()) return 0.0;
  return static_cast<double>(std::count(covered.begin(), covered.end(), true)) / static_cast<double>(covered.size());
}

Coverage CoverageOf(const std::vector<CalibrationView>& views, cv::Size imageSize) {
  Coverage coverage;
  const bool landscape = imageSize.width >= imageSize.height;
  coverage.columns = landscape ? 4 : 3;
  coverage.rows = landscape ? 3 : 4;
  coverage.covered.assign(static_cast<std::size_t>(coverage.columns * coverage.rows), false);
  // Returns after the grid is laid out but before the divisions below, so an image without area
  // gives an uncovered grid.
  if (imageSize.width <= 0 || imageSize.height <= 0) return coverage;
  for (const CalibrationView& view : views) {
    for (const cv::Point2f& corner : view.corners) {
      // At 1280 pixels wide with four columns, x = 700 gives 2.19 and so column 2. The clamp puts
      // x = 1280 in the last column instead of past the row's end.
      const int column =
          std::clamp(static_cast<int>(corner.x * coverage.columns / imageSize.width), 0, coverage.columns - 1);
      const int row = std::clamp(static_cast<int>(corner.y * coverage.rows / imageSize.height), 0, coverage.rows - 1);
      coverage.covered[static_cast<std::size_t>(row * coverage.columns + column)] = true;
    }
  }
  return coverage;
}

// The checks run from cheap to costly: number of views, number of distinct views, the fit itself,
// then the spread of tilts, the uncertainty and the reprojection error. The first that fails picks
// the message, so the order decides what the user is told to change.
std::variant<CalibrationResult, CalibrationRefusal> Calibrate(const SheetDetector& detector,
                                                              const std::vector<CalibrationView>& views,
                                                              cv::Size imageSize) {
  const int count = static_cast<int>(views.size());
  if (count < kMinCalibrationViews) {
    return CalibrationRefusal{"Poucas vistas para calibrar: são precisas pelo menos " +
                              std::to_string(kMinCalibrationViews) + " e há " + std::to_string(count) + "."};
  }
  const int distinct = DistinctViews(views, imageSize);
  if (distinct < kMinCalibrationViews) {
    return CalibrationRefusal{"Vistas parecidas demais: só " + std::to_string(distinct) + " das " +
                              std::to_string(count) + " diferem entre si (são precisas " +
                              std::to_string(kMinCalibrationViews) +
                              "). Mova a folha para outras partes da imagem e incline-a entre as capturas."};
  }
  std::vector<cv::Mat> corners;
  std::vector<cv::Mat> ids;
  // All views go into the fit, including those that resemble others; the distinct count only
  // decides whether to try.
  for (const CalibrationView& view : views) {
    corners.push_back(cv::Mat(view.corners, true));
    ids.push_back(cv::Mat(view.ids, true));
  }
  cv::Mat cameraMatrix;
  cv::Mat distortion;
  std::vector<cv::Mat> rvecs;
  std::vector<cv::Mat> tvecs;
  cv::Mat deviations;
  // This and perView are not read afterwards; the overload that reports the deviations of the
  // intrinsics asks for them as well.
  cv::Mat extrinsicDeviations;
  cv::Mat perView;
  double rms = 0.0;
  try {
    // A webcam's lens is well described by two radial and two tangential terms; a third radial
    // term mostly absorbs noise at the image corners.
    rms = cv::aruco::calibrateCameraCharuco(corners, ids, detector.board(), imageSize, cameraMatrix, distortion, rvecs,
                                            tvecs, deviations, extrinsicDeviations, perView, cv::CALIB_FIX_K3);
  } catch (const cv::Exception& e) {
    return CalibrationRefusal{std::string("A calibração não convergiu com estas vistas (") + e.err +
                              "). Recomece com a folha inteira e bem iluminada."};
  }
  // The spread of the sheet's normals over the views.
  double spread = 0.0;
  std::vector<cv::Vec3d> normals;
  for (const cv::Mat& rvec : rvecs) {
    cv::Matx33d rotation;
    cv::Rodrigues(rvec, rotation);
    // The rotation's third column is the board's z axis in camera space. Turning the sheet within
    // its own plane leaves it unchanged and so adds no spread.
    normals.emplace_back(rotation(0, 2), rotation(1, 2), rotation(2, 2));
  }
  for (std::size_t i = 0; i < normals.size(); ++i) {
    for (std::size_t j = i + 1; j < normals.size(); ++j) {
      // Rounding can push the dot product of two equal normals just above 1, where acos would give
      // NaN.
      const double cosine = std::clamp(normals[i].dot(normals[j]), -1.0, 1.0);
      spread = std::max(spread, std::acos(cosine) * 180.0 / CV_PI);
    }
  }
  // The spread is the widest angle between two views: one tilted 10 degrees left and one 10
  // degrees right give 20, which is enough.
  if (spread < kMinTiltSpreadDegrees) {
    return CalibrationRefusal{
        "Vistas parecidas demais: a folha aparece sempre com a mesma inclinação. Incline-a para os lados e para "
        "cima e para baixo em algumas capturas."};
  }
  CalibrationResult result;
  result.intrinsics.focalX = cameraMatrix.at<double>(0, 0);
  result.intrinsics.focalY = cameraMatrix.at<double>(1, 1);
  result.intrinsics.centreX = cameraMatrix.at<double>(0, 2);
  result.intrinsics.centreY = cameraMatrix.at<double>(1, 2);
  // OpenCV orders the terms k1, k2, p1, p2, k3. The last stays zero because the fit holds it
  // fixed.
  for (int i = 0; i < 5 && i < static_cast<int>(distortion.total()); ++i) {
    result.intrinsics.distortion[static_cast<std::size_t>(i)] = distortion.at<double>(i);
  }
  result.rmsPixels = rms;
  result.views = count;
  // The deviations start with focal x, focal y, centre x, centre y. A focal length of 1000 pixels
  // with a deviation of 12 gives 0.012, above the limit of 0.01, and is reported as 1,2 %.
  const double focalUncertainty = deviations.total() >= 4
                                      ? std::max(deviations.at<double>(0) / result.intrinsics.focalX,
                                                 deviations.at<double>(1) / result.intrinsics.focalY)
                                      : 0.0;
  const double centreUncertainty =
      deviations.total() >= 4 ? std::max(deviations.at<double>(2), deviations.at<double>(3)) : 0.0;
  // NaN compares false with the limit, so a fit that broke down would pass without the isfinite
  // test.
  if (!std::isfinite(focalUncertainty) || focalUncertainty > kMaxFocalUncertainty ||
      centreUncertainty > kMaxCentreUncertaintyPixels) {
    return CalibrationRefusal{"Vistas parecidas demais: com elas a distância focal fica incerta (±" +
                              Decimal(100.0 * focalUncertainty, 1) +
                              " %). Capture mais vistas inclinadas e perto das bordas da imagem."};
  }
  if (!std::isfinite(rms) || rms > kMaxRmsPixels) {
    return CalibrationRefusal{"As vistas não concordam entre si (erro de reprojeção de " + Decimal(rms, 2) +
                              " px): segure a folha plana e parada em cada captura e recomece."};
  }
  return result;
}

// Expects a BGR image and changes it in place. The coverage grid must have been made for the same
// orientation.
void DrawCaptureOverlay(cv::Mat& image, const Coverage& coverage, const CalibrationView& corners, bool accepted) {
  if (image.empty() || coverage.columns <= 0 || coverage.rows <= 0) return;
  const int thickness = std::max(1, image.cols / 400);
  // Covered cells are filled on a copy and blended in at 30 %, so the camera picture stays visible
  // beneath the green.
  cv::Mat tint = image.clone();
  for (int row = 0; row < coverage.rows; ++row) {
    for (int column = 0; column < coverage.columns; ++column) {
      // Integer division keeps the cells inside the image, as the fill requires: 641 pixels in
      // four columns gives cells 160 wide, the last ending at 640.
      const cv::Rect cell(column * image.cols / coverage.columns, row * image.rows / coverage.rows,
                          image.cols / coverage.columns, image.rows / coverage.rows);
      if (coverage.covered[static_cast<std::size_t>(row * coverage.columns + column)]) {
        tint(cell).setTo(cv::Scalar(60, 170, 60));
      }
      cv::rectangle(image, cell, cv::Scalar(230, 230, 230), thickness);
    }
  }
  cv::addWeighted(tint, 0.3, image, 0.7, 0.0, image);
  // Drawn after the blend, so the marks keep their full colour.
  for (const cv::Point2f& corner : corners.corners) {
    if (accepted) {
      cv::circle(image, corner, 3 * thickness, cv::Scalar(80, 220, 80), cv::FILLED, cv::LINE_AA);
    } else {
      cv::circle(image, corner, 3 * thickness, cv::Scalar(0, 215, 255), thickness, cv::LINE_AA);
    }
  }
}

}  // namespace quarvel
