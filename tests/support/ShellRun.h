// Runs a shell command for the end-to-end tests: its standard output and error go to a file,
// which is read back whole, and its exit code is kept.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quarvel::testing {

struct ShellRun {
  int exitCode = -1;   // -1 when the command did not exit by itself
  std::string output;  // stdout and stderr
};

inline ShellRun RunShell(const std::string& command, const std::filesystem::path& outputFile) {
  const int status = std::system((command + " > '" + outputFile.string() + "' 2>&1").c_str());
  ShellRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(outputFile);
  std::stringstream text;
  text << in.rdbuf();
  run.output = text.str();
  return run;
}

}  // namespace quarvel::testing
