// The OBJ reader against Debian's tinyobjloader with its triangulation off: counts, corners per
// face, index triples, group face ranges, and numbers within one ulp of it (it is not correctly
// rounded) and equal to std::strtof. Over the OBJ folder of assimp's test models, files that
// tinyobjloader misreads against their UTF-8 conversion, and generated files.
#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "platform/assets/ObjReader.h"

namespace quarvel {
namespace {

// Reads the same OBJ text with ReadObj and with tinyobjloader and compares the resulting arrays,
// so a second implementation serves as the expected value. ExpectSameAsTinyObj does the
// comparison: it flattens the other reader's shapes into one list of corners, face sizes and
// groups, the layout ObjData uses. The model folder feeds it real files, after known exceptions
// are checked separately, and a generator feeds it a large random text. Only the generated numbers
// are also held to strtof exactly.
const std::filesystem::path kModels = "/usr/share/assimp/models";

// Binary mode keeps carriage returns and the bytes of UTF-16 files as they are. A file that cannot
// be opened gives an empty string.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WithinOneUlp(float a, float b) {
  if (a == b) return true;
  // nextafter moves a by one representable float towards b, so the result equals b only for direct
  // neighbours. A NaN on either side fails both comparisons.
  return std::nextafter(a, b) == b;
}

void ExpectFloats(const ObjArray<float>& ours, const std::vector<float>& theirs, const std::string& what) {
  // Equal sizes are needed before indexing both arrays. A failure returns from this helper only,
  // and the caller goes on to its next comparison.
  ASSERT_EQ(ours.size(), theirs.size()) << what;
  int differ = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // The count rises only on a mismatch, because && stops earlier otherwise, and the first four
    // mismatches are printed. A wholly wrong array then does not flood the output.
    if (!WithinOneUlp(ours[i], theirs[i]) && ++differ < 5) {
      ADD_FAILURE() << what << "[" << i << "]: " << ours[i] << " against " << theirs[i];
    }
  }
}

// Compares everything that tinyobjloader reports with triangulation off.
void ExpectSameAsTinyObj(const std::string& text, const std::string& label) {
  const Result<ObjData> read = ReadObj(text, ObjReadOptions{3});
  ASSERT_TRUE(read.Ok()) << label << ": " << read.GetError().message;
  const ObjData& ours = read.Value();

  tinyobj::ObjReaderConfig config;
  config.triangulate = false;
  // Makes tinyobjloader fill in a colour for vertices that have none, so its array can be full
  // while ours is empty for a file without colours. The colour comparison below is therefore
  // skipped when ours is empty.
  config.vertex_color = true;
  tinyobj::ObjReader reader;
  ASSERT_TRUE(reader.ParseFromString(text, "", config)) << label << ": " << reader.Error();
  const tinyobj::attrib_t& attrib = reader.GetAttrib();

  ExpectFloats(ours.positions, attrib.vertices, label + " positions");
  std::vector<float> theirUv;
  ExpectFloats(ours.texcoords, attrib.texcoords, label + " texcoords");
  ExpectFloats(ours.normals, attrib.normals, label + " normals");
  if (!ours.colors.empty()) ExpectFloats(ours.colors, attrib.colors, label + " colours");

  std::vector<ObjCorner> corners;
  std::vector<std::uint32_t> faceSizes;
  std::vector<ObjGroup> groups;
  for (const tinyobj::shape_t& shape : reader.GetShapes()) {
    // ObjData holds no group without faces, so shapes that are empty or hold only lines or points
    // are left out here too.
    if (shape.mesh.num_face_vertices.empty()) continue;
    // faceSizes.size() is the first face of this group only while the group's own sizes have not
    // been added. Shapes of 2 and 3 faces give the ranges (0, 2) and (2, 3).
    groups.push_back(ObjGroup{shape.name, faceSizes.size(), shape.mesh.num_face_vertices.size()});
    for (const auto n : shape.mesh.num_face_vertices) faceSizes.push_back(n);
    for (const tinyobj::index_t& i : shape.mesh.indices) {
      // Both readers count from 0 and mark an absent texture or normal index with -1, so the
      // triples can be compared unchanged.
      corners.push_back(ObjCorner{i.vertex_index, i.texcoord_index, i.normal_index});
    }
  }
  EXPECT_EQ(ours.faceSizes, faceSizes) << label;
  EXPECT_EQ(ours.corners, corners) << label;
  ASSERT_EQ(ours.groups.size(), groups.size()) << label;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    EXPECT_EQ(ours.groups[g].firstFace, groups[g].firstFace) << label << " group " << g;
    EXPECT_EQ(ours.groups[g].faceCount, groups[g].faceCount) << label << " group " << g;
  }
}

// Files of the folder that are refused, and why: a number form that is no number, no face.
const std::map<std::string, std::string> kRefused = {
    {"number_formats.obj", "line 11: \"3.1+e2\" is not a number"},
    {"point_cloud.obj", "no face in the file"},
    {"testpoints.obj", "no face in the file"},
    {"testline.obj", "no face in the file"},
};

