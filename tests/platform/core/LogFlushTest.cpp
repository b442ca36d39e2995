// The log's file sink: lines are buffered, warnings reach the file at once, and the files stay
// within their bound however much is written.
#include <gtest/gtest.h>

#include "support/TempFolder.h"

#include <fstream>
#include <sstream>

#include "platform/core/Log.h"

namespace quarvel {
namespace {

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LogFileSink : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = testing::NewTempFolder("quarvel-log") / "logs";
    std::filesystem::remove_all(folder);
    Log::SetConsoleEnabled(false);
  }
  void TearDown() override {
    Log::CloseFile();
    Log::SetConsoleEnabled(true);
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
};

TEST_F(LogFileSink, WarningsReachTheFileAtOnceWithTheLinesBeforeThem) {
  const auto path = folder / "quarvel.log";
  // No timed flush during the test: only the warning may write the file out.
  ASSERT_TRUE(Log::OpenFile(path, {.maxBytes = 1u << 20, .maxFiles = 1, .flushEvery = std::chrono::hours(1)}));
  Log::Info("linha de informação");
  EXPECT_EQ(Read(path).find("linha de informação"), std::string::npos);
  Log::Warning("aviso importante");
  const std::string text = Read(path);
  EXPECT_NE(text.find("linha de informação"), std::string::npos);
  EXPECT_NE(text.find("[warning] aviso importante"), std::string::npos);
  Log::Info("depois");
  Log::Flush();
  EXPECT_NE(Read(path).find("depois"), std::string::npos);
}

TEST_F(LogFileSink, StaysWithinItsBound) {
  const auto path = folder / "quarvel.log";
  const std::size_t maxBytes = 4096;
  ASSERT_TRUE(Log::OpenFile(path, {.maxBytes = maxBytes, .maxFiles = 2, .flushEvery = std::chrono::hours(1)}));
  for (int i = 0; i < 2000; ++i) Log::Info("line: {}", i);
  Log::Warning("the last line");
  std::uintmax_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) total += entry.file_size();
  EXPECT_LE(total, 3 * maxBytes);  // the file and its two older ones
  EXPECT_NE(Read(path).find("the last line"), std::string::npos);
}

}  // namespace
}  // namespace quarvel
