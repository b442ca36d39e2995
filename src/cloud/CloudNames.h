// The rules for names that become one component of a local path (a project's folder, a file in
// it), the extension that decides what is downloaded, and the joining of a folder and a name.
// Names come from the database: anything that could leave the folder or confuse the file
// system is refused. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quarvel::cloud {

// False for an empty name, "." and "..", and a name holding a slash, a backslash, NUL or another
// control character.
[[nodiscard]] bool IsValidLocalName(std::string_view name);

// The part of the name after its first "."; empty when there is no "." or it is the last
// character ("bone.left.obj" has "left.obj").
[[nodiscard]] std::string_view FileExtension(std::string_view name);

// The folder and the name with one "/" between them.
[[nodiscard]] std::string JoinLocalPath(std::string_view folder, std::string_view name);

}  // namespace quarvel::cloud
