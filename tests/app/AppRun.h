// Runs the quarvel executable of this build as a child process, for the end-to-end tests.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/TempFolder.h"

namespace quarvel::testing {

struct RunResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

inline RunResult RunCommand(const std::string& command) {
  RunResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) result.output += buffer.data();
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The command line of a run on the source tree's assets, keeping its data under `dataFolder`.
inline std::string Quarvel(const std::filesystem::path& dataFolder, const std::string& arguments) {
  return "env QUARVEL_DATA='" + dataFolder.string() + "' '" + QUARVEL_EXECUTABLE + "' --assets '" + QUARVEL_SOURCE_DIR +
         "/assets' " + arguments;
}

// A fresh folder of its own for one test's files.
inline std::filesystem::path TempFolder(const std::string& name) { return NewTempFolder("quarvel-app-tests-" + name); }

}  // namespace quarvel::testing
