/*
 * Checks how material and mesh JSON becomes assets and which files are refused. The first two
 * tests hand text straight to ParseMaterial and ParseMesh, with a file name that serves error
 * messages; the last goes through the Load functions, which find files by name under a root folder
 * and keep what they have read. Root and cache are static and shared by the whole process, so a
 * test that sets them has to put them back.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/render/RenderAssets.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

TEST(RenderAssets, MaterialFilesGiveColourKindAndRefuseBadValues) {
  auto glass = RenderAssets::ParseMaterial(R"({"color": "#3366FF80", "kind": "Transparent"})", "Glass.json");
  ASSERT_TRUE(glass.Ok()) << glass.GetError().message;
  // The hex digits are RGBA pairs: FF gives blue 1, and 80 is 128, so alpha is 128 / 255, about
  // 0.502.
  EXPECT_NEAR(glass.Value()->color.b, 1.0f, 1e-6f);
  EXPECT_NEAR(glass.Value()->color.a, 128.0f / 255.0f, 1e-6f);
  EXPECT_TRUE(glass.Value()->IsTransparent());
  // A colour of three numbers gets alpha 1, and a kind may be given as its enum number.
  // Renumbering MaterialKind would therefore change what such files mean.
  auto byNumber = RenderAssets::ParseMaterial(R"({"color": [0.5, 0.5, 0.5], "kind": 2})", "Tint.json");
  ASSERT_TRUE(byNumber.Ok());
  EXPECT_EQ(byNumber.Value()->kind, MaterialKind::VertexColor);
  EXPECT_FLOAT_EQ(byNumber.Value()->color.a, 1.0f);
  // A coloured model that fades: blended, and drawn with its vertex colours.
  auto fading = RenderAssets::ParseMaterial(R"({"kind": "TransparentVertexColor"})", "Fading.json");
  ASSERT_TRUE(fading.Ok());
  EXPECT_TRUE(fading.Value()->IsTransparent());
  EXPECT_TRUE(fading.Value()->DrawsVertexColors());
  auto bone = RenderAssets::ParseMaterial(R"({"kind": "XRay", "attenuation": 0.45})", "Bone.json");
  ASSERT_TRUE(bone.Ok());
  EXPECT_TRUE(bone.Value()->IsXRay());
  EXPECT_FLOAT_EQ(bone.Value()->Copy()->attenuationPerCm, 0.45f) << "a renderer's own copy keeps mu";

  // Each reason is only a part of the expected message, so the wording around it can change
  // freely.
  const struct {
    std::string json;
    const char* reason;
  } kBad[] = {
      {"[1, 2]", "not a JSON object"},
      {R"({"color": [1, 0]})", "a colour is"},
      {R"({"color": "red"})", "a colour is"},
      {R"({"color": ["1", 0, 0]})", "must be numbers"},
      {R"({"kind": "Glossy"})", "kind is Opaque, Transparent, VertexColor, XRay or TransparentVertexColor"},
      {R"({"kind": "XRay", "attenuation": -0.2})", "attenuation is a number of 1/cm"},
      {R"({"attenuation": "dense"})", "attenuation is a number of 1/cm"},
      {R"({"texture": 3})", "texture is the name of an image"},
      {R"({"colour": "#FF0000"})", "unknown key \"colour\" (known: color, kind, attenuation, texture)"},
      {"{\"color\": " + std::string(100, '[') + std::string(100, ']') + "}", "nested deeper than 64 levels"},
  };
  for (const auto& c : kBad) {
    auto parsed = RenderAssets::ParseMaterial(c.json, "Bad.json");
    // Stops here if the file was accepted, as there would be no error to read below.
    ASSERT_FALSE(parsed.Ok()) << c.json;
    EXPECT_NE(parsed.GetError().message.find("Bad.json: "), std::string::npos) << parsed.GetError().message;
    EXPECT_NE(parsed.GetError().message.find(c.reason), std::string::npos) << parsed.GetError().message;
  }
}

TEST(RenderAssets, MeshFilesKeepTheirSubMeshesAndRefuseStrayIndices) {
  auto mesh = RenderAssets::ParseMesh(R"({"vertices": [[0,0,0],[1,0,0],[0,1,0],[1,1,0]],
      "colors": [[1,0,0,1],[0,1,0,1],[0,0,1,1],[1,1,1,1]], "subMeshes": [[0,2,1], [1,2,3]]})",
                                      "Two.json");
  ASSERT_TRUE(mesh.Ok()) << mesh.GetError().message;
  EXPECT_EQ(mesh.Value()->subMeshCount(), 2);
  // Submeshes keep their order and index the one vertex list of the mesh, so the second still
  // names vertices 1, 2 and 3.
  EXPECT_EQ(mesh.Value()->GetTriangles(1), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(mesh.Value()->normals().size(), 4u) << "normals computed when none are given";

  // The mesh has a single vertex, which makes index 1 the first one out of range. An index of -1
  // must be caught before it becomes unsigned, where it would wrap to a huge number.
  const struct {
    const char* json;
    const char* reason;
  } kBad[] = {
      {R"({"vertices": [[0,0,0]], "triangles": [0, 0, 1]})", "names no vertex"},
      {R"({"vertices": [[0,0,0]], "triangles": [0, 0]})", "3 indices each"},
      {R"({"vertices": [[0,0]]})", "rows hold 3 numbers"},
      {R"({"vertices": [[0,0,0]], "colors": [[1,1,1,1],[1,1,1,1]]})", "one entry per vertex"},
      {R"({"vertices": [[0,0,0]], "triangles": [0, 0, -1]})", "names no vertex"},
      {R"({"vertices": [[0,0,0]], "triangle": [0, 0, 0]})", "unknown key \"triangle\""},
  };
  for (const auto& c : kBad) {
    auto parsed = RenderAssets::ParseMesh(c.json, "Bad.json");
    ASSERT_FALSE(parsed.Ok()) << c.json;
    EXPECT_NE(parsed.GetError().message.find(c.reason), std::string::npos) << parsed.GetError().message;
  }
}

TEST(RenderAssets, NamesFromScenesStayInsideTheirFolders) {
  const auto root = testing::NewTempFolder("quarvel-render-assets");
  std::filesystem::create_directories(root / "materials");
  // A valid material one level above the materials folder: "../secret" would load if names were
  // simply joined to the folder, so its refusal comes from the path and not from a missing or
  // broken file. The unnamed stream closes at the end of the statement, so the file is complete
  // before it is loaded.
  std::ofstream(root / "secret.json") << R"({"color": [1, 1, 1, 1]})";
  std::ofstream(root / "materials" / "Plain.json") << R"({"color": [0, 1, 0, 1]})";
  RenderAssets::SetRoot(root);
  // Drops assets cached from another root, which would otherwise answer for the same names.
  RenderAssets::Clear();
  auto plain = RenderAssets::LoadMaterial("Plain");
  ASSERT_TRUE(plain.Ok()) << plain.GetError().message;
  EXPECT_EQ(RenderAssets::LoadMaterial("Plain").Value(), plain.Value()) << "read once, then shared";
  // Covers a climb at the start, an absolute path, which std::filesystem would put in place of the
  // folder when joining, and a climb hidden behind a subfolder.
  for (const char* name : {"../secret", "/etc/passwd", "a/../../secret"}) {
    EXPECT_FALSE(RenderAssets::LoadMaterial(name).Ok()) << name;
    EXPECT_FALSE(RenderAssets::LoadTexture(name).Ok()) << name;
    EXPECT_FALSE(RenderAssets::LoadMesh(name).Ok()) << name;
  }
  EXPECT_TRUE(RenderAssets::LoadMesh("Sphere").Ok()) << "built-in shapes need no file";
  // Root and cache are reset before the folder goes, so later tests do not see this one's assets.
  RenderAssets::SetRoot({});
  RenderAssets::Clear();
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace quarvel
