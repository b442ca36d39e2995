// Text files as the viewer reads them: line by line with any line ending and the encoding of a
// byte-order mark, and text assets found under the assets folder's texts/.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
  const auto folder = testing::NewTempFolder("quarvel-lines");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(AllLines(TextFileLines::FromBytes(c.bytes)), c.lines);
    // The same bytes from a file, read piece by piece.
    std::ofstream(folder / "case.txt", std::ios::binary) << c.bytes;
    auto opened = TextFileLines::Open(folder / "case.txt", 1 << 20);
    ASSERT_TRUE(opened.Ok()) << opened.GetError().message;
    EXPECT_EQ(AllLines(std::move(opened).Value()), c.lines);
  }
}

TEST(TextFileLines, LinesAcrossTheReadPiecesOfALargeFileComeWhole) {
  // Lines of every length around the size of a read, CR LF pairs and UTF-16 units split
  // between two reads included.
  const auto path = testing::NewTempFolder("quarvel-lines") / "large.txt";
  std::vector<std::string> expected;
  std::string ascii;
  for (std::size_t length = 0; ascii.size() < (std::size_t{1} << 18); length += 977) {
    expected.push_back(std::string(length % 70001, 'a' + static_cast<char>(expected.size() % 26)));
    ascii += expected.back() + "\r\n";
  }
  std::ofstream(path, std::ios::binary) << ascii;
  auto utf8 = TextFileLines::Open(path, 1 << 20);
  ASSERT_TRUE(utf8.Ok());
  EXPECT_EQ(AllLines(std::move(utf8).Value()), expected);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << Utf16(ascii, true);
  auto utf16 = TextFileLines::Open(path, 1 << 20);
  ASSERT_TRUE(utf16.Ok());
  EXPECT_EQ(AllLines(std::move(utf16).Value()), expected);
}

TEST(TextFileLines, NamesAFileItCannotOpenAndRefusesWhatIsNoFileWithoutBlocking) {
  const auto folder = testing::NewTempFolder("quarvel-lines");
  ASSERT_EQ(::mkfifo((folder / "fifo.txt").c_str(), 0600), 0);
  std::ofstream(folder / "big.txt", std::ios::binary) << std::string(2000, '1');
  const struct {
    const char* name;
    std::filesystem::path path;
    const char* why;
  } kCases[] = {
      {"missing", folder / "missing.txt", "cannot open"},  {"a FIFO", folder / "fifo.txt", "a FIFO"},
      {"an endless device", "/dev/zero", "a device"},      {"a folder", folder, "a folder"},
      {"over the bound", folder / "big.txt", "too large"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto opened = TextFileLines::Open(c.path, 1000);
    ASSERT_FALSE(opened.Ok());
    EXPECT_NE(opened.GetError().message.find(c.path.string()), std::string::npos) << opened.GetError().message;
    EXPECT_NE(opened.GetError().message.find(c.why), std::string::npos) << opened.GetError().message;
  }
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
