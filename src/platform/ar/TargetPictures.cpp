/*
 * Produces printable marker sheets, a calibration page as PDF and PNG, and rendered views of
 * targets at known poses. Paper pictures are drawn at 300 dpi, while the rendered views start from
 * prints with a fixed pixel size in metres. The functions that write files stop at the first
 * failure and return it, leaving the files already written in place. CalibrationSheetPdf and
 * RenderBoardFrame only build their result in memory, and no state is shared between calls.
 */
#include "platform/ar/TargetPictures.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ar/CharucoCalibration.h"
#include "platform/ar/TargetFrames.h"
#include "platform/core/SafeFiles.h"

namespace quarvel {

namespace {

constexpr double kPrintDpi = 300.0;
// With 300 dpi this gives about 0.0847 mm per pixel, so a 50 mm marker is 591 pixels wide.
constexpr double kMetresPerInch = 0.0254;

// cv::imwrite can fail by returning false or by throwing; both end as a kIo error, so callers
// check only the Status. It does not create folders, so the target folder must exist.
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
  // The 120 extra rows hold the caption, whose baseline lies 70 pixels below the print. A print
  // narrower than 900 pixels is centred between white sides.
  cv::Mat sheet(print.image.rows + 120, std::max(print.image.cols, 900), CV_8UC1, cv::Scalar(255));
  print.image.copyTo(sheet(cv::Rect((sheet.cols - print.image.cols) / 2, 0, print.image.cols, print.image.rows)));
  cv::putText(sheet, caption, {40, print.image.rows + 70}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(0), 2);
  return sheet;
}

// The id range is inclusive: a 3 x 2 board starting at 10 is captioned 10-15. Text beyond 159
// characters is cut by snprintf.
std::string BoardCaption(const char* name, const Settings::MarkerBoard& board, const char* use) {
  char text[160];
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
  // Each marker has a cell of 900 x 1000 pixels: id 5 goes to column 1, row 2, with its top at
  // 2040. A print, margins included, may be at most 900 pixels (76.2 mm) wide, or the copy
  // rectangle leaves the image and OpenCV throws.
  for (int id = 0; id < 8; ++id) {
    const TargetPrint print = MarkerPrint(detector.Value(), id, settings.markerLength, 0.01, metresPerPixel);
    const int x = (id % 2) * 900 + (900 - print.image.cols) / 2;
    const int y = (id / 2) * 1000 + 40;
    print.image.copyTo(markers(cv::Rect(x, y, print.image.cols, print.image.rows)));
    cv::putText(markers, "id " + std::to_string(id), {x + 20, y + print.image.rows + 60}, cv::FONT_HERSHEY_SIMPLEX, 1.2,
                cv::Scalar(0), 2);
  }
  return Write(folder / "marker-sheet-images.png", markers);
}

namespace {

// The calibration page: A4, the board centred across it near the top, two lines of text below.
constexpr double kPageWidthMetres = 0.210;
constexpr double kPageHeightMetres = 0.297;
constexpr double kSheetTopMetres = 0.008;

// The doubled percent sign prints as one. The accented letters are why this text has to pass
// through PdfString before it enters the page.
std::string SheetInstructions(const CalibrationSheet& sheet) {
  char text[200];
  std::snprintf(text, sizeof text,
                "Imprima em tamanho real (100 %%, sem ajustar à página) e confira: cada quadrado mede %.0f mm.",
                sheet.squareMetres * 1000.0);
  return text;
}

// UTF-8 text (Latin-1 characters only) as a PDF string in WinAnsiEncoding, escaped.
std::string PdfString(const std::string& utf8) {
  std::string out = "(";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // The cast keeps bytes from 0x80 up positive where char is signed, as the range checks below
    // need.
    unsigned code = static_cast<unsigned char>(utf8[i]);
    if ((code & 0xE0u) == 0xC0u && i + 1 < utf8.size()) {
      // Joins a two-byte sequence into one code and skips its second byte: C3 A0 (à) becomes 0xE0,
      // written below as \340.
      code = ((code & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    }
    // Unescaped, these characters would end or nest the PDF string or start an escape.
    if (code == '(' || code == ')' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code >= 0x20 && code < 0x7F) {
      out += static_cast<char>(code);
    } else if (code <= 0xFF) {
      char octal[8];
      // Three digits are written every time, so a digit that follows in the text is not read as
      // part of the escape.
      std::snprintf(octal, sizeof octal, "\\%03o", code);
      out += octal;
    } else {
      out += '?';
    }
  }
  return out + ")";
}

}  // namespace

// Builds the whole PDF by hand: first the page's drawing commands, then the five objects, then the
// table of their byte offsets. Lengths and offsets are taken from the finished strings, so bytes
// inserted or converted afterwards, such as changed line ends, would make them wrong.
std::string CalibrationSheetPdf() {
  const CalibrationSheet sheet;
  // PDF measures in points of 1/72 inch, so the page width of 0.210 m is 595.276 points.
  constexpr double kPointsPerMetre = 72.0 / 0.0254;
  const double left = (kPageWidthMetres - sheet.widthMetres()) / 2.0;
  std::string content = "0 g\n";
  char line[160];
  // The re operator takes the lower left corner, so the height is subtracted as well as y: a
  // rectangle 0.02 m high at the sheet's top starts 0.297 - 0.008 - 0.02 = 0.269 m above the
  // page's bottom edge.
  for (const SheetRectangle& r : SheetRectangles(sheet)) {
    // PDF pages have y up from the bottom edge.
    std::snprintf(line, sizeof line, "%.3f %.3f %.3f %.3f re\n", (left + r.x) * kPointsPerMetre,
                  (kPageHeightMetres - kSheetTopMetres - r.y - r.height) * kPointsPerMetre, r.width * kPointsPerMetre,
                  r.height * kPointsPerMetre);
    content += line;
  }
  // The rectangles form one path, and this single operator fills them all with the black set by "0
  // g".
  content += "f\n";
  // The first baseline lies 7 mm below the sheet and the second 5 mm further down.
  const double textTop = kPageHeightMetres - kSheetTopMetres - sheet.heightMetres() - 0.007;
  const std::string texts[] = {sheet.Caption(), SheetInstructions(sheet)};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    std::snprintf(line, sizeof line, "BT /F1 9 Tf %.3f %.3f Td ", left * kPointsPerMetre,
                  (textTop - 0.005 * static_cast<double>(i)) * kPointsPerMetre);
    // Each line is a text object of its own, because Td moves relative to the previous line start
    // and BT resets that to the origin.
    content += line + PdfString(texts[i]) + " Tj ET\n";
  }
  // The buffer now holds the page size. The objects below copy it before the offset loop
  // overwrites it.
  std::snprintf(line, sizeof line, "[0 0 %.3f %.3f]", kPageWidthMetres * kPointsPerMetre,
                kPageHeightMetres * kPointsPerMetre);
  // An object's number is its index plus one, and references such as "4 0 R" rely on it:
  // reordering this list breaks them. Length counts the content bytes between the line break after
  // "stream" and "endstream".
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + line +
          " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    // Taken before the object is appended, so the offset points at its "N 0 obj" line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The count includes the mandatory free entry 0, so five objects give 6.
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    // Entries must be exactly 20 bytes, including the space before the line break, since readers
    // find an entry by multiplying its number.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  // Readers begin at the end of the file: startxref leads them to the table, and Root to the
  // catalog.
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Writes the PDF first and then the same page as a picture; if the PDF fails, no picture is drawn.
Status WriteCalibrationSheet(const std::filesystem::path& folder) {
  if (Status written = WriteFileAtomically(folder / "calibration-sheet.pdf", CalibrationSheetPdf()); !written) {
    return written;
  }
  const CalibrationSheet sheet;
  const double metresPerPixel = kMetresPerInch / kPrintDpi;
  const auto pixels = [&](double metres) { return static_cast<int>(std::lround(metres / metresPerPixel)); };
  // At 300 dpi the A4 page is 2480 x 3508 pixels.
  cv::Mat page(pixels(kPageHeightMetres), pixels(kPageWidthMetres), CV_8UC1, cv::Scalar(255));
  const SheetPrint print = PrintSheet(sheet, metresPerPixel, 0.0);
  const int left = (page.cols - print.image.cols) / 2;
  const int top = pixels(kSheetTopMetres);
  print.image.copyTo(page(cv::Rect(left, top, print.image.cols, print.image.rows)));
  // The drawn font has no accents: the picture's line says the same without them.
  const std::string lines[] = {sheet.Caption(), "Imprima em tamanho real (300 dpi, 100 %): cada quadrado mede " +
                                                    std::to_string(static_cast<int>(sheet.squareMetres * 1000.0)) +
                                                    " mm."};
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    // The baselines are 90 and 150 pixels below the sheet, starting at its left edge.
    cv::putText(page, lines[i], {left, top + print.image.rows + 90 + 60 * static_cast<int>(i)},
                cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(0), 2, cv::LINE_AA);
  }
  return Write(folder / "calibration-sheet.png", page);
}

// Renders the sheet from twelve fixed poses into view-00.png to view-11.png. The first faces the
// camera squarely and the others are tilted: head-on views of a flat sheet cannot separate focal
// length from distance, so a calibration depends on the tilted ones.
Status WriteCalibrationViews(const std::filesystem::path& folder) {
  const CalibrationSheet sheet;
  const SheetPrint print = PrintSheet(sheet, 0.000125, 0.01);
  // The principal point is the middle of a 1280 x 720 image counted in pixel centres, (1280 - 1) /
  // 2 = 639.5. With this focal length, a centre at x = -0.14 m and 0.55 m away appears near column
  // 385.
  const CameraIntrinsics camera{1000.0, 1000.0, 639.5, 359.5, {}};
  // Centres in metres (OpenCV camera space) and tilts in degrees about x, y and z.
  const struct {
    cv::Vec3d centre;
    cv::Vec3d tilt;
  } kViews[] = {
      {{0.0, 0.0, 0.50}, {0, 0, 0}},          {{-0.14, -0.05, 0.55}, {20, -25, 5}},
      {{0.14, -0.05, 0.55}, {-20, 25, -5}},   {{-0.14, 0.06, 0.55}, {-25, -20, 85}},
      {{0.14, 0.06, 0.55}, {25, 20, 90}},     {{0.0, -0.07, 0.60}, {30, 0, 0}},
      {{0.0, 0.07, 0.60}, {-30, 0, 0}},       {{-0.12, 0.0, 0.50}, {0, -35, 90}},
      {{0.12, 0.0, 0.50}, {0, 35, 90}},       {{-0.05, 0.02, 0.42}, {15, 15, 10}},
      {{0.06, -0.02, 0.45}, {-15, -15, -10}}, {{0.0, 0.0, 0.65}, {10, -30, 45}},
  };
  for (std::size_t i = 0; i < std::size(kViews); ++i) {
    const cv::Mat view = RenderSheetView(sheet, print, SheetPoseFacingCamera(sheet, kViews[i].centre, kViews[i].tilt),
                                         camera, 1280, 720);
    char name[32];
    std::snprintf(name, sizeof name, "view-%02zu.png", i);
    if (Status s = Write(folder / name, view); !s) return s;
  }
  return OkStatus();
}

// Writes numbered frames together with poses.txt, whose lines come from the same position and
// angles that each picture is rendered with. A failure part way leaves the earlier frames and
// their lines behind.
Status WriteTargetSequence(const std::filesystem::path& folder, const Settings::TargetTracking& settings,
                           TargetKind kind, int markerId, int frames) {
  Result<MarkerDetector> detector = MarkerDetector::Create(settings.dictionary);
  if (!detector) return detector.GetError();
  const CameraIntrinsics camera{1000.0, 1000.0, 639.5, 359.5};
  TargetPrint print;
  std::string name;
  // The name becomes the target's key in poses.txt, so a replayed target needs the same
  // targetName. Only image targets use markerId.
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
      name = "Marker" + std::to_string(markerId);
      break;
  }
  std::ofstream poses(folder / "poses.txt");
  if (!poses) return Error(errc::kIo, "cannot write " + (folder / "poses.txt").string());
  poses << "# Known poses of the frames, in the replay format (one frame each 1/30 s).\n";
  // The last frame returns to the first pose, since t runs from 0 to 1 inclusive. With 31 frames,
  // frame 0 is at 0.7 m, frame 15 at 0.3 m and frame 30 at 0.7 m again; std::max avoids dividing
  // by zero for a single frame.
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
    if (Status s = Write(folder / file, image); !s) return s;
    poses << i / 30.0 << " " << name << " found " << position.x << " " << position.y << " " << position.z << " "
          << euler.x << " " << euler.y << " " << euler.z << "\n";
  }
  return OkStatus();
}

