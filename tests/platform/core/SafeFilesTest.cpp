// Reading outside files without blocking or running out of memory, and replacing report files
// without following planted links or swapping a FIFO or device for a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "platform/core/SafeFiles.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, destroyed at the end of the statement, so the text is on file before
// the next line runs. Binary mode keeps bytes such as \r\n as given.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// Sorted because directory_iterator promises no order and the lists are compared whole. Links are
// listed under their own names, whatever they point to.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A refusal has to come without waiting: an ordinary blocking open of a FIFO with no writer would
// hang this test instead of failing it.
TEST(SafeFiles, ReadsRegularFilesWithinTheBoundAndRefusesEverythingElseAtOnce) {
  const fs::path t = testing::NewTempFolder("safe-read");
  Write(t / "small.txt", "abc");
  Write(t / "large.txt", std::string(5000, 'x'));
  ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);
  fs::create_directory(t / "folder");
  // Links are judged by what they lead to: this one reads as "abc", the next is refused as a FIFO.
  fs::create_symlink(t / "small.txt", t / "link-to-file");
  fs::create_symlink(t / "fifo", t / "link-to-fifo");
  const struct {
    const char* name;
    fs::path path;
    // The bound is inclusive: three bytes pass with a bound of 3, while 5000 bytes fail with 4999.
    std::uint64_t maxBytes;
    const char* expected;  // the content, or nullptr: refused with an error naming the path
    const char* why;       // part of the error
  } kCases[] = {
      {"a small file", t / "small.txt", 100, "abc", ""},
      {"a file exactly at the bound", t / "small.txt", 3, "abc", ""},
      {"a link to a file", t / "link-to-file", 100, "abc", ""},
      {"a file over the bound", t / "large.txt", 4999, nullptr, "too large"},
      {"missing", t / "missing.txt", 100, nullptr, "cannot open"},
      // Each of these blocked or read without end before.
      {"a FIFO with no writer", t / "fifo", 100, nullptr, "a FIFO"},
      {"a link to a FIFO", t / "link-to-fifo", 100, nullptr, "a FIFO"},
      {"an endless device", "/dev/zero", 1 << 20, nullptr, "a device"},
      {"an empty device", "/dev/null", 100, nullptr, "a device"},
      {"a folder", t / "folder", 100, nullptr, "a folder"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Result<std::string> read = ReadFileSafely(c.path, c.maxBytes);
    if (c.expected != nullptr) {
      ASSERT_TRUE(read.Ok()) << read.GetError().message;
      EXPECT_EQ(read.Value(), c.expected);
    } else {
      ASSERT_FALSE(read.Ok());
      // The path in the error is the one the caller gave, so for a link it is the link's own path.
      EXPECT_NE(read.GetError().message.find(c.path.string()), std::string::npos) << read.GetError().message;
      EXPECT_NE(read.GetError().message.find(c.why), std::string::npos) << read.GetError().message;
    }
  }
}

TEST(SafeFiles, AFileThatGrowsPastTheBoundWhileReadIsRefused) {
  // /proc files report a size of 0 and then yield more: the bound holds on what is read.
  Result<std::string> read = ReadFileSafely("/proc/self/maps", 16);
  // The memory map list of a running process is far longer than 16 bytes, so a check of the
  // reported size alone would let it through.
  ASSERT_FALSE(read.Ok());
  EXPECT_NE(read.GetError().message.find("too large"), std::string::npos) << read.GetError().message;
}

