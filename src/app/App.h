// The `quarvel` executable's shell: reads the command line, starts the engine with the scene
// loader, the window (or the headless null/offscreen renderer) and the script player, runs the
// main loop until the engine quits, and shuts everything down. main() only calls RunApp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/engine/Input.h"

namespace quarvel {

struct AppOptions {
  std::filesystem::path config;      // settings file (else QUARVEL_CONFIG, else config/demo.json)
  std::filesystem::path assetsRoot;  // else QUARVEL_ASSETS, else the installed assets
  std::string scene;                 // start scene by name; empty: build index 0
  bool headless = false;
  std::filesystem::path script;
  std::filesystem::path screenshot;  // PNG of the last frame, written at the end of the run
  int width = 0;                     // 0: by orientation (540 × 960 portrait, 960 × 540 landscape)
  int height = 0;
  DeviceOrientation orientation = DeviceOrientation::Portrait;
  bool printTree = false;
  int frames = 0;                  // without a script: frames to run, then quit (0: headless 60, window until closed)
  double seconds = 0.0;            // a window run without a script: quit after that long (0: never)
  double frameStatsAfter = -1;     // a window run: print frame figures for the run after that many seconds
  std::filesystem::path frameLog;  // each frame's real start and duration, a line a frame
  bool help = false;
  std::string faults;             // fault plan for the backend's services (else $QUARVEL_FAULTS)
  bool offline = false;           // the device reports no network (else QUARVEL_OFFLINE=1)
  std::string logLevel;           // least level logged: info, warning, error, exception (else $QUARVEL_LOG_LEVEL)
  std::filesystem::path session;  // a recorded AR session to play instead of the camera and trackers
};

// An error names the bad argument.
[[nodiscard]] Result<AppOptions> ParseArguments(const std::vector<std::string>& arguments);
[[nodiscard]] std::string Usage();

// Exit codes: 0 success, 1 a script command or the screenshot failed, 2 bad arguments or a
// start-up failure (no scene, no display).
int RunApp(const AppOptions& options);

}  // namespace quarvel