// Renders a board in memory as a CameraFrame carrying the intrinsics it was drawn with. Any kind
// other than Model gets the multi board.
CameraFrame RenderBoardFrame(const Settings::TargetTracking& settings, TargetKind kind, const Vector3& position,
                             const Vector3& eulerDegrees, double focal, int width, int height) {
  CameraFrame frame;
  Result<MarkerDetector> detector = MarkerDetector::Create(settings.dictionary);
  // Without a detector there is nothing to draw, and the caller gets a default-constructed frame
  // instead of an error.
  if (!detector) return frame;
  const CameraIntrinsics camera{focal, focal, (width - 1) / 2.0, (height - 1) / 2.0};
  const auto& board = kind == TargetKind::Model ? settings.modelBoard : settings.multiBoard;
  const TargetPrint print = BoardPrint(detector.Value(), board, 0.012, 0.0002);
  cv::Mat image = RenderTargetView(print, FromCameraSpace(position, Euler(eulerDegrees)), camera, width, height);
  // A table-top tint, so the picture reads as a camera image.
  const cv::Mat tint(image.size(), image.type(), cv::Scalar(70, 95, 120));
  // The weights add up to 1, so nothing overflows: white becomes about 222 in blue and 231 in red,
  // and black becomes 13 and 22.
  cv::addWeighted(image, 0.82, tint, 0.18, 0.0, image);
  frame.width = width;
  frame.height = height;
  // Copies the pixels as one block of width * height * 3 bytes, which relies on the image being
  // continuous; a view into a larger image would bring in bytes from outside it.
  frame.bgr.assign(image.datastart, image.dataend);
  frame.focalX = camera.focalX;
  frame.focalY = camera.focalY;
  frame.centreX = camera.centreX;
  frame.centreY = camera.centreY;
  return frame;
}

}  // namespace quarvel
