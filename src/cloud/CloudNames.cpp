/*
 * Plain byte checks on names; JoinLocalPath does not validate its arguments, so a name has to pass
 * IsValidLocalName before it is joined.
 */
#include "cloud/CloudNames.h"

namespace quarvel::cloud {

bool IsValidLocalName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // Bytes of UTF-8 letters are negative where char is signed; without the cast they would
    // compare below 0x20 and be refused.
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

}  // namespace quarvel::cloud
