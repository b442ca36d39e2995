// The OBJ reader's raw arrays: corner forms, relative indices, groups, colours, encodings and
// line ends; errors naming the first bad line; the threaded block reader against one thread;
// triangulation; engine meshes with joined corners and computed normals.
#include "platform/assets/ObjReader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/assets/ObjModel.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

// Expected corners are written zero-based, with -1 for a part the corner leaves out. The file's
// 1//1 is therefore C(0, -1, 0), and a plain 1 is C(0).
ObjCorner C(int v, int t = -1, int n = -1) { return ObjCorner{v, t, n}; }

// Binary mode keeps line ends and zero bytes as the case gives them. Opening truncates an older
// file at the same path, so cases can reuse one name, and the stream closes on return, before a
// reader opens the path.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST(ObjReader, ReadsTheFourCornerFormsRelativeIndicesAndGroups) {
  const std::string text =
      "# a comment\n"
      "mtllib never.mtl\n"
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
      "vt 0 0\nvt 1\nvt 1 1 0\n"
      "vn 0 0 1\n"
      "f 1 2 3\n"
      "o first\n"
      "f 1/1 2/2 3/3 4/1\n"
      "usemtl red\n"
      "g second\n"
      "f 1//1 2//1 3//1\n"
      "g empty\n"
      "g third\n"
      "f -4/-3/-1 -3/-2/-1 -2/-1/-1   # trailing comment\n";
  // By the last face the text has given four positions, three texture coordinates and one normal.
  // Its first corner, -4/-3/-1, counts back from those totals to 4-4, 3-3 and 1-1, which is corner
  // 0/0/0.
  const Result<ObjData> read = ReadObj(text);
  ASSERT_TRUE(read.Ok()) << read.GetError().message;
  const ObjData& d = read.Value();
  EXPECT_EQ(d.positionCount(), 4u);
  EXPECT_EQ(d.texcoordCount(), 3u);
  EXPECT_EQ(d.normalCount(), 1u);
  EXPECT_EQ(d.texcoords[3], 0.0f);  // "vt 1": v defaults to 0
  EXPECT_TRUE(d.colors.empty());
  // Corner counts per face, in file order. They are what cuts the flat corner array below into
  // faces: corners 0 to 2, then 3 to 6, 7 to 9 and 10 to 12.
  EXPECT_EQ(d.faceSizes, (std::vector<std::uint32_t>{3, 4, 3, 3}));
  EXPECT_EQ(d.corners, (std::vector<ObjCorner>{C(0), C(1), C(2), C(0, 0), C(1, 1), C(2, 2), C(3, 0), C(0, -1, 0),
                                               C(1, -1, 0), C(2, -1, 0), C(0, 0, 0), C(1, 1, 0), C(2, 2, 0)}));
  // Each entry is a name, its first face and its number of faces. The face before the first "o"
  // line goes to a group without a name, and "g empty", which has no face before the next group
  // line, leaves no entry.
  EXPECT_EQ(d.groups, (std::vector<ObjGroup>{{"", 0, 1}, {"first", 1, 1}, {"second", 2, 1}, {"third", 3, 1}}));
  // A material runs on across group lines until the next one.
  EXPECT_EQ(d.materials, (std::vector<ObjGroup>{{"", 0, 2}, {"red", 2, 2}}));
}

