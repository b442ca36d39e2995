// Where the programs find assets/ and config/: the installed tree first, then a folder next to the
// executable, then the source tree a build tree's marker names; never a place that is not there.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/core/ProgramFiles.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

void Folder(const fs::path& path) { fs::create_directories(path); }
void Marker(const fs::path& buildRoot, const std::string& text) {
  Folder(buildRoot);
  std::ofstream(buildRoot / std::string(kSourceTreeMarker)) << text;
}

TEST(ProgramFiles, FoundInTheInstalledTreeBesideTheExecutableOrThroughTheBuildMarker) {
  // Each case lays out a scratch folder `t` and names the executable and the expected root
  // (empty: none found). The executable itself need not exist.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> layout;
    const char* executable;
    const char* expected;
  } kCases[] = {
      {"installed tree", [](const fs::path& t) { Folder(t / "prefix/share/quarvel/assets"); }, "prefix/bin/quarvel",
       "prefix/share/quarvel"},
      {"installed settings only", [](const fs::path& t) { Folder(t / "prefix/share/quarvel/config"); },
       "prefix/bin/quarvel-admin", "prefix/share/quarvel"},
      {"next to the executable", [](const fs::path& t) { Folder(t / "portable/assets"); }, "portable/quarvel",
       "portable"},
      {"build tree below the marker",
       [](const fs::path& t) {
         Folder(t / "source/assets");
         Marker(t / "build", (t / "source").string() + "\n");
       },
       "build/src/app/quarvel", "source"},
      {"the installed tree wins over a marker above it",
       [](const fs::path& t) {
         Folder(t / "source/assets");
         Marker(t / "build", (t / "source").string());
         Folder(t / "build/prefix/share/quarvel/assets");
       },
       "build/prefix/bin/quarvel", "build/prefix/share/quarvel"},
      {"marker naming a source tree that moved away",
       [](const fs::path& t) {
         Marker(t / "build", (t / "gone").string());
         Folder(t / "assets");  // above the marker: the walk stops at the marker
       },
       "build/tools/quarvel-admin", ""},
      {"marker with a relative path", [](const fs::path& t) { Marker(t / "build", "source"); }, "build/quarvel", ""},
      {"nothing anywhere", [](const fs::path&) {}, "prefix/bin/quarvel", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path t = fs::canonical(testing::NewTempFolder("quarvel-program-files"));
    c.layout(t);
    const auto found = FindProgramFiles(t / c.executable);
    if (std::string(c.expected).empty()) {
      EXPECT_FALSE(found) << *found;
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(*found, t / c.expected);
    }
    fs::remove_all(t);
  }
}

TEST(ProgramFiles, ThisTestProgramFindsTheSourceTreeThroughItsBuild) {
  const fs::path settings = ProgramFilePath("config/demo.json");
  ASSERT_FALSE(settings.empty());
  EXPECT_TRUE(fs::equivalent(settings, fs::path(QUARVEL_SOURCE_DIR) / "config" / "demo.json"));
}

}  // namespace
}  // namespace quarvel
