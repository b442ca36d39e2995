// What the app's start-up does for the session before the first scene loads: reads the settings
// (--config FILE, else QUARVEL_CONFIG, else the demo settings of the source tree), installs them
// for the components, opens the backend they name with its data in the data folder, seeds the
// demo data on the first run (when the backend's data did not exist yet, or an earlier seed did
// not finish), and makes the backend's services the defaults that components take. Main thread,
// once; blocks while it seeds.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/App.h"
#include "platform/core/Error.h"

namespace quarvel {

struct Settings;

class SessionStartup {
 public:
  [[nodiscard]] static Status Start(const std::vector<std::string>& arguments, const std::filesystem::path& dataFolder);
  // With settings the start-up read already: installs them and opens the backend they name.
  // With `decorate`, the components get the services it makes of the opened ones (a fault plan
  // of a scripted run); the seed uses the opened ones.
  using Decorator = std::function<Backend(const Backend&)>;
  [[nodiscard]] static Status Start(const Settings& settings, const std::filesystem::path& dataFolder,
                                    const Decorator& decorate = {});
  // Blocks until the backend has run everything asked of it so far. Scripted runs on the
  // virtual clock call it before each frame, so virtual time never runs ahead of the backend.
  static void Settle();
  // Releases the backend after the engine shut down, so its thread ends before the process does.
  static void Stop();

 private:
  static Backend backend_;
};

}  // namespace quarvel