TEST(ObjReader, EncodingsAndLineEndsGiveTheSameArrays) {
  // The blank before the third line end is deliberate input: trailing space must not count as a
  // further number. In the CRLF case the same blank stands before the carriage return.
  const std::string plain = "v 0 0 0\nv 1 0 0\nv 0 1 0 \ng tri\nf 1 2 3\n";
  const ObjData expected = ReadObj(plain).Value();
  // Widens ASCII text by pairing each byte with a zero byte, after the byte order mark that tells
  // the reader which of the two comes first. It holds for ASCII alone, which is all the text
  // contains.
  auto utf16 = [](const std::string& s, bool le) {
    std::string out = le ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
    for (char c : s) {
      out += le ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return out;
  };
  auto utf32le = [](const std::string& s) {
    // The length of 4 has to be given: built from the bare literal, the string would end at the
    // first zero byte and leave FF FE, which is the UTF-16 little-endian mark.
    std::string out("\xFF\xFE\0\0", 4);
    for (char c : s) out += std::string{c, '\0', '\0', '\0'};
    return out;
  };
  std::string crlf;
  for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"CRLF", crlf},
      {"no final line feed", plain.substr(0, plain.size() - 1)},
      {"UTF-8 mark", "\xEF\xBB\xBF" + plain},
      {"UTF-16 LE", utf16(plain, true)},
      {"UTF-16 BE", utf16(plain, false)},
      {"UTF-32 LE", utf32le(plain)},
      {"tabs", "v\t0 0 0\nv 1\t0 0\nv 0 1 0\ng\ttri\nf\t1 2 3"},
  };
  const std::filesystem::path folder = testing::NewTempFolder("obj-encodings");
  for (const auto& c : cases) {
    const Result<ObjData> read = ReadObj(c.text);
    ASSERT_TRUE(read.Ok()) << c.label << ": " << read.GetError().message;
    EXPECT_EQ(read->positions, expected.positions) << c.label;
    EXPECT_EQ(read->corners, expected.corners) << c.label;
    EXPECT_EQ(read->groups, expected.groups) << c.label;
    const auto path = folder / "model.obj";
    WriteFile(path, c.text);
    // The plain text is 39 bytes, so with a 64-byte buffer the wide encodings are the ones that
    // need several reads: 80 bytes as UTF-16 and 160 as UTF-32, marks included.
    const Result<ObjData> fromFile = ReadObjFile(path.string(), ObjReadOptions{1, 64});
    ASSERT_TRUE(fromFile.Ok()) << c.label << ": " << fromFile.GetError().message;
    EXPECT_EQ(fromFile->positions, expected.positions) << c.label;
    EXPECT_EQ(fromFile->corners, expected.corners) << c.label;
  }
}

TEST(ObjReader, VertexColoursDefaultToWhiteWhereALineHasNone) {
  const Result<ObjData> read = ReadObj("v 0 0 0\nv 1 0 0 0.5 0.25 0\nv 0 1 0\nf 1 2 3\n");
  ASSERT_TRUE(read.Ok());
  // One coloured line is enough to give the whole model a colour array of three floats per vertex,
  // including the vertex read before it. A model with no coloured line keeps the array empty, as
  // the first test expects.
  EXPECT_EQ(read->colors, (std::vector<float>{1, 1, 1, 0.5f, 0.25f, 0, 1, 1, 1}));
}

TEST(ObjReader, BadInputIsRefusedNamingTheFirstBadLine) {
  const std::string v3 = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  const struct {
    const char* label;
    std::string text;
    std::string error;
  } cases[] = {
      {"index 0", v3 + "f 0 1 2\n", "line 4: index 0"},
      {"past the end", v3 + "f 1 2 4\n", "line 4: index out of range"},
      {"forward reference kept", "f 1 2 3\n" + v3, ""},
      {"relative before the start", v3 + "f -1 -2 -4\n", "line 4: index before the start"},
      {"texture index past the end", v3 + "vt 0 0\nf 1/1 2/2 3/1\n", "line 5: index out of range"},
      {"too large", "v 0 1e39 0\n", "line 1: \"1e39\" is too large"},
      {"nan", "v 0 nan 0\n", "line 1: \"nan\" is not a number"},
      {"comma", v3 + "vn 0,5 0 1\n", "line 4: \"0,5\" is not a number"},
      {"two numbers", "v 0 0\n", "line 1: a vertex needs"},
      {"five numbers", "v 0 0 0 0 0\n", "line 1: a vertex needs"},
      {"two corners", v3 + "f 1 2\n", "line 4: a face needs three"},
      {"bad corner", v3 + "f 1/ 2 3\n", "line 4: \"1/\" is not a face corner"},
      {"letters in an index", v3 + "f 1x 2 3\n", "line 4: \"1x\" is not a face corner"},
      {"huge index", v3 + "f 99999999999 2 3\n", "line 4: index out of range"},
      {"just past the largest index", v3 + "f 2147483648 2 3\n", "line 4: index out of range"},
      {"leading zeros", v3 + "f 00000000001 +2 -1\n", ""},
      {"ten digits", v3 + "f 0000000001 2 3\n", ""},
      {"relative zero", v3 + "f 1 2 -0\n", "line 4: index 0"},
      {"a sign alone", v3 + "f 1 2 -\n", "line 4: a face corner needs an index"},
      {"relative with leading zeros", v3 + "f -0000000003 2 3\n", ""},
      {"no face", v3 + "o nothing\n", "no face"},
      {"empty", "", "no face"},
      {"binary",
       std::string("v 0 0 0\n\x7f"
                   "ELF\x02\x01\x01\0\0\0\n",
                   19),
       "line 2: not OBJ text"},
      {"first bad line wins", v3 + "f 1 2 9\nv x 0 0\n", "line 4:"},
      {"broken UTF-16", std::string("\xFF\xFE\x00\xD8v\0", 6), "surrogate"},
  };
  for (const auto& c : cases) {
    const Result<ObjData> read = ReadObj(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(read.Ok()) << c.label << ": " << read.GetError().message;
      continue;
    }
    ASSERT_FALSE(read.Ok()) << c.label;
    // The table holds just the part of the message that matters, so this searches for it rather
    // than comparing the whole text.
    EXPECT_NE(read.GetError().message.find(c.error), std::string::npos) << c.label << ": " << read.GetError().message;
  }
}