// Each case goes through the same steps: plant, list the folder, write, then compare the listing
// and the content. A refusal must leave the folder as it was, and a success may add report.csv and
// nothing else.
TEST(SafeFiles, AtomicWriteReplacesRegularTargetsAndRefusesOthersLeavingNoTemporary) {
  // Each case plants something at t/report.csv (and maybe beside it) and names what must hold.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> plant;
    bool written;
    // May be nullptr, which makes an empty function; it is tested before the call because calling
    // an empty std::function throws.
    std::function<void(const fs::path&)> check;
  } kCases[] = {
      {"no file yet", [](const fs::path&) {}, true, nullptr},
      {"an older report", [](const fs::path& t) { Write(t / "report.csv", "old rows"); }, true, nullptr},
      {"a link planted at the old fixed temporary name",
       [](const fs::path& t) {
         // A writer that opened this fixed name would follow the link and overwrite the victim.
         // The planted link must also still be there afterwards, as the listing is compared too.
         Write(t / "victim", "keep me");
         fs::create_symlink(t / "victim", t / "report.csv.partial");
       },
       true, [](const fs::path& t) { EXPECT_EQ(Read(t / "victim"), "keep me"); }},
      {"a link to a file: the link is replaced, its file kept",
       [](const fs::path& t) {
         Write(t / "victim", "keep me");
         fs::create_symlink(t / "victim", t / "report.csv");
       },
       true,
       [](const fs::path& t) {
         // Reading the victim shows that nothing was written through the link; the second check
         // shows that report.csv is now a file in its own right.
         EXPECT_EQ(Read(t / "victim"), "keep me");
         EXPECT_FALSE(fs::is_symlink(t / "report.csv"));
       }},
      {"a FIFO", [](const fs::path& t) { ASSERT_EQ(::mkfifo((t / "report.csv").c_str(), 0600), 0); }, false,
       [](const fs::path& t) { EXPECT_TRUE(fs::is_fifo(t / "report.csv")); }},
      {"a folder", [](const fs::path& t) { fs::create_directory(t / "report.csv"); }, false,
       [](const fs::path& t) { EXPECT_TRUE(fs::is_directory(t / "report.csv")); }},
      {"a link to a device", [](const fs::path& t) { fs::create_symlink("/dev/null", t / "report.csv"); }, false,
       [](const fs::path& t) { EXPECT_EQ(fs::read_symlink(t / "report.csv"), "/dev/null"); }},
      {"a link to a folder",
       [](const fs::path& t) {
         // The folder behind the link must stay empty: neither the report nor a temporary may land
         // in it.
         fs::create_directory(t / "elsewhere");
         fs::create_directory_symlink(t / "elsewhere", t / "report.csv");
       },
       false, [](const fs::path& t) { EXPECT_TRUE(fs::is_empty(t / "elsewhere")); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path t = testing::NewTempFolder("safe-write");
    c.plant(t);
    // Taken after planting, so that whatever the case put there counts as expected and only the
    // write can make a difference.
    const std::vector<std::string> before = Names(t);
    const Status status = WriteFileAtomically(t / "report.csv", "a,b\r\n1,2\r\n");
    EXPECT_EQ(status.Ok(), c.written) << (status.Ok() ? "" : status.GetError().message);
    if (c.written) {
      EXPECT_EQ(Read(t / "report.csv"), "a,b\r\n1,2\r\n");
      std::vector<std::string> after = before;
      // With no file yet the list is empty and becomes {report.csv}; with an older report the name
      // is there already and must not be added twice.
      if (std::find(after.begin(), after.end(), "report.csv") == after.end()) after.push_back("report.csv");
      std::sort(after.begin(), after.end());
      EXPECT_EQ(Names(t), after);  // nothing else left behind
    } else {
      // The error names the target the caller asked for, not a temporary name.
      EXPECT_NE(status.GetError().message.find((t / "report.csv").string()), std::string::npos);
      EXPECT_EQ(Names(t), before);
    }
    if (c.check) c.check(t);
  }
}

// The missing parent is an error for the caller to deal with; the scratch folder staying empty
// shows that neither the parent nor a stray temporary was made.
TEST(SafeFiles, AtomicWriteIntoAMissingFolderFailsWithoutCreatingIt) {
  const fs::path t = testing::NewTempFolder("safe-write");
  const Status status = WriteFileAtomically(t / "no-such-folder" / "report.csv", "x");
  ASSERT_FALSE(status.Ok());
  EXPECT_NE(status.GetError().message.find("report.csv"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(t));
}

}  // namespace
}  // namespace quarvel
