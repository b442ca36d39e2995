// Where a program of ours finds its read-only files, the assets/ and config/ folders. In order:
// the installed tree (share/quarvel beside the executable's bin/), a folder next to the executable
// that holds them, and, for developers running from a build tree, the source tree that the build
// names in a marker file at the build root. No path is compiled in. Plain filesystem reads on the
// calling thread; no state.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quarvel {

// The marker file the build writes at its root: one line, the source tree's absolute path.
inline constexpr std::string_view kSourceTreeMarker = "quarvel-source-dir";

// The running executable (/proc/self/exe); empty when the system does not say.
[[nodiscard]] std::filesystem::path ExecutablePath();

// The folder holding assets/ or config/ for a program at `executable`, or nullopt when none of
// the places above has them (a marker naming a tree that was moved away counts as none).
[[nodiscard]] std::optional<std::filesystem::path> FindProgramFiles(const std::filesystem::path& executable);

// `relative` (such as "config/demo.json") under the running executable's program files; empty
// when it has none.
[[nodiscard]] std::filesystem::path ProgramFilePath(const std::filesystem::path& relative);

}  // namespace quarvel