// A file of many groups with quads, relative indices, CRLF on some lines, comments longer than
// the read buffer and colours on some vertices.
std::string GeneratedModel(int cells, unsigned seed) {
  // A fixed seed gives the same text on each run with the same standard library, so a failure can
  // be repeated.
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
  std::string text;
  char number[64];
  for (int i = 0; i < cells; ++i) {
    if (i % 97 == 0) text += "g part" + std::to_string(i) + "\n";
    if (i % 211 == 0) text += "usemtl m" + std::to_string(i % 3) + "\n";
    if (i % 331 == 0) text += "# " + std::string(300, 'x') + "\r\n";
    for (int k = 0; k < 4; ++k) {
      text += "v";
      for (int a = 0; a < 3; ++a) {
        // Nine significant digits are enough for a float to come back from decimal text unchanged.
        std::snprintf(number, sizeof number, " %.9g", static_cast<double>(coordinate(random)));
        text += number;
      }
      if (i % 5 == 0) text += " 0.5 0.5 0.5";
      text += i % 7 == 0 ? "\r\n" : "\n";
    }
    text += "vt 0.25 0.75\nvn 0 0 1\n";
    // Even cells write a quad that names the four vertices just written by relative index, so a
    // block read apart from the start must still learn how many vertices came before it. Odd cells
    // use absolute indices and mix corner forms within one face: cell 1 has b = 5 and writes "f
    // 5/2 6/2 7//2".
    if (i % 2 == 0) {
      text += "f -4/-1/-1 -3/-1/-1 -2/-1/-1 -1/-1/-1\n";
    } else {
      const int b = i * 4 + 1;
      text += "f " + std::to_string(b) + "/" + std::to_string(i + 1) + " " + std::to_string(b + 1) + "/" +
              std::to_string(i + 1) + " " + std::to_string(b + 2) + "//" + std::to_string(i + 1) + "\n";
    }
  }
  return text;
}

// Floats are compared exactly, without a tolerance: the same text must give the same values
// however it was split.
void ExpectSame(const ObjData& a, const ObjData& b) {
  EXPECT_EQ(a.positions, b.positions);
  EXPECT_EQ(a.colors, b.colors);
  EXPECT_EQ(a.texcoords, b.texcoords);
  EXPECT_EQ(a.normals, b.normals);
  EXPECT_EQ(a.corners, b.corners);
  EXPECT_EQ(a.faceSizes, b.faceSizes);
  EXPECT_EQ(a.groups, b.groups);
  EXPECT_EQ(a.materials, b.materials);
}

