/*
 * Locates the program's data folder from the running executable's own path, probing the disk
 * afresh on each call. ProgramFilePath feeds ExecutablePath into FindProgramFiles and joins the
 * caller's relative path to the result. A step that finds nothing passes on an empty path or
 * nullopt.
 */
#include "platform/core/ProgramFiles.h"

#include <fstream>
#include <string>
#include <system_error>

namespace quarvel {

namespace {

bool HoldsProgramFiles(const std::filesystem::path& folder) {
  std::error_code ec;
  // Either folder is enough, and a failed query counts as the folder not being there.
  return std::filesystem::is_directory(folder / "assets", ec) || std::filesystem::is_directory(folder / "config", ec);
}

// The source tree named by the first marker found walking up from `folder`; the walk stops at
// that marker, so a build tree whose sources moved finds nothing rather than another tree.
std::optional<std::filesystem::path> SourceTreeAbove(std::filesystem::path folder) {
  std::error_code ec;
  while (!folder.empty()) {
    const std::filesystem::path marker = folder / kSourceTreeMarker;
    if (std::filesystem::is_regular_file(marker, ec)) {
      std::ifstream in(marker);
      std::string line;
      std::getline(in, line);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
      const std::filesystem::path tree(line);
      // An empty first line is not absolute either, so it gives nullopt like a relative one.
      if (tree.is_absolute() && HoldsProgramFiles(tree)) return tree;
      return std::nullopt;
    }
    // The filesystem root is its own parent, so without this test the walk would never end.
    if (folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

std::optional<std::filesystem::path> FindProgramFiles(const std::filesystem::path& executable) {
  if (executable.empty()) return std::nullopt;
  std::error_code ec;
  // Links are resolved first, so the parent folders below belong to the real file.
  std::filesystem::path folder = std::filesystem::weakly_canonical(std::filesystem::absolute(executable, ec), ec);
  if (ec) return std::nullopt;
  folder = folder.parent_path();
  // For /opt/q/bin/app this tests /opt/q/share/quarvel.
  if (const auto installed = folder.parent_path() / "share" / "quarvel"; HoldsProgramFiles(installed)) return installed;
  if (HoldsProgramFiles(folder)) return folder;
  return SourceTreeAbove(folder);
}

std::filesystem::path ProgramFilePath(const std::filesystem::path& relative) {
  const auto root = FindProgramFiles(ExecutablePath());
  return root ? *root / relative : std::filesystem::path();
}

}  // namespace quarvel
