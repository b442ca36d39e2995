// Pictures of the viewer's printed targets for the tools, with no OpenCV type in sight: the
// printable marker sheets, image sequences of what a camera sees of a target along a path of known
// poses (with the poses as a replay file), and single camera frames of a board. Plain functions;
// any thread.
#pragma once

#include <filesystem>
#include <string>

#include "platform/ar/CameraFrames.h"
#include "platform/ar/TargetTracker.h"
#include "platform/core/Error.h"
#include "platform/core/Settings.h"

namespace quarvel {

// marker-sheet-multi.png, marker-sheet-model.png (the two boards) and marker-sheet-images.png
// (the single markers 0 to 7), at 300 dpi. An error names a file that could not be written.
[[nodiscard]] Status WriteMarkerSheets(const std::filesystem::path& folder, const Settings::TargetTracking& settings);

// The camera calibration sheet on A4, at true scale: calibration-sheet.pdf (drawn in vectors:
// print it at 100 %) and calibration-sheet.png (300 dpi, the same page), each with the sheet's
// square size printed under it. An error names a file that could not be written.
[[nodiscard]] Status WriteCalibrationSheet(const std::filesystem::path& folder);
// view-00.png ... view-11.png: what a 1280 x 720 camera (f = 1000 px, centre 639.5, 359.5, no
// distortion) sees of the calibration sheet held at twelve places and tilts: enough views for a
// calibration, and for trying the flow without a camera (the generated-frames source shows one).
[[nodiscard]] Status WriteCalibrationViews(const std::filesystem::path& folder);
// The PDF page alone (the bytes of calibration-sheet.pdf).
[[nodiscard]] std::string CalibrationSheetPdf();

// frame-0000.png ... of a 1280 x 720 camera (f = 1000 px) moving between 0.7 and 0.3 m from the
// multi board, the model board or the single marker `markerId`, and poses.txt in the replay
// format (one frame each 1/30 s).
[[nodiscard]] Status WriteTargetSequence(const std::filesystem::path& folder, const Settings::TargetTracking& settings,
                                         TargetKind kind, int markerId, int frames);

// One camera frame (BGR, intrinsics set) of a board (the multi board, or the model board for
// TargetKind::Model) at a pose in the camera's space, slightly tinted like a real image.
[[nodiscard]] CameraFrame RenderBoardFrame(const Settings::TargetTracking& settings, TargetKind kind,
                                           const Vector3& position, const Vector3& eulerDegrees, double focal,
                                           int width, int height);

}  // namespace quarvel