TEST(ObjReader, BlocksOnManyThreadsAndSmallBuffersGiveWhatOneThreadGives) {
  const std::string text = GeneratedModel(40000, 7);
  // Guards the generator: a much shorter text would leave the threads little to share, and the
  // comparisons below would show less.
  ASSERT_GT(text.size(), std::size_t{6} << 20);
  const Result<ObjData> one = ReadObj(text, ObjReadOptions{1});
  ASSERT_TRUE(one.Ok()) << one.GetError().message;
  EXPECT_EQ(one->faceCount(), 40000u);
  const Result<ObjData> many = ReadObj(text, ObjReadOptions{5});
  ASSERT_TRUE(many.Ok()) << many.GetError().message;
  ExpectSame(one.Value(), many.Value());

  const std::filesystem::path folder = testing::NewTempFolder("obj-blocks");
  const auto path = folder / "grid.obj";
  WriteFile(path, text);
  // The generated comments have 300 characters, so with a buffer of 100 bytes such a line can't
  // fit in one read and has to be carried across several. The last entry keeps the default buffer
  // and changes the thread count alone.
  for (const ObjReadOptions& options : {ObjReadOptions{1, 100}, ObjReadOptions{5, 100}, ObjReadOptions{3}}) {
    const Result<ObjData> file = ReadObjFile(path.string(), options);
    ASSERT_TRUE(file.Ok()) << file.GetError().message;
    ExpectSame(one.Value(), file.Value());
  }
  // An error deep in a later block is named by its line in the file.
  const std::string bad = text + "f 1 2 999999\n";
  // The text ends in a line feed, so its line feeds equal its lines, and the face appended to it
  // stands on line lines + 1.
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  const auto badPath = folder / "bad.obj";
  // Gives the same text to the in-memory reader and the file reader, since both must name the same
  // line.
  auto readBoth = [&](const std::string& withError) {
    WriteFile(badPath, withError);
    return std::pair{ReadObj(withError, ObjReadOptions{5}), ReadObjFile(badPath.string(), ObjReadOptions{5})};
  };
  const auto [refusedInMemory, refusedInFile] = readBoth(bad);
  for (const Result<ObjData>* refused : {&refusedInMemory, &refusedInFile}) {
    ASSERT_FALSE(refused->Ok());
    EXPECT_EQ(refused->GetError().message, "line " + std::to_string(lines + 1) + ": index out of range");
  }
  // So is a relative index in a later block that reaches back before the first vertex, however far.
  for (const char* index : {"-160001", "-1500000000"}) {
    // 40000 cells of four vertices make 160000 positions, so -160001 misses the first vertex by
    // one. The second index lies far before the start yet still fits in 32 bits.
    const auto [fromMemory, fromFile] = readBoth(text + "f -1 -2 " + index + "\n");
    for (const Result<ObjData>* before : {&fromMemory, &fromFile}) {
      ASSERT_FALSE(before->Ok()) << index;
      EXPECT_EQ(before->GetError().message, "line " + std::to_string(lines + 1) + ": index before the start") << index;
    }
  }
}