TEST(ObjDifferential, AssimpTestModelsReadAsTinyObjLoaderReadsThem) {
  ASSERT_TRUE(std::filesystem::is_directory(kModels / "OBJ")) << "scripts/setup installs assimp-testmodels";
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kModels / "OBJ")) {
    if (entry.path().extension() != ".obj") continue;
    const std::string name = entry.path().filename().string();
    std::string text = ReadAll(entry.path());
    // These files must fail with exactly this message and never reach the comparison.
    if (const auto refused = kRefused.find(name); refused != kRefused.end()) {
      const Result<ObjData> read = ReadObj(text);
      ASSERT_FALSE(read.Ok()) << name;
      EXPECT_EQ(read.GetError().message, refused->second) << name;
      continue;
    }
    if (name.find("UTF16") != std::string::npos) {
      // tinyobjloader reads UTF-16 as bytes: compare with the UTF-8 text.
      Result<std::string> utf8 = ObjTextToUtf8(text);
      ASSERT_TRUE(utf8.Ok()) << name;
      const Result<ObjData> direct = ReadObjFile(entry.path().string());
      const Result<ObjData> converted = ReadObj(utf8.Value());
      ASSERT_TRUE(direct.Ok() && converted.Ok()) << name;
      // Reading the file directly and reading its converted text have to agree before the
      // converted text stands in for it below.
      EXPECT_EQ(direct->corners, converted->corners);
      text = std::move(utf8).Value();
    }
    if (name == "box_longline.obj") {
      // tinyobjloader cuts the face of 936 corners at 168: check it here, compare the rest.
      const Result<ObjData> read = ReadObj(text);
      ASSERT_TRUE(read.Ok());
      EXPECT_EQ(read->faceSizes.front(), 936u);
      // The leading line feed ties the match to the start of a line, and line + 1 is then the
      // position of the "f".
      const std::size_t line = text.find("\nf 1 2 3 4 1 2");
      ASSERT_NE(line, std::string::npos);
      // Erases up to the next line feed but not the line feed itself, so an empty line remains and
      // the following lines keep their numbers.
      text.erase(line + 1, text.find('\n', line + 1) - line);
    }
    ExpectSameAsTinyObj(text, name);
    ++compared;
  }
  // Without this, a folder holding no matching files would pass with nothing compared.
  EXPECT_GT(compared, 10);
}

TEST(ObjDifferential, TheInvalidModelsAreRefusedWithTheirLine) {
  const struct {
    const char* file;
    const char* error;
  } cases[] = {
      {"empty.obj", "no face in the file"},
      {"malformed.obj", "line 23: index out of range"},
      {"malformed2.obj", "line 23: a face needs three corners or more"},
  };
  for (const auto& c : cases) {
    const Result<ObjData> read = ReadObjFile((kModels / "invalid" / c.file).string());
    ASSERT_FALSE(read.Ok()) << c.file;
    EXPECT_EQ(read.GetError().message, c.error) << c.file;
  }
}

TEST(ObjDifferential, GeneratedFilesReadAsTinyObjLoaderReadsThemWithCorrectlyRoundedNumbers) {
  // A fixed seed gives the same text on every run with the same standard library.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  std::uniform_int_distribution<int> digits(1, 12);
  std::uniform_int_distribution<int> polygon(3, 7);
  std::string text;
  std::vector<std::string> written;
  char number[64];
  const int vertices = 30000;
  for (int i = 0; i < vertices; ++i) {
    // A new part starts every 1000 vertices, objects and groups in turn: object0, group1000,
    // object2000.
    if (i % 1000 == 0) text += (i % 2000 == 0 ? "o object" : "g group") + std::to_string(i) + "\n";
    text += "v";
    for (int a = 0; a < 3; ++a) {
      // Exponent forms, and plain decimals of up to 16 significant digits (the quick path).
      if ((i + a) % 2 == 0) {
        std::snprintf(number, sizeof number, "%.*e", digits(random),
                      mantissa(random) * std::pow(10.0, exponent(random)));
      } else {
        std::snprintf(number, sizeof number, "%.*f", digits(random) + 3,
                      mantissa(random) * std::pow(10.0, exponent(random) % 5));
      }
      written.emplace_back(number);
      text += " " + written.back();
    }
    text += "\nvt 0.5 0.25\nvn 0 1 0\n";
    // A face has up to 7 corners and reaches back one vertex further for each. At i = 8 nine
    // vertices exist, so even the seventh corner, vertex 3, is there.
    if (i >= 8) {
      const int n = polygon(random);
      text += "f";
      for (int c = 0; c < n; ++c) {
        // After vertex i the file holds i + 1 vertices, so the absolute index i + 1 - back + 1 and
        // the relative -back name the same one. With i = 8 and back = 1 these are 9 and -1. Each
        // vertex also writes one vt and one vn, so the same numbers fit all three lists.
        const int back = c + 1;
        // Using i + c mixes the four corner forms inside a single face, not just from face to
        // face.
        switch ((i + c) % 4) {
          case 0:
            text += " " + std::to_string(i + 1 - back + 1);
            break;
          case 1:
            text += " " + std::to_string(-back) + "/" + std::to_string(-back);
            break;
          case 2:
            text += " " + std::to_string(i + 1 - back + 1) + "//" + std::to_string(-back);
            break;
          default:
            text += " " + std::to_string(-back) + "/" + std::to_string(i + 1 - back + 1) + "/" + std::to_string(-back);
        }
      }
      text += i % 3 == 0 ? "\r\n" : "\n";
    }
  }
  ExpectSameAsTinyObj(text, "generated");
  const Result<ObjData> read = ReadObj(text);
  ASSERT_TRUE(read.Ok());
  // Three numbers per vertex, 90000 in all; equal sizes let each written text be matched to its
  // value by position.
  ASSERT_EQ(read->positions.size(), written.size());
  int differ = 0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const float expected = std::strtof(written[i].c_str(), nullptr);
    // Exact equality this time: tinyobjloader may be one step off, strtof is the reference for
    // rounding.
    if (read->positions[i] != expected && ++differ < 5) {
      ADD_FAILURE() << written[i] << " read as " << read->positions[i] << ", strtof gives " << expected;
    }
  }
}

}  // namespace
}  // namespace quarvel
