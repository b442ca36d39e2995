// Text files as the viewer reads them: line by line with any line ending and the encoding of a
// byte-order mark, and text assets found under the assets folder's texts/.
#include <gtest/gtest.h>

#include "support/TempFolder.h"

#include <fstream>

#include "platform/assets/TextAsset.h"
#include "platform/assets/TextFileLines.h"

namespace quarvel {
namespace {

std::vector<std::string> AllLines(TextFileLines lines) {
  std::vector<std::string> all;
  while (auto line = lines.Next()) all.push_back(*line);
  return all;
}

std::string Utf16(const std::string& ascii, bool littleEndian) {
  std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : ascii) {
    if (littleEndian) {
      out += c;
      out += '\0';
    } else {
      out += '\0';
      out += c;
    }
  }
  return out;
}

TEST(TextFileLines, SplitsAtEveryLineEndingAndDecodesByteOrderMarks) {
  using Lines = std::vector<std::string>;
  const struct {
    const char* label;
    std::string bytes;
    Lines lines;
  } kCases[] = {
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR", "a\rb", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"mixed, empty line kept", "a\r\n\nb", {"a", "", "b"}},
      {"UTF-8 mark", "\xEF\xBB\xBFp\xC3\xA9\n", {"p\xC3\xA9"}},
      {"UTF-16 little endian", Utf16("1 0 0\r\n0 1 0", true), {"1 0 0", "0 1 0"}},
      {"UTF-16 big endian", Utf16("0.5\n", false), {"0.5"}},
      {"UTF-16 accented", std::string("\xFF\xFE\xE9\x00\n\x00", 6), {"\xC3\xA9"}},
      {"empty", "", {}},
      {"a mark alone", "\xEF\xBB\xBF", {}},
      {"no final line ending", "x", {"x"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(AllLines(TextFileLines::FromBytes(c.bytes)), c.lines);
  }
}

TEST(TextFileLines, ReadsAFileAndNamesOneItCannotOpen) {
  const auto path = testing::NewTempFolder("quarvel-lines") / "cores.txt";
  std::ofstream(path, std::ios::binary) << "1 1 1\r\n0 0 0";
  auto opened = TextFileLines::Open(path);
  ASSERT_TRUE(opened.Ok());
  EXPECT_EQ(AllLines(std::move(opened).Value()), (std::vector<std::string>{"1 1 1", "0 0 0"}));
  std::filesystem::remove(path);
  auto missing = TextFileLines::Open(path);
  ASSERT_FALSE(missing.Ok());
  EXPECT_NE(missing.GetError().message.find(path.string()), std::string::npos);
}

TEST(TextAssets, LoadsByNameBelowTextsOnly) {
  const auto root = testing::NewTempFolder("quarvel-texts");
  std::filesystem::create_directories(root / "texts");
  std::ofstream(root / "texts" / "cores.txt", std::ios::binary) << "1 0 0\r\n";
  std::ofstream(root / "secret.txt") << "x";
  TextAssets::SetRoot(root);
  auto loaded = TextAssets::Load("cores.txt");
  ASSERT_TRUE(loaded.Ok());
  EXPECT_EQ(loaded.Value()->text, "1 0 0\r\n");  // bytes as they are
  EXPECT_FALSE(TextAssets::Load("missing.txt").Ok());
  EXPECT_FALSE(TextAssets::Load("../secret.txt").Ok());
  EXPECT_FALSE(TextAssets::Load("/etc/hostname").Ok());
  TextAssets::Clear();
  TextAssets::SetRoot({});
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace quarvel
