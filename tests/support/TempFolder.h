// Scratch folders for tests, unique per call: mkdtemp makes each one fresh under the system temp
// folder, so two test processes, or two checkouts testing at once on one machine, never share
// or delete each other's files. A test may remove its folder itself; whatever is left is removed
// when the test program ends normally (after every other static, so nothing still writes there).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quarvel::testing {

class TempFolders {
 public:
  TempFolders() = default;
  TempFolders(const TempFolders&) = delete;
  TempFolders& operator=(const TempFolders&) = delete;
  ~TempFolders() {
    for (const auto& folder : folders_) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }
  void Add(std::filesystem::path folder) {
    std::lock_guard lock(mutex_);
    folders_.push_back(std::move(folder));
  }

 private:
  std::mutex mutex_;
  std::vector<std::filesystem::path> folders_;
};

// Made during static initialisation, so it is destroyed after the tests' own statics.
inline TempFolders madeTempFolders;

// A new, empty folder named "<prefix>-XXXXXX" under the system temp folder.
inline std::filesystem::path NewTempFolder(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temp folder like " + pattern);
  madeTempFolders.Add(pattern);
  return pattern;
}

}  // namespace quarvel::testing
