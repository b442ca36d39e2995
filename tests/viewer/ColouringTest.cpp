// Vertex colouring from colour texts and files, and the gradient: the colours each vertex gets,
// the lines reused from the start, and every way a text abandons the colouring (the mesh keeps
// what it had and the log names the vertex and the line).
#include <gtest/gtest.h>

#include "support/TempFolder.h"

#include <fstream>

#include "ViewerFixture.h"
#include "platform/assets/TextAsset.h"
#include "viewer/GradientMaterial.h"
#include "viewer/VertexColors.h"

namespace quarvel::testing {
namespace {

using Colors = std::vector<Color>;
const Color kRed{1, 0, 0, 1};
const Color kGreen{0, 1, 0, 1};
// The halves and quarters used as field values are exact in binary floating point, so the tests
// can compare colours with == and need no tolerance.
const Color kHalf{0.5f, 0.25f, 1, 1};

TEST(VertexColors, TextLinesColourTheVerticesInTurn) {
  const struct {
    const char* label;
    const char* text;
    std::size_t vertices;
    Colors colors;
  } kCases[] = {
      {"one line colours all alike", "0.5 0.25 1", 3, {kHalf, kHalf, kHalf}},
      {"two lines on four vertices", "1 0 0\n0 1 0", 4, {kRed, kGreen, kRed, kGreen}},
      {"three full lines on three vertices", "1 0 0\n0 1 0\n1 0 0\n", 3, {kRed, kGreen, kRed}},
      {"fields after the third ignored", "0.5 0.25 1 0.7 extra", 1, {kHalf}},
      {"CR before LF is trailing white space", "1 0 0\r\n0 1 0\r", 2, {kRed, kGreen}},
      {"signs, exponents, no clamping", "+1 -0.5 2e0", 1, {{1, -0.5f, 2, 1}}},
      {"surplus lines ignored", "1 0 0\nbad\n", 1, {kRed}},
      {"no vertices", "", 0, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    auto colors = ColorsFromText(c.text, c.vertices, false);
    // ASSERT leaves the whole test at the first failure, so Value() is not reached on a failed
    // result; the cases after it do not run either.
    ASSERT_TRUE(colors.Ok()) << colors.GetError().message;
    EXPECT_EQ(colors.Value(), c.colors);
  }
}

TEST(VertexColors, ABadLineAbandonsTheColouringNamingVertexAndLine) {
  const struct {
    const char* label;
    const char* text;
    std::size_t vertices;
    const char* error;
  } kCases[] = {
      {"the empty piece after a final LF", "1 0 0\n0 1 0\n1 0 0\n", 4, "vertex 3, line 3: field 0 is empty"},
      {"fewer than three fields", "1 0", 1, "vertex 0, line 0: fewer than three fields"},
      {"two blanks in a row", "1  0 0", 1, "vertex 0, line 0: field 1 is empty"},
      {"a leading blank", " 1 0 0", 1, "vertex 0, line 0: field 0 is empty"},
      {"decimal comma", "1 0,5 0", 1, "vertex 0, line 0: field 1 \"0,5\" is not a number"},
      {"trailing letters", "0.5abc 0 0", 1, "field 0 \"0.5abc\" is not a number"},
      {"incomplete exponent", "1e 0 0", 1, "field 0 \"1e\" is not a number"},
      {"infinity", "inf 0 0", 1, "field 0 \"inf\" is not a number"},
      {"not a number", "0 nan 0", 1, "field 1 \"nan\" is not a number"},
      {"overflow", "0 0 1e39", 1, "field 2 \"1e39\" is too large"},
      {"a later vertex", "1 0 0\n0 x 0", 2, "vertex 1, line 1: field 1 \"x\" is not a number"},
      {"tab between fields", "1\t0 0", 1, "field 0 \"1\t0\" is not a number"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    auto colors = ColorsFromText(c.text, c.vertices, false);
    ASSERT_FALSE(colors.Ok());
    // Only a part of the message has to match, so a case may leave out the vertex and line when
    // its point is the field.
    EXPECT_NE(colors.GetError().message.find(c.error), std::string::npos) << colors.GetError().message;
  }
  // Too small reads as 0, and the other two fields still count.
  auto tiny = ColorsFromText("1e-50 0.5 1", 1, false);
  ASSERT_TRUE(tiny.Ok());
  EXPECT_EQ(tiny.Value()[0], Color(0, 0.5f, 1, 1));
}

TEST(VertexColors, FileLinesEndAnyWayAndAFinalEndingAddsNoLine) {
  const struct {
    const char* label;
    // A std::string with an explicit length keeps the zero bytes of the UTF-16 case: 2 for the
    // mark and 14 for seven characters make the 16. Built from the bare literal, it would end at
    // the first zero byte. The marks are separate literals because a hex escape would swallow the
    // digit after it.
    std::string bytes;
    std::size_t vertices;
    Colors colors;  // empty: abandoned
  } kCases[] = {
      {"LF, final ending", "1 0 0\n0 1 0\n", 3, {kRed, kGreen, kRed}},
      {"CR", "1 0 0\r0 1 0", 4, {kRed, kGreen, kRed, kGreen}},
      {"CR LF", "1 0 0\r\n0 1 0\r\n", 3, {kRed, kGreen, kRed}},
      {"UTF-16 with a mark",
       std::string("\xFF\xFE"
                   "1\0 \0"
                   "0\0 \0"
                   "0\0\r\0\n\0",
                   16),
       2,
       {kRed, kRed}},
      {"UTF-8 with a mark",
       "\xEF\xBB\xBF"
       "0 1 0",
       1,
       {kGreen}},
      {"empty file", "", 2, {}},
      {"an empty line", "1 0 0\n\n", 2, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    TextFileLines lines = TextFileLines::FromBytes(c.bytes);
    auto colors = ColorsFromLines(lines, c.vertices, false);
    // An empty list stands for failure here, so a case that succeeds with no colours cannot be put
    // in this table.
    if (c.colors.empty()) {
      EXPECT_FALSE(colors.Ok());
    } else {
      ASSERT_TRUE(colors.Ok()) << colors.GetError().message;
      EXPECT_EQ(colors.Value(), c.colors);
    }
  }
}

// The colour is (1 - u, u, 0) with u held to 0..1: -0.5 gives pure red, 0.5 gives half of each, 2
// gives pure green.
TEST(VertexColors, TheGradientRunsFromRedToGreenAlongU) {
  const Colors colors = GradientColors({{-0.5f, 0}, {0.5f, 1}, {2.0f, 0}}, false);
  EXPECT_EQ(colors, (Colors{{1, 0, 0, 1}, {0.5f, 0.5f, 0, 1}, {0, 1, 0, 1}}));
  EXPECT_TRUE(GradientColors({}, false).empty());
}

// A quad of four vertices with a GradientMaterial, its mesh coloured blue beforehand.
struct ColouredQuad {
  explicit ColouredQuad(const std::function<void(GradientMaterial&)>& author) {
    fixture.Load([&] {
      Ref<SceneObject> object = fixture.Plain("Quad");
      filter = object->AddComponent<MeshFilter>();
      // The colours go onto a clone, so the shared primitive mesh is not painted blue for its
      // other users.
      auto mesh = Primitives::SharedMesh(PrimitiveType::Quad)->Clone();
      // No source in these tests yields blue, so a vertex that is still blue was not recoloured.
      mesh->SetColors(Colors(static_cast<std::size_t>(mesh->vertexCount()), Color(0, 0, 1, 1)));
      filter->SetMesh(Ref<Mesh>(mesh));
      object->AddComponent<MeshRenderer>();
      // The author callback runs last, when the filter already holds the blue mesh, and sets the
      // fields of the new component while the scene is still being built.
      author(*object->AddComponent<GradientMaterial>());
    });
  }
  [[nodiscard]] Colors Colours() { return filter->mesh()->colors(); }
  ViewerFixture fixture;
  Ref<MeshFilter> filter;
};

std::filesystem::path WriteFile(const std::string& name, const std::string& bytes) {
  auto path = NewTempFolder("quarvel-colours") / name;
  // Binary mode keeps CR LF as given on every platform. The stream is a temporary, so it is
  // flushed and closed at the end of this statement, before anyone opens the path.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(GradientMaterial, ColoursTheMeshOnceFromEachSource) {
  // Green comes first here and red first in the text asset, so the two sources cannot be mistaken
  // for each other.
  const auto file = WriteFile("cores.txt", "0 1 0\r\n1 0 0\r\n");
  ColouredQuad text(
      [](GradientMaterial& g) { g.textFile = Ref<TextAsset>(std::make_shared<TextAsset>("cores", "1 0 0\n0 1 0")); });
  EXPECT_EQ(text.Colours(), (Colors{kRed, kGreen, kRed, kGreen}));
  EXPECT_TRUE(text.fixture.log.Contains(LogLevel::Info, "mesh.vertices: 4"));
  // The log has one such entry for each of the four vertices, not one for each of the two text
  // lines.
  EXPECT_EQ(text.fixture.log.Count("line: "), 4u);
  EXPECT_TRUE(text.fixture.log.Contains(LogLevel::Info, "rgb: 0, 1, 0"));
  EXPECT_TRUE(text.fixture.log.Contains(LogLevel::Info, "color: 0, 1, 0, 1"));

  ColouredQuad stream([&](GradientMaterial& g) {
    g.method = 1;
    g.filePath = file.string();
  });
  EXPECT_EQ(stream.Colours(), (Colors{kGreen, kRed, kGreen, kRed}));
  EXPECT_FALSE(stream.fixture.log.Contains("mesh.vertices: "));

  ColouredQuad gradient([](GradientMaterial& g) { g.method = 7; });
  const Colors colors = gradient.Colours();
  ASSERT_EQ(colors.size(), 4u);
  // Red and green add up to 1 at any u, while the blue the mesh began with adds up to 0, so this
  // fails if the gradient was not applied.
  for (const Color& c : colors) EXPECT_FLOAT_EQ(c.r + c.g, 1.0f);
  std::filesystem::remove(file);
}

TEST(GradientMaterial, AnAbandonedColouringLeavesTheMeshAsItWasAndSaysWhere) {
  const Colors blue(4, Color(0, 0, 1, 1));
  const auto emptyFile = WriteFile("empty.txt", "");
  const struct {
    const char* label;
    std::function<void(GradientMaterial&)> author;
    const char* error;
  } kCases[] = {
      {"a bad line",
       [](GradientMaterial& g) { g.textFile = Ref<TextAsset>(std::make_shared<TextAsset>("cores", "1 0 0\n0 1\n")); },
       "vertex 1, line 1: fewer than three fields"},
      {"no text", [](GradientMaterial&) {}, "no colour text"},
      {"a missing file",
       [](GradientMaterial& g) {
         g.method = 1;
         g.filePath = "/nonexistent/cores.txt";
       },
       "cannot open /nonexistent/cores.txt"},
      {"an empty file",
       [&](GradientMaterial& g) {
         g.method = 1;
         g.filePath = emptyFile.string();
       },
       "the file holds no line"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // A new quad for each case brings its own log and mesh, so no error from an earlier case can
    // satisfy the check.
    ColouredQuad quad(c.author);
    // In the bad line case vertex 0 had a good line, yet it stays blue too: nothing is written
    // unless all vertices get a colour.
    EXPECT_EQ(quad.Colours(), blue);
    EXPECT_TRUE(quad.fixture.log.Contains(LogLevel::Error, c.error)) << quad.fixture.log.Text();
  }
  std::filesystem::remove(emptyFile);
}

}  // namespace
}  // namespace quarvel::testing
