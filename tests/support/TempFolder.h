// Scratch folders for tests, unique per call: mkdtemp makes each one fresh under the system temp
// folder, so two test processes, or two checkouts testing at once on one machine, never share
// or delete each other's files. The caller removes the folder when done.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarvel::testing {

// A new, empty folder named "<prefix>-XXXXXX" under the system temp folder.
inline std::filesystem::path NewTempFolder(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temp folder like " + pattern);
  return pattern;
}

}  // namespace quarvel::testing