// A child process with little address space reads a model whose arrays do not fit: the reader,
// on one thread and on several, answers with an error instead of ending the process.
TEST(ObjReader, RunningOutOfMemoryIsAnError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory needs the address space this test takes away";
#else
  std::string face = "f";
  for (int i = 0; i < 100; ++i) face += " 1";
  face += "\n";
  std::string text = "v 0 0 0\n";
  for (int i = 0; i < 100000; ++i) text += face;  // 20 MB of text, 120 MB of corners
  // The address space limit can't be tried in the test's own process without starving the tests
  // after it, so a child takes it. The text is built before the fork and so already counts in the
  // child's size.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    // The first number in statm is the process's size in pages. The limit leaves 64 MiB above
    // that, well short of the 120 MB the corners need.
    const auto limit =
        static_cast<rlim_t>(pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + (std::size_t{64} << 20));
    const rlimit space{limit, limit};
    if (setrlimit(RLIMIT_AS, &space) != 0) _exit(3);
    for (const unsigned threads : {1u, 4u}) {
      const Result<ObjData> read = ReadObj(text, ObjReadOptions{threads});
      // The exit status carries the result to the parent: 0 for success, 3 when the limit could
      // not be set, otherwise the thread count that failed, 1 or 4. _exit leaves at once, without
      // running the exit handlers the child inherited from the test program.
      if (read.Ok() || read.GetError().message != "not enough memory for the model") _exit(static_cast<int>(threads));
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Checked before the status is read, because an exit code has meaning only after a normal exit.
  // A child ended by a signal, as an uncaught exception would do through abort, fails here.
  ASSERT_TRUE(WIFEXITED(status)) << "the reader ended the process";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "threads of the reading that did not fail cleanly";
#endif
}

TEST(ObjReader, ALongLineAndAFaceOfAsManyCornersAsAllowedAreRead) {
  const ObjReadOptions options{4};
  // The comment runs to 3 MiB, below the longest line allowed, 4194304 bytes. It must be passed
  // over without losing the face that follows.
  std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n# " + std::string(std::size_t{3} << 20, 'c') + "\nf";
  const auto corners = options.maxFaceCorners;
  // Writes one corner less than the limit, alternating 1 and 2, and the 3 added after the loop
  // brings the face to exactly the limit.
  for (std::uint32_t i = 0; i + 1 < corners; ++i) text += i % 2 == 0 ? " 1" : " 2";
  text += " 3\n";
  const Result<ObjData> read = ReadObj(text, options);
  ASSERT_TRUE(read.Ok()) << read.GetError().message;
  EXPECT_EQ(read->faceSizes, std::vector<std::uint32_t>{corners});
}

// Bytes this process has read from files so far.
std::uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

// Files built to cost without bound: the reader refuses each at its line, having read little
// more than the longest line allows, on one thread and on several.
TEST(ObjReader, HostileFilesAreRefusedAtTheirLineWithoutReadingThemWhole) {
  const ObjReadOptions defaults;
  std::string manyCorners = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
  // The loop runs up to and including the limit, so the face has 65537 corners where 65536 are
  // allowed, while its line stays far below the longest line.
  for (std::uint32_t i = 0; i <= defaults.maxFaceCorners; ++i) manyCorners += " 1";
  std::string longFace = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
  while (longFace.size() < defaults.maxLineBytes + 1024) longFace += " 1 2 3";
  // The file is start, then zero bytes up to zeroesTo; a zeroesTo of 0 adds nothing. In the last
  // case the '#' and 4194304 further characters make a line one byte too long.
  const struct {
    const char* label;
    std::string start;           // the file's first bytes
    std::uint64_t zeroesTo = 0;  // then zero bytes up to this size (a sparse file)
    std::string error;
  } cases[] = {
      {"2 GiB of zero bytes", "", std::uint64_t{2} << 30, "line 1: not OBJ text"},
      {"a face line that runs on into 2 GiB of zero bytes", "v 0 0 0\nf 1 1 1", std::uint64_t{2} << 30,
       "line 2: a line longer than 4194304 bytes"},
      {"a face of 10^8 corners", longFace, 200'000'000, "line 4: a line longer than 4194304 bytes"},
      {"a face of one corner more than allowed", manyCorners, 0, "line 4: a face of more than 65536 corners"},
      {"a comment longer than a line may be", "v 0 0 0\n#" + std::string(defaults.maxLineBytes, 'c') + "\nf 1 1 1\n", 0,
       "line 2: a line longer than 4194304 bytes"},
  };
  const std::filesystem::path folder = testing::NewTempFolder("obj-hostile");
  for (const auto& c : cases) {
    const auto path = folder / "model.obj";
    WriteFile(path, c.start);
    // Growing a file this way fills it with zeros. On a file system with sparse files the 2 GiB
    // take almost no disk space and no time to write.
    if (c.zeroesTo > 0) std::filesystem::resize_file(path, c.zeroesTo);
    for (const unsigned threads : {1u, 3u, 5u}) {
      SCOPED_TRACE(std::string(c.label) + ", threads " + std::to_string(threads));
      const std::uint64_t before = BytesRead();
      const Result<ObjData> read = ReadObjFile(path.string(), ObjReadOptions{threads});
      const std::uint64_t bytes = BytesRead() - before;
      ASSERT_FALSE(read.Ok());
      EXPECT_EQ(read.GetError().message, c.error);
      // The multiplication binds before the shift, so the allowance is three longest lines of 4
      // MiB for each thread, on top of the written bytes: 12 MiB for one thread and 60 MiB for
      // five, against files of up to 2 GiB.
      EXPECT_LT(bytes, c.start.size() + (std::uint64_t{3} * threads << 22)) << "bytes read";
    }
  }
}

TEST(ObjReader, AStopAskedMidwayEndsTheReadingAndTheBuildingAsCancelled) {
  const std::string text = GeneratedModel(40000, 3);
  const std::filesystem::path folder = testing::NewTempFolder("obj-stop");
  const auto path = folder / "model.obj";
  WriteFile(path, text);
  const Result<ObjData> whole = ReadObj(text);
  ASSERT_TRUE(whole.Ok());
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    // Atomic because several reading threads may ask at once. The stop answers no three times and
    // yes from the fourth call on, so the work has begun when it is told to end.
    std::atomic<int> asked{0};
    ObjReadOptions options{threads, 1 << 16};
    options.stop = [&] { return ++asked > 3; };
    const Result<ObjData> fromFile = ReadObjFile(path.string(), options);
    ASSERT_FALSE(fromFile.Ok());
    EXPECT_EQ(fromFile.GetError().code, errc::kCancelled);
    EXPECT_LT(asked.load(), 20) << "a stop that says so is asked no more";
    // The stop holds a reference to this counter, so without the reset the second reading would be
    // cancelled at its first question instead of midway.
    asked = 0;
    const Result<ObjData> fromMemory = ReadObj(text, options);
    ASSERT_FALSE(fromMemory.Ok());
    EXPECT_EQ(fromMemory.GetError().code, errc::kCancelled);
  }
  std::atomic<int> asked{0};
  ObjMeshOptions building;
  building.stop = [&] { return ++asked > 3; };
  const Result<std::vector<ObjSubMesh>> meshes = BuildObjMeshes(whole.Value(), building);
  ASSERT_FALSE(meshes.Ok());
  EXPECT_EQ(meshes.GetError().code, errc::kCancelled);
}

