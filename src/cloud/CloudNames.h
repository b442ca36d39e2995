// The rules for names that become one component of a local path (a project's folder, a file in
// it), the extension that decides what is downloaded, and the joining of a folder and a name.
// Names come from the database: anything that could leave the folder or confuse the file
// system is refused. Projects are downloaded into a folder of their own under the data folder,
// so no project name can address one of the app's folders. Any thread; only ProjectFolder looks
// at the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarvel::cloud {

// The folder under the data folder that holds one folder per downloaded project.
inline constexpr std::string_view kProjectsFolderName = "projects";

// False for an empty name, "." and "..", a name longer than a file system takes (255 bytes) and
// a name holding a slash, a backslash, NUL or another control character.
[[nodiscard]] bool IsValidLocalName(std::string_view name);

// The local folder of the project `name`: `dataFolder`/projects/`name`. Nothing when the name is
// not a valid local name or the folder, with every link in it followed, would not be a folder
// directly inside the projects folder (a link planted there leads elsewhere).
[[nodiscard]] std::optional<std::string> ProjectFolder(std::string_view dataFolder, std::string_view name);

// The part of the name after its first "."; empty when there is no "." or it is the last
// character ("bone.left.obj" has "left.obj").
[[nodiscard]] std::string_view FileExtension(std::string_view name);

// The folder and the name with one "/" between them.
[[nodiscard]] std::string JoinLocalPath(std::string_view folder, std::string_view name);

}  // namespace quarvel::cloud
