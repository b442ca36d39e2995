// Which names may become a local path component, and which extension decides a download.
#include "cloud/CloudNames.h"

#include <gtest/gtest.h>

#include <string>

namespace quarvel::cloud {
namespace {

// Runs one table of file names through both the validity check and the extension lookup, then
// joins a folder and a name with and without a trailing slash.
TEST(CloudNames, LocalNamesAndExtensions) {
  const struct {
    std::string name;
    bool valid;
    std::string extension;
  } cases[] = {
      {"", false, ""},
      {".", false, ""},
      {"..", false, "."},
      {"a/b.obj", false, "obj"},
      {"a\\b.obj", false, "obj"},
      {std::string("skull\0.obj", 10), false, "obj"},
      {"tab\there.obj", false, "obj"},
      {"bone.left.obj", true, "left.obj"},
      {"SKULL.OBJ", true, "OBJ"},
      {"skull.", true, ""},
      {".obj", true, "obj"},
      {"x.obj ", true, "obj "},
      {"...", true, ".."},
      {"crânio.obj", true, "obj"},
      {"Coluna.L4", true, "L4"},
      {"noextension", true, ""},
      {std::string(255, 'n') + ".obj", false, "obj"},
      {std::string(251, 'n') + ".obj", true, "obj"},
  };
  // The two answers are independent: a/b.obj is refused yet has the extension obj. The extension
  // starts after the first dot, hence left.obj, and keeps its case. Length counts the whole name:
  // 251 + 4 = 255 passes, 255 + 4 = 259 does not.
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidLocalName(c.name), c.valid) << '"' << c.name << '"';
    EXPECT_EQ(FileExtension(c.name), c.extension) << '"' << c.name << '"';
  }
  EXPECT_EQ(JoinLocalPath("/data", "Cranio"), "/data/Cranio");
  EXPECT_EQ(JoinLocalPath("/data/", "Cranio"), "/data/Cranio");
}

}  // namespace
}  // namespace quarvel::cloud
