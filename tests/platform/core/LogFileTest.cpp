// The log's file: rotated by size with a bounded number of older files, redacted like every
// sink, and filtered by the least level asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/Log.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

// Reads the whole file; one that cannot be opened gives an empty text.
std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LogFile, RotatesBySizeKeepsABoundedNumberAndRedactsAndFiltersByLevel) {
  const auto folder = testing::NewTempFolder("quarvel-log");
  const auto file = folder / "logs" / "quarvel.log";
  // Console, secrets and level are static settings of the log, so they are put back after
  // CloseFile for the tests that follow.
  Log::SetConsoleEnabled(false);
  Log::SetSecrets({"s3nha-secreta"});
  // Up to 4096 bytes per file and two older files kept, so three files at the end.
  ASSERT_TRUE(Log::OpenFile(file, 4096, 2));
  for (int i = 0; i < 400; ++i) Log::Info("line {} with s3nha-secreta inside", i);
  Log::SetLevel(LogLevel::Warning);
  Log::Info("an info line after the level went up");
  Log::Warning("a warning line");
  // Closing comes before the files are read, so that buffered lines are on disk.
  Log::CloseFile();
  Log::SetLevel(LogLevel::Info);
  Log::SetSecrets({});
  Log::SetConsoleEnabled(true);

  std::size_t files = 0;
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "logs")) {
    ++files;
    // The 200 bytes are slack for a line that carries a file past its limit.
    EXPECT_LE(std::filesystem::file_size(entry.path()), 4096u + 200u) << entry.path();
    all += Contents(entry.path());
  }
  EXPECT_EQ(files, 3u) << "the file and the two kept before it";
  EXPECT_TRUE(std::filesystem::exists(folder / "logs" / "quarvel.1.log"));
  EXPECT_EQ(all.find("s3nha-secreta"), std::string::npos);
  // Proves the secret was replaced rather than its line dropped.
  EXPECT_NE(all.find("line 399 with *** inside"), std::string::npos);
  EXPECT_EQ(all.find("line 0 with"), std::string::npos) << "the oldest lines are dropped";
  const std::string newest = Contents(file);
  EXPECT_EQ(newest.find("an info line after"), std::string::npos);
  EXPECT_NE(newest.find("[warning] a warning line"), std::string::npos);
}

}  // namespace
}  // namespace quarvel