// Sums signed areas, so a triangle turned the other way subtracts. For (0,0), (2,0), (2,2) the sum
// is 0.5 * (2*2 - 0*2) = 2, and the same corners in reverse give -2.
double Area(const std::vector<float>& p, const std::vector<std::uint32_t>& tris) {
  double area = 0;
  for (std::size_t t = 0; t < tris.size(); t += 3) {
    const float* a = &p[tris[t] * 3];
    const float* b = &p[tris[t + 1] * 3];
    const float* c = &p[tris[t + 2] * 3];
    const double ux = b[0] - a[0], uy = b[1] - a[1], vx = c[0] - a[0], vy = c[1] - a[1];
    area += 0.5 * (ux * vy - uy * vx);  // signed in the z = 0 plane
  }
  return area;
}

// The signed area of a polygon in the z = 0 plane.
double Shoelace(const std::vector<float>& p) {
  const std::size_t n = p.size() / 3;
  double area = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    // The products are taken in double because the sums nearly cancel for the thin ring: about
    // 3.08 along the outer arc and almost as much back, leaving some 0.000006.
    area += 0.5 * (static_cast<double>(p[i * 3]) * p[j * 3 + 1] - static_cast<double>(p[j * 3]) * p[i * 3 + 1]);
  }
  return area;
}

// A ring of outer radius 1 and width `width`, open by a slit: the outer arc one way, the inner
// one back.
std::vector<float> Ring(int corners, float width) {
  std::vector<float> p;
  const int half = corners / 2;
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < half; ++i) {
      const int k = side == 0 ? i : half - 1 - i;
      // The factor 0.98 leaves a fiftieth of the circle open as the slit. Dividing by half - 1
      // puts the last corner of an arc at the slit's edge: 4096 corners give two arcs of 2048
      // corners, 2047 steps each.
      const double angle = 2 * M_PI * 0.98 * k / (half - 1);
      const double radius = side == 0 ? 1.0 : 1.0 - width;
      p.insert(p.end(),
               {static_cast<float>(radius * std::cos(angle)), static_cast<float>(radius * std::sin(angle)), 0});
    }
  }
  return p;
}
double RingArea(int corners, float width) { return Shoelace(Ring(corners, width)); }

// A bar 2 high along x with `teeth` teeth 10 high and 1 wide, 1 apart, on its top.
std::vector<float> Comb(int teeth) {
  std::vector<float> p = {0, 0, 0, static_cast<float>(2 * teeth - 1), 0, 0};
  // The bottom edge runs to the right, so the teeth are added from right to left to keep the
  // outline counterclockwise. The last tooth needs no corner at its foot, as its left side runs
  // straight down to the start. Two teeth give 2 + 4 + 3 = 9 corners.
  for (int t = teeth - 1; t >= 0; --t) {
    const auto x = static_cast<float>(2 * t);
    p.insert(p.end(), {x + 1, 2, 0, x + 1, 12, 0, x, 12, 0});
    if (t > 0) p.insert(p.end(), {x, 2, 0});
  }
  return p;
}

// A band 0.5 wide wound three times round: out along one edge, back along the other.
std::vector<float> Spiral(int perSide) {
  std::vector<float> p;
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < perSide; ++i) {
      const int k = side == 0 ? i : perSide - 1 - i;
      const double angle = 6 * M_PI * k / (perSide - 1);
      // The radius grows by 1 with each turn while the band is 0.5 wide, so neighbouring turns
      // stay 0.5 apart and the outline never crosses itself.
      const double radius = 1 + angle / (2 * M_PI) + (side == 0 ? 0.5 : 0.0);
      p.insert(p.end(),
               {static_cast<float>(radius * std::cos(angle)), static_cast<float>(radius * std::sin(angle)), 0});
    }
  }
  return p;
}

