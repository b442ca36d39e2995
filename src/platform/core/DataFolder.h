// Where our programs keep the person's data (the embedded database, the log, downloaded files):
// one rule, so the app and the admin tool open the same database under any environment. Reads
// the environment and the system's account database on the calling thread; no state.
#pragma once

#include <filesystem>
#include <functional>

#include "platform/core/Error.h"
#include "platform/core/Settings.h"

namespace quarvel {

// The home folder the system's account database gives the running user; empty when it names
// none.
[[nodiscard]] std::filesystem::path HomeFromAccountDatabase();

using HomeLookup = std::function<std::filesystem::path()>;

// $QUARVEL_DATA as given; else $XDG_DATA_HOME/quarvel (an absolute path; a relative one is
// ignored); else $HOME/.local/share/quarvel; else the same under the home `accountHome` gives
// (a service started without HOME still finds the person's data). Fails with errc::kNotFound,
// saying to set QUARVEL_DATA, when none of them names a folder. The folder need not exist.
[[nodiscard]] Result<std::filesystem::path> UserDataFolder(const EnvironmentLookup& environment,
                                                           const HomeLookup& accountHome = HomeFromAccountDatabase);

// The same, from this process's environment.
[[nodiscard]] Result<std::filesystem::path> UserDataFolder();

}  // namespace quarvel
