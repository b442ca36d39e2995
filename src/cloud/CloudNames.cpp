/*
 * Checks names before they become part of a path, and builds the paths. ProjectFolder puts the two
 * together: it refuses a bad name first, joins the path as text, then compares its resolved form
 * with the resolved projects folder. The caller gets the joined text, not the resolved path.
 */
#include "cloud/CloudNames.h"

#include <filesystem>
#include <system_error>

namespace quarvel::cloud {

namespace {
constexpr std::size_t kLongestName = 255;
}  // namespace

bool IsValidLocalName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > kLongestName) return false;
  for (const char c : name) {
    // Without the cast, a signed char would make the bytes of "ã" (0xC3 0xA3) negative, hence
    // below 0x20, and accented names would be refused.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

std::string_view FileExtension(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
  return name.substr(dot + 1);
}

std::string JoinLocalPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

std::optional<std::string> ProjectFolder(std::string_view dataFolder, std::string_view name) {
  if (!IsValidLocalName(name)) return std::nullopt;
  const std::string root = JoinLocalPath(dataFolder, kProjectsFolderName);
  std::string folder = JoinLocalPath(root, name);
  // The folders need not exist yet; what exists is resolved, links included.
  std::error_code ec;
  const std::filesystem::path resolvedRoot = std::filesystem::weakly_canonical(std::filesystem::absolute(root, ec), ec);
  if (ec) return std::nullopt;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ec), ec);
  // The parent alone is not enough: a link "a" to its sibling "b" also resolves inside the
  // projects folder, but its last component is then "b".
  if (ec || resolved.parent_path() != resolvedRoot || resolved.filename() != std::filesystem::path(name)) {
    return std::nullopt;
  }
  return folder;
}

}  // namespace quarvel::cloud
