// The intrinsics and lens distortion the in-app calibration found for a camera, kept per camera
// (its device name and frame size) in camera-calibrations.json in the app's data folder. Camera
// sources look up the calibration of what they capture from their own threads, so the store is
// guarded by a lock; saving replaces the file whole (a crash mid-write leaves the old one).
#pragma once

#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"

namespace quarvel {

struct CameraCalibration {
  static constexpr const char* kFileName = "camera-calibrations.json";

  std::string camera;  // the device name the camera source reports ("Integrated Camera", "webcam 0")
  int width = 0;       // frame size the calibration holds for
  int height = 0;
  double focalX = 0.0;  // pixels
  double focalY = 0.0;
  double centreX = 0.0;
  double centreY = 0.0;
  std::array<double, 5> distortion{};  // OpenCV's k1, k2, p1, p2, k3
  double rmsPixels = 0.0;              // reprojection error of the calibration
  int views = 0;
  std::string savedAt;  // UTC, "2027-01-05T00:30:00Z"

  bool operator==(const CameraCalibration&) const = default;

  // The folder the store reads and writes (the app's data folder); set on the main thread before
  // a camera opens. A new folder is read again at the next lookup; engine shutdown clears it.
  static void UseFolder(const std::filesystem::path& folder);
  // The calibration of `camera` at `width` x `height`, if one was saved. Any thread.
  [[nodiscard]] static std::optional<CameraCalibration> ForCamera(std::string_view camera, int width, int height);
  // Stores `calibration` in place of any earlier one of the same camera and size, on the calling
  // thread; an error (file not written, store unchanged) says why.
  [[nodiscard]] static Status Save(CameraCalibration calibration);
  // Every calibration stored, in the order saved. Any thread.
  [[nodiscard]] static std::vector<CameraCalibration> All();

 private:
  // Reads the folder's file once; a missing file is an empty store, an unreadable one logs why.
  static void LoadLocked();

  static std::mutex mutex_;
  static std::filesystem::path folder_;
  static bool loaded_;
  static std::vector<CameraCalibration> entries_;
};

// The store's file as text, and back (an error names what is wrong with the text).
[[nodiscard]] std::string CalibrationsToJson(const std::vector<CameraCalibration>& calibrations);
[[nodiscard]] Result<std::vector<CameraCalibration>> CalibrationsFromJson(std::string_view text);

}  // namespace quarvel
