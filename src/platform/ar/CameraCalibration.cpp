/*
 * Keeps the calibrations in memory as a cached copy of one JSON file and turns each into the
 * other. Lookups and saves take the mutex, then have LoadLocked fill the cache; a change of folder
 * drops the cache, so the next of those calls reads again. Save prepares a changed list beside the
 * cache, writes it, and only then swaps it in. Parsing is all or nothing: a single bad entry
 * rejects the whole text, and the cache then stays empty.
 */
#include "platform/ar/CameraCalibration.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/core/Log.h"
#include "platform/core/SafeFiles.h"
#include "platform/engine/FrameSystems.h"

namespace quarvel {

// Guards the three members below; it isn't recursive, so code that holds it must not call
// UseFolder, ForCamera, All or Save.
std::mutex CameraCalibration::mutex_;
std::filesystem::path CameraCalibration::folder_;
bool CameraCalibration::loaded_ = false;
std::vector<CameraCalibration> CameraCalibration::entries_;

namespace {

// A store of a few cameras is a few kilobytes; anything far larger is not ours.
constexpr std::uint64_t kMaxFileBytes = 1u << 20;

std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // gmtime_r fills this local struct, where gmtime would share one static buffer between threads.
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Sizes match exactly, with no scaling: a calibration saved at 1280x720 isn't found for the same
// camera at 640x480.
bool SameCamera(const CameraCalibration& a, std::string_view camera, int width, int height) {
  return a.camera == camera && a.width == width && a.height == height;
}

}  // namespace

std::string CalibrationsToJson(const std::vector<CameraCalibration>& calibrations) {
  // Starts as an array so that an empty list is written as [] and not null, which
  // CalibrationsFromJson would refuse.
  nlohmann::json cameras = nlohmann::json::array();
  for (const CameraCalibration& c : calibrations) {
    cameras.push_back({{"camera", c.camera},
                       {"width", c.width},
                       {"height", c.height},
                       {"focalX", c.focalX},
                       {"focalY", c.focalY},
                       {"centreX", c.centreX},
                       {"centreY", c.centreY},
                       {"distortion", c.distortion},
                       {"rmsPixels", c.rmsPixels},
                       {"views", c.views},
                       {"savedAt", c.savedAt}});
  }
  return nlohmann::json{{"cameras", cameras}}.dump(2) + "\n";
}

Result<std::vector<CameraCalibration>> CalibrationsFromJson(std::string_view text) {
  // The false turns exceptions off: malformed text comes back as a discarded value, tested next.
  const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return Error(errc::kParse, "not a JSON object");
  const auto cameras = root.find("cameras");
  if (cameras == root.end() || !cameras->is_array()) return Error(errc::kParse, "no \"cameras\" list");
  std::vector<CameraCalibration> out;
  for (const nlohmann::json& entry : *cameras) {
    // Both helpers leave the value untouched when they return false, so an optional field keeps
    // its default.
    const auto number = [&](const char* key, double& value) {
      const auto found = entry.find(key);
      if (found == entry.end() || !found->is_number()) return false;
      value = found->get<double>();
      return true;
    };
    const auto integer = [&](const char* key, int& value) {
      const auto found = entry.find(key);
      if (found == entry.end() || !found->is_number_integer()) return false;
      const auto wide = found->get<std::int64_t>();
      // Checked while still 64 bits wide: 4294967936 cast straight to int would typically pass as
      // 640.
      if (wide < 0 || wide > 100000) return false;
      value = static_cast<int>(wide);
      return true;
    };
    CameraCalibration c;
    const auto name = entry.is_object() ? entry.find("camera") : entry.end();
    const auto distortion = entry.is_object() ? entry.find("distortion") : entry.end();
    // The order matters: distortion is dereferenced only once it is known to exist, and its size
    // counts only once it is an array.
    if (!entry.is_object() || name == entry.end() || !name->is_string() || !integer("width", c.width) ||
        !integer("height", c.height) || !number("focalX", c.focalX) || !number("focalY", c.focalY) ||
        !number("centreX", c.centreX) || !number("centreY", c.centreY) || distortion == entry.end() ||
        !distortion->is_array() || distortion->size() != c.distortion.size()) {
      // Counts from one: with two entries already accepted, the bad one is "camera 3".
      return Error(errc::kParse,
                   "camera " + std::to_string(out.size() + 1) + ": a field is missing or of the wrong type");
    }
    c.camera = name->get<std::string>();
    for (std::size_t i = 0; i < c.distortion.size(); ++i) {
      if (!(*distortion)[i].is_number()) return Error(errc::kParse, "camera " + c.camera + ": distortion not a number");
      c.distortion[i] = (*distortion)[i].get<double>();
    }
    (void)number("rmsPixels", c.rmsPixels);
    (void)integer("views", c.views);
    // Optional, like the two fields before it: an entry without it still loads.
    if (const auto saved = entry.find("savedAt"); saved != entry.end() && saved->is_string()) {
      c.savedAt = saved->get<std::string>();
    }
    // The integer helper lets 0 through, so an empty frame size is caught here.
    if (c.width <= 0 || c.height <= 0 || !(c.focalX > 0.0) || !(c.focalY > 0.0)) {
      return Error(errc::kParse, "camera " + c.camera + ": a size or focal length that is not positive");
    }
    out.push_back(std::move(c));
  }
  return out;
}

void CameraCalibration::UseFolder(const std::filesystem::path& folder) {
  // The next engine (a test's, a new run's) starts with no folder, like the first.
  if (!folder.empty()) FrameSystems::RegisterReset("camera-calibration-folder", [] { UseFolder({}); });
  std::lock_guard lock(mutex_);
  // CameraFrames calls this each time it makes a camera; an unchanged folder keeps the cache.
  if (folder == folder_) return;
  folder_ = folder;
  loaded_ = false;
  entries_.clear();
}

// The caller must hold mutex_.
void CameraCalibration::LoadLocked() {
  if (loaded_) return;
  // Set before the reading, so a bad file is logged once and not at every lookup.
  loaded_ = true;
  entries_.clear();
  if (folder_.empty()) return;
  const std::filesystem::path file = folder_ / kFileName;
  std::error_code missing;
  // With the error code this overload doesn't throw; a failed check counts as a missing file.
  if (!std::filesystem::exists(file, missing)) return;
  Result<std::string> text = ReadFileSafely(file, kMaxFileBytes);
  if (!text) {
    Log::Warning("Camera calibration: cannot read {}: {}", file.string(), text.GetError().message);
    return;
  }
  Result<std::vector<CameraCalibration>> parsed = CalibrationsFromJson(text.Value());
  if (!parsed) {
    Log::Warning("Camera calibration: {} is not a calibration store ({}); no camera counts as calibrated",
                 file.string(), parsed.GetError().message);
    return;
  }
  entries_ = std::move(parsed).Value();
}

// Returns a copy, which stays valid after the lock is released and a later Save replaces the
// entries.
std::optional<CameraCalibration> CameraCalibration::ForCamera(std::string_view camera, int width, int height) {
  std::lock_guard lock(mutex_);
  LoadLocked();
  for (const CameraCalibration& c : entries_) {
    if (SameCamera(c, camera, width, height)) return c;
  }
  return std::nullopt;
}

std::vector<CameraCalibration> CameraCalibration::All() {
  std::lock_guard lock(mutex_);
  LoadLocked();
  return entries_;
}

Status CameraCalibration::Save(CameraCalibration calibration) {
  // Held through the file write, so two saves can't drop each other's entry; lookups wait
  // meanwhile.
  std::lock_guard lock(mutex_);
  if (folder_.empty()) return Error(errc::kInvalidArgument, "no data folder to store the calibration in");
  LoadLocked();
  if (calibration.savedAt.empty()) calibration.savedAt = UtcNow();
  std::vector<CameraCalibration> next = entries_;
  // Erasing and then appending moves a recalibrated camera to the end: A, B becomes B, A after
  // saving A again.
  std::erase_if(next, [&](const CameraCalibration& c) {
    return SameCamera(c, calibration.camera, calibration.width, calibration.height);
  });
  next.push_back(std::move(calibration));
  if (Status written = WriteFileAtomically(folder_ / kFileName, CalibrationsToJson(next)); !written) return written;
  entries_ = std::move(next);
  return OkStatus();
}

}  // namespace quarvel
