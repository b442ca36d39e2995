// quarvel-target-frames: renders what a 1280 x 720 camera (f = 1000 px) sees of the viewer's
// printed targets along a path of known poses, as an image sequence with its poses in the replay
// format, and writes the printable marker sheets and the camera calibration sheet.
//   quarvel-target-frames sequence OUT_FOLDER [multi|model|marker ID] [FRAMES]
//   quarvel-target-frames sheets OUT_FOLDER
//   quarvel-target-frames calibration-sheet OUT_FOLDER
//   quarvel-target-frames calibration-views OUT_FOLDER
#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/ar/TargetPictures.h"

namespace {

int Usage() {
  std::cerr << "usage: quarvel-target-frames sequence OUT_FOLDER [multi|model|marker ID] [FRAMES]\n"
               "       quarvel-target-frames sheets OUT_FOLDER\n"
               "       quarvel-target-frames calibration-sheet OUT_FOLDER\n"
               "       quarvel-target-frames calibration-views OUT_FOLDER\n";
  return 2;
}

bool ReadInt(std::string_view text, int& value) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quarvel;
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::filesystem::path folder = argv[2];
  const Settings::TargetTracking settings;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  Status done = OkStatus();
  if (command == "sheets") {
    done = WriteMarkerSheets(folder, settings);
  } else if (command == "calibration-sheet") {
    done = WriteCalibrationSheet(folder);
  } else if (command == "calibration-views") {
    done = WriteCalibrationViews(folder);
  } else if (command == "sequence") {
    const std::string kind = argc > 3 ? argv[3] : "multi";
    int next = 4;
    int id = 0;
    TargetKind target = TargetKind::Multi;
    if (kind == "marker") {
      if (argc <= next || !ReadInt(argv[next++], id) || id < 0 || id >= 50) return Usage();
      target = TargetKind::Image;
    } else if (kind == "model") {
      target = TargetKind::Model;
    } else if (kind != "multi") {
      return Usage();
    }
    int frames = 60;
    if (argc > next && (!ReadInt(argv[next], frames) || frames <= 0)) return Usage();
    done = WriteTargetSequence(folder, settings, target, id, frames);
  } else {
    return Usage();
  }
  if (!done) {
    std::cerr << "quarvel-target-frames: " << done.GetError().message << "\n";
    return 1;
  }
  std::cout << "wrote " << command << " to " << folder << "\n";
  return 0;
}
