// The log's file: rotated by size with a bounded number of older files, redacted like every
// sink, and filtered by the least level asked for.
#include <gtest/gtest.h>

#include <chrono>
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

std::size_t Occurrences(const std::string& text, const std::string& fragment) {
  std::size_t count = 0;
  for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++count;
  return count;
}

// A component that logs the same lines every frame (contacts, rectangles) must not fill the file:
// each run is written once and summed up when it ends, while captures still see every line.
TEST(LogFile, RepeatsWithinASecondAreWrittenOnceAndSummedUpWhenTheirRunEnds) {
  using namespace std::chrono_literals;
  const auto folder = testing::NewTempFolder("quarvel-log");
  const auto file = folder / "quarvel.log";
  Log::SetConsoleEnabled(false);
  std::chrono::nanoseconds now{0};
  Log::SetClockTime(now);
  ASSERT_TRUE(Log::OpenFile(file, 0, 0));
  LogCapture capture;
  // Two lines interleaved every frame for two and a half minutes, then a change of value.
  for (int frame = 0; frame < 60 * 150; ++frame) {
    Log::Info("Teve Colisao: 1");
    Log::Info("Rect/localPosition/(0, 0, 0)");
    Log::SetClockTime(now += 16ms);
  }
  Log::Info("Teve Colisao: 2");
  Log::SetClockTime(now += 2s);
  Log::Warning("a later line");
  Log::Info("Teve Colisao: 2");
  Log::CloseFile();

  const std::string text = Contents(file);
  EXPECT_EQ(capture.Count("Teve Colisao: 1"), 60u * 150u) << "captures see every line";
  EXPECT_EQ(Occurrences(text, "Teve Colisao: 1\n"), 1u) << text;
  EXPECT_EQ(Occurrences(text, "Teve Colisao: 1 (repetida"), 3u) << "a summary a minute and one at the end:\n" << text;
  EXPECT_EQ(Occurrences(text, "Rect/localPosition/(0, 0, 0) (repetida"), 3u) << text;
  EXPECT_EQ(Occurrences(text, "Teve Colisao: 2\n"), 2u) << "more than a second apart: both written\n" << text;
  EXPECT_EQ(Occurrences(text, "Teve Colisao: 2 (repetida"), 0u) << text;
  EXPECT_NE(text.find("[warning] a later line"), std::string::npos);
  // Every held-back line is accounted for.
  std::size_t summed = 0;
  for (std::size_t at = text.find("Teve Colisao: 1 (repetida "); at != std::string::npos;
       at = text.find("Teve Colisao: 1 (repetida ", at + 1))
    summed += std::stoul(text.substr(at + std::string("Teve Colisao: 1 (repetida ").size()));
  EXPECT_EQ(summed + 1, 60u * 150u);

  // With no window every line is written, as a support session asks.
  const auto all = folder / "all.log";
  Log::SetRepeatWindow(0ms);
  ASSERT_TRUE(Log::OpenFile(all, 0, 0));
  for (int i = 0; i < 5; ++i) Log::Info("Teve Colisao: 1");
  Log::CloseFile();
  Log::SetRepeatWindow(1000ms);
  Log::SetClockTime(std::nullopt);
  Log::SetConsoleEnabled(true);
  EXPECT_EQ(Occurrences(Contents(all), "Teve Colisao: 1\n"), 5u);
}

}  // namespace
}  // namespace quarvel
