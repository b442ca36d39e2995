/*
 * Picks the data folder by trying environment variables in turn, then the account's home, and
 * returns the first usable path without creating it. The lookups are passed in, so the rule itself
 * never touches the process environment; the overload without arguments supplies getenv.
 */
#include "platform/core/DataFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace quarvel {

std::filesystem::path HomeFromAccountDatabase() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // The reentrant form: getpwuid's static buffer is not safe beside other threads.
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20)) {
    // Doubles on ERANGE until the entry fits or the buffer reaches 1 MiB: six doublings from
    // 16384.
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') return {};
  // The path copies the text, as pw_dir points into the local buffer.
  return std::filesystem::path(found->pw_dir);
}

Result<std::filesystem::path> UserDataFolder(const EnvironmentLookup& environment, const HomeLookup& accountHome) {
  const auto get = [&](const char* name) -> std::string {
    // Unset and empty variables both come out as an empty string.
    const char* value = environment ? environment(name) : nullptr;
    return value != nullptr ? std::string(value) : std::string();
  };
  if (std::string folder = get("QUARVEL_DATA"); !folder.empty()) return std::filesystem::path(folder);
  // An empty path isn't absolute either, so an unset variable falls through too.
  if (std::filesystem::path xdg = get("XDG_DATA_HOME"); xdg.is_absolute()) return xdg / "quarvel";
  std::filesystem::path home = get("HOME");
  if (home.empty() && accountHome) home = accountHome();
  if (!home.empty()) return home / ".local" / "share" / "quarvel";
  return Error(errc::kNotFound,
               "no data folder: neither QUARVEL_DATA, XDG_DATA_HOME nor HOME is set and the account has no home "
               "folder; set QUARVEL_DATA to the folder to use");
}

Result<std::filesystem::path> UserDataFolder() {
  return UserDataFolder([](const char* name) { return std::getenv(name); });
}

}  // namespace quarvel