TEST(ObjTriangulation, KeepsTheAreaAndTheWindingOfConvexAndConcavePolygons) {
  // The area is signed: positive for counterclockwise outlines, negative for clockwise ones. The
  // comb adds 1000 teeth of 1 by 10 to a bar of 1999 by 2, and the square with a hole is 16 - 4.
  const struct {
    const char* label;
    std::vector<float> points;
    double area;
  } cases[] = {
      {"square", {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0}, 4},
      {"clockwise square", {0, 0, 0, 0, 2, 0, 2, 2, 0, 2, 0, 0}, -4},
      // An L whose reflex corner is the first one: a fan from it would cover the notch.
      {"L from its reflex corner", {1, 1, 0, 1, 2, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 2, 1, 0}, 3},
      {"arrow", {0, 0, 0, 4, 2, 0, 0, 4, 0, 1, 2, 0}, 6},
      // Every corner of the outer arc but the last has inner corners in its triangle.
      {"thin ring of 4096 corners", Ring(4096, 1e-6f), RingArea(4096, 1e-6f)},
      {"comb of 1000 teeth", Comb(1000), 1000 * 10 + 1999 * 2},
      {"spiral of 3000 corners", Spiral(1500), 0},
      {"square with a hole joined by a cut",
       {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0, 0, 0, 0, 1, 1, 0, 1, 3, 0, 3, 3, 0, 3, 1, 0, 1, 1, 0},
       12},
      {"corners on its straight sides", {0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0, 1, 2, 0, 0, 2, 0, 0, 1, 0}, 3},
  };
  for (const auto& c : cases) {
    const std::size_t n = c.points.size() / 3;
    const std::vector<std::uint32_t> tris = TriangulatePolygon(c.points.data(), n);
    ASSERT_EQ(tris.size(), (n - 2) * 3) << c.label;
    // An area of 0 in the table, as for the spiral, means that the outline's own shoelace sum is
    // the expected value.
    const double area = c.area != 0 ? c.area : Shoelace(c.points);
    EXPECT_NEAR(Area(c.points, tris), area, 1e-6 * std::fabs(area)) << c.label;
    // Every triangle turns the polygon's way: none folds back over the notch.
    for (std::size_t t = 0; t < tris.size(); t += 3) {
      const std::vector<std::uint32_t> one(tris.begin() + static_cast<std::ptrdiff_t>(t),
                                           tris.begin() + static_cast<std::ptrdiff_t>(t + 3));
      // The product with the polygon's area is positive when both turn the same way, so one check
      // serves both windings. Triangles without area are let through, since corners on a straight
      // side can give them.
      EXPECT_GE(Area(c.points, one) * area, -1e-9) << c.label << " triangle " << t / 3;
    }
  }
}

TEST(ObjMeshes, JoinEqualCornersTriangulateAndComputeMissingNormals) {
  const Result<ObjData> read = ReadObj(
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 1 0 0\n"
      "g quad\nf 1 2 3 4\nf 1 3 4\n"
      "g lit\nf 1//1 2//1 3//1\nf 1 2 3\n");
  ASSERT_TRUE(read.Ok());
  const Result<std::vector<ObjSubMesh>> built = BuildObjMeshes(read.Value());
  ASSERT_TRUE(built.Ok());
  const std::vector<ObjSubMesh>& meshes = built.Value();
  ASSERT_EQ(meshes.size(), 2u);
  EXPECT_EQ(meshes[0].name, "quad");
  EXPECT_EQ(meshes[0].vertices.size(), 4u);
  // The quad gives two triangles and the second face one, so nine indices share four vertices.
  EXPECT_EQ(meshes[0].indices.size(), 9u);
  // No corner in this group names a normal, so these are computed. Both faces run counterclockwise
  // seen from +z, which makes the normals point along +z.
  for (const Vector3& n : meshes[0].normals) EXPECT_NEAR(n.z, 1.0f, 1e-6f);
  EXPECT_TRUE(meshes[0].uv.empty());
  // A corner with a normal and one without are two vertices; the file's normal is kept.
  EXPECT_EQ(meshes[1].vertices.size(), 6u);
  // Vertices follow the order in which corners first appear: 0 to 2 carry the file's normal, which
  // deliberately differs from the face's own direction, and 3 to 5 get the computed one.
  EXPECT_EQ(meshes[1].normals[0], Vector3(1, 0, 0));
  EXPECT_NEAR(meshes[1].normals[3].z, 1.0f, 1e-6f);
}

