// What the app's start-up does for the session before the first scene loads: reads the settings
// (--config FILE, else QUARVEL_CONFIG, else the demo settings of the source tree), installs them
// for the components, opens the embedded backend in the data folder, seeds the demo data on the
// first run (when the database file did not exist yet), and makes the backend's services the
// defaults that components take. Main thread, once; blocks while it seeds.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Error.h"

namespace quarvel {

[[nodiscard]] Status StartSessionBackend(const std::vector<std::string>& arguments,
                                         const std::filesystem::path& dataFolder);
// Releases the default services after the engine shut down, so the backend's thread ends before
// the process does.
void StopSessionBackend();

}  // namespace quarvel