// Polygons no outline can be made of still give one triangle per corner but two, of their own
// corners: crossing stars, points all on a line or all in one place, corners at random.
TEST(ObjTriangulation, PolygonsThatAreNoOutlineStillGiveTrianglesOfTheirOwnCorners) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
  std::vector<float> scattered;
  for (int i = 0; i < 3 * 5000; ++i) scattered.push_back(i % 3 == 2 ? 0.0f : coordinate(random));
  std::vector<float> line;
  // The points run from (0,0) to (6,6) and then start over, so the outline repeats its corners and
  // folds back along itself.
  for (int i = 0; i < 2000; ++i) line.insert(line.end(), {static_cast<float>(i % 7), static_cast<float>(i % 7), 0});
  const struct {
    const char* label;
    std::vector<float> points;
  } cases[] = {
      {"pentagram", {0, 1, 0, 0.59f, -0.81f, 0, -0.95f, 0.31f, 0, 0.95f, 0.31f, 0, -0.59f, -0.81f, 0}},
      {"bow tie", {0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 0}},
      {"all on one line", line},
      {"all in one place", std::vector<float>(3 * 1000, 0.5f)},
      {"5000 corners at random", scattered},
  };
  for (const auto& c : cases) {
    const std::size_t n = c.points.size() / 3;
    const std::vector<std::uint32_t> tris = TriangulatePolygon(c.points.data(), n);
    // Area and winding mean nothing for such outlines, so only the count and the index range are
    // required. The pentagram's five corners must still give three triangles, nine indices.
    ASSERT_EQ(tris.size(), (n - 2) * 3) << c.label;
    for (const std::uint32_t corner : tris) ASSERT_LT(corner, n) << c.label;
  }
}

// Past the group bound, a file of many one-triangle groups becomes one mesh per material (every
// renderer a draw call each frame); at the bound, one mesh per group as before.
TEST(ObjMeshes, ManyGroupsBecomeOneMeshPerMaterial) {
  // Each group brings its own three vertices and reaches them by relative index, so the groups
  // share none. Materials are dealt out in turn, and 0 leaves the usemtl lines out.
  auto groups = [](int count, int materials) {
    std::string text;
    for (int g = 0; g < count; ++g) {
      text += "g part" + std::to_string(g) + "\n";
      if (materials > 0) text += "usemtl osso" + std::to_string(g % materials) + "\n";
      text += "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\n";
    }
    return text;
  };
  const ObjMeshOptions defaults;
  const auto bound = static_cast<int>(defaults.maxGroupMeshes);
  // At the bound the groups stay apart, although they have just two materials. Past it they are
  // joined by material; when the materials are also too many, a single mesh named "default" is
  // left, the same as for a file without materials.
  const struct {
    const char* label;
    std::string text;
    std::size_t meshes;
    std::string firstName;
  } cases[] = {
      {"at the bound", groups(bound, 2), defaults.maxGroupMeshes, "part0"},
      {"100000 groups, two materials", groups(100000, 2), 2, "osso0"},
      {"100000 groups, no material", groups(100000, 0), 1, "default"},
      {"100000 groups, as many materials", groups(100000, 100000), 1, "default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Result<ObjData> read = ReadObj(c.text);
    ASSERT_TRUE(read.Ok()) << read.GetError().message;
    const Result<std::vector<ObjSubMesh>> meshes = BuildObjMeshes(read.Value());
    ASSERT_TRUE(meshes.Ok());
    ASSERT_EQ(meshes->size(), c.meshes);
    EXPECT_EQ(meshes->front().name, c.firstName);
    std::size_t triangles = 0;
    for (const ObjSubMesh& mesh : meshes.Value()) triangles += mesh.indices.size() / 3;
    // Each face in these texts is a triangle, so the triangles over all meshes must equal the
    // faces read: joining groups may lose or repeat none.
    EXPECT_EQ(triangles, read->faceCount());
  }
}

}  // namespace
}  // namespace quarvel
