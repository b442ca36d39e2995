#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/OffscreenRendererTest.h"
#include "platform/render/Primitives.h"
#include "platform/render/UiPainter.h"

namespace quarvel {
namespace {

// A quad in the z = 0 plane from (x0, y0) to (x1, y1), optionally with one colour per corner.
std::shared_ptr<Mesh> Quad(float x0, float y0, float x1, float y1, std::vector<Color> cornerColors = {}) {
  auto mesh = std::make_shared<Mesh>();
  mesh->SetVertices({{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
  // Both triangles run clockwise as OrthoCamera sees them, with x to the right and y up. The
  // first, 0-2-1, is the lower-right half and the second, 0-3-2, the upper-left half; the
  // missing-vertex test relies on this split.
  mesh->SetTriangles({0, 2, 1, 0, 3, 2});
  if (!cornerColors.empty()) mesh->SetColors(std::move(cornerColors));
  return mesh;
}

std::shared_ptr<Material> MakeMaterial(Color color, MaterialKind kind) {
  auto m = std::make_shared<Material>();
  m->color = color;
  m->kind = kind;
  return m;
}

// Orthographic camera at z = -10 looking along +z, `halfHeight` units up from the centre.
CameraView OrthoCamera(Rect viewport, float halfHeight, Color background) {
  CameraView c;
  c.viewport = viewport;
  c.scissor = viewport;
  // The width follows the viewport's shape so that units stay square: a 100 × 100 viewport with
  // halfHeight 5 shows x and y from -5 to 5, or 10 pixels per unit.
  const float aspect = viewport.width / viewport.height;
  // The NO variant maps depth to -1..1, OpenGL's default clip range. From z = -10 the visible
  // range runs from z = -9.9 to z = 90.
  c.projection = glm::orthoLH_NO(-halfHeight * aspect, halfHeight * aspect, -halfHeight, halfHeight, 0.1f, 100.0f);
  c.view = glm::lookAtLH(Vector3(0, 0, -10), Vector3(0, 0, 0), Vector3(0, 1, 0));
  c.position = {0, 0, -10};
  c.background = background;
  return c;
}

void ExpectNear(Color actual, Color expected, const char* where) {
  // Names the probed spot in failure messages, since all checks fail on the same lines here. Alpha
  // is not compared, and 0.03 allows about 7 of 255 levels for rounding.
  SCOPED_TRACE(where);
  EXPECT_NEAR(actual.r, expected.r, 0.03f);
  EXPECT_NEAR(actual.g, expected.g, 0.03f);
  EXPECT_NEAR(actual.b, expected.b, 0.03f);
}

class GlRendererTest : public OffscreenRendererTest {};

TEST_F(GlRendererTest, DrawsEachCameraInItsViewportWithBlendingAndVertexColours) {
  auto red = MakeMaterial({1, 0, 0, 1}, MaterialKind::Opaque);
  auto halfBlue = MakeMaterial({0, 0, 1, 0.5f}, MaterialKind::Transparent);
  auto vertexColoured = MakeMaterial(colors::kWhite, MaterialKind::VertexColor);
  auto big = Quad(-4, -4, 4, 4);
  auto left = Quad(-4, -4, 0, 4);
  auto green = Quad(-1, -1, 1, 1, {colors::kGreen, colors::kGreen, colors::kGreen, colors::kGreen});

  RenderFrame frame;
  frame.width = 200;
  frame.height = 100;
  // Left half: an opaque red quad with a half-transparent blue one in front of its left half.
  CameraView a = OrthoCamera({0, 0, 100, 100}, 5.0f, {0, 0, 0, 1});
  // The last value is the distance from the camera along its view: 10 for z = 0, and 9 for the
  // blue quad moved to z = -1.
  a.opaque.push_back({big.get(), 0, red.get(), Matrix4(1.0f), 10.0f});
  // This quad spans x = -4 to 0, which is pixels 10 to 50 of the left viewport. Pixel 25 therefore
  // shows both quads and pixel 75 only the red one.
  a.transparent.push_back({left.get(), 0, halfBlue.get(), glm::translate(Matrix4(1.0f), {0, 0, -1}), 9.0f});
  // Right half: grey background, a vertex-coloured green quad and a white line across the top.
  CameraView b = OrthoCamera({100, 0, 100, 100}, 5.0f, {0.5f, 0.5f, 0.5f, 1});
  b.opaque.push_back({green.get(), 0, vertexColoured.get(), Matrix4(1.0f), 10.0f});
  b.lines.push_back({{{-5, 3, 0}, {5, 3, 0}}, 1.0f, 1.0f, colors::kWhite, colors::kWhite, false});
  frame.cameras = {a, b};

  renderer_->BeginFrame(frame.width, frame.height);
  renderer_->Draw(frame);
  const Bitmap image = renderer_->ReadPixels();
  ASSERT_EQ(image.width, 200);
  ASSERT_EQ(image.height, 100);
  // Blending at alpha 0.5 gives 0.5 · blue + 0.5 · red = (0.5, 0, 0.5).
  ExpectNear(image.PixelAt(25, 50), {0.5f, 0, 0.5f, 1}, "half blue over red (no normals: unlit)");
  ExpectNear(image.PixelAt(75, 50), {1, 0, 0, 1}, "red alone");
  ExpectNear(image.PixelAt(150, 50), {0, 1, 0, 1}, "vertex colours, unlit");
  ExpectNear(image.PixelAt(150, 20), {1, 1, 1, 1}, "line (row 20 from the top is y = 3)");
  // Pixel (110, 90) is x = -4, y = -4 in the second camera, outside the green quad that ends at -1
  // and well below the line.
  ExpectNear(image.PixelAt(110, 90), {0.5f, 0.5f, 0.5f, 1}, "second camera's background");
}

// The engine's unit cube without normals (unlit), its near face (towards -z) red, its far face
// blue and the sides green; the far face's triangles come after the near face's, as they do in
// the cube, so drawing in index order would put the far face over the near one.
std::shared_ptr<Mesh> ColouredCube() {
  const Ref<Mesh> cube = Primitives::MeshNamed("Cube");
  auto mesh = std::make_shared<Mesh>();
  mesh->SetVertices(cube->vertices());
  // Faces come four vertices at a time: the first is the -z face, the second the +z face.
  std::vector<Color> colours(cube->vertices().size(), colors::kGreen);
  for (std::size_t i = 0; i < 8 && i < colours.size(); ++i) colours[i] = i < 4 ? colors::kRed : colors::kBlue;
  mesh->SetColors(std::move(colours));
  mesh->SetTriangles(cube->triangles());
  return mesh;
}

TEST_F(GlRendererTest, ASeeThroughCubeShowsItsNearFaceOverItsFarFaceFromEverySide) {
  const auto cube = ColouredCube();
  auto halfSeeThrough = MakeMaterial({1, 1, 1, 0.5f}, MaterialKind::TransparentVertexColor);
  const struct {
    const char* name;
    Matrix4 model;
    Color expected;  // 0.5 near + 0.25 far over black
  } kCases[] = {
      {"near face red", glm::scale(Matrix4(1.0f), {4, 4, 4}), {0.5f, 0, 0.25f, 1}},
      {"turned half round: the blue face is near",
       glm::rotate(glm::scale(Matrix4(1.0f), {4, 4, 4}), glm::pi<float>(), {0, 1, 0}),
       {0.25f, 0, 0.5f, 1}},
      {"mirrored in z: the blue face is near", glm::scale(Matrix4(1.0f), {4, 4, -4}), {0.25f, 0, 0.5f, 1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RenderFrame frame{64, 64, {OrthoCamera({0, 0, 64, 64}, 5.0f, {0, 0, 0, 1})}};
    frame.cameras[0].transparent.push_back({cube.get(), 0, halfSeeThrough.get(), c.model, 10.0f});
    renderer_->Draw(frame);
    ExpectNear(renderer_->ReadPixels().PixelAt(32, 32), c.expected, c.name);
  }
}

TEST_F(GlRendererTest, SkipsTrianglesThatNameMissingVertices) {
  auto mesh = Quad(-4, -4, 4, 4);
  mesh->SetTriangles({0, 2, 1, 0, 3, 7});  // second triangle names vertex 7 of 4
  // The quad has no corner colours, so the red expected below can only come from the material's
  // own colour.
  auto red = MakeMaterial({1, 0, 0, 1}, MaterialKind::VertexColor);
  RenderFrame frame{64, 64, {OrthoCamera({0, 0, 64, 64}, 5.0f, {0, 0, 0, 1})}};
  frame.cameras[0].opaque.push_back({mesh.get(), 0, red.get(), Matrix4(1.0f), 10.0f});
  renderer_->Draw(frame);
  const Bitmap image = renderer_->ReadPixels();
  // With 64 pixels for 10 units, (50, 32) is about x = 2.8, y = 0 and (10, 20) about x = -3.4, y =
  // 1.9. Both lie inside the full quad, one on each side of its diagonal, so black at the second
  // means that just the bad triangle was left out.
  ExpectNear(image.PixelAt(50, 32), {1, 0, 0, 1}, "the valid lower-right triangle");
  ExpectNear(image.PixelAt(10, 20), {0, 0, 0, 1}, "the dropped upper-left triangle");
}

TEST_F(GlRendererTest, CameraImageFillsTheViewportUprightBehindTheScene) {
  // 1 × 2 picture: red on top, blue below; the scene draws a green quad over its middle.
  Bitmap picture(1, 2);
  picture.SetPixel(0, 0, colors::kRed);
  picture.SetPixel(0, 1, colors::kBlue);
  auto cameraImage = std::make_shared<Texture2D>(picture);
  auto quad = Quad(-1, -1, 1, 1, {colors::kGreen, colors::kGreen, colors::kGreen, colors::kGreen});
  auto tint = MakeMaterial(colors::kWhite, MaterialKind::VertexColor);
  RenderFrame frame{64, 64, {OrthoCamera({0, 0, 64, 64}, 5.0f, {0, 0, 0, 1})}};
  frame.cameras[0].backgroundImage = cameraImage.get();
  frame.cameras[0].opaque.push_back({quad.get(), 0, tint.get(), Matrix4(1.0f), 10.0f});
  renderer_->Draw(frame);
  const Bitmap image = renderer_->ReadPixels();
  // The two texels meet at row 32, so rows 4 and 60 are probed far from that boundary. The green
  // quad covers roughly rows 26 to 38 and hides the middle.
  ExpectNear(image.PixelAt(32, 4), {1, 0, 0, 1}, "top of the camera image");
  ExpectNear(image.PixelAt(32, 60), {0, 0, 1, 1}, "bottom of the camera image");
  ExpectNear(image.PixelAt(32, 32), {0, 1, 0, 1}, "the scene in front of it");
}

TEST_F(GlRendererTest, SharedCameraPixelsShowTheirCropUprightAndMirroredAsAsked) {
  // A 4 × 2 frame in blue, green, red order: columns red, green, blue, white on the top row and
  // black on the bottom one, so side, order and row all show.
  const Color top[4] = {colors::kRed, colors::kGreen, colors::kBlue, colors::kWhite};
  auto frame = std::make_shared<std::vector<std::uint8_t>>();
  for (int y = 0; y < 2; ++y) {
    for (const Color& c : top) {
      const Color p = y == 0 ? c : colors::kBlack;
      for (float channel : {p.b, p.g, p.r}) frame->push_back(static_cast<std::uint8_t>(channel * 255.0f));
    }
  }
  auto cameraImage = std::make_shared<Texture2D>();
  cameraImage->SetBgrPixels({std::shared_ptr<const std::uint8_t>(frame, frame->data()), 4, 2});
  EXPECT_EQ(cameraImage->PixelAt(2, 0), colors::kBlue) << "read back as the frame holds it";
  const struct {
    const char* name;
    Rect imageRect;
    Color left, right;
  } kCases[] = {
      {"the middle two columns", {0.25f, 0.0f, 0.5f, 1.0f}, colors::kGreen, colors::kBlue},
      {"the same, mirrored", {0.75f, 0.0f, -0.5f, 1.0f}, colors::kBlue, colors::kGreen},
      {"the whole frame", {0.0f, 0.0f, 1.0f, 1.0f}, colors::kRed, colors::kWhite},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RenderFrame scene{64, 64, {OrthoCamera({0, 0, 64, 64}, 5.0f, {0, 0, 0, 1})}};
    scene.cameras[0].backgroundImage = cameraImage.get();
    scene.cameras[0].backgroundImageRect = c.imageRect;
    renderer_->BeginFrame(64, 64);
    renderer_->Draw(scene);
    const Bitmap image = renderer_->ReadPixels();
    ExpectNear(image.PixelAt(2, 2), c.left, "top left");
    ExpectNear(image.PixelAt(61, 2), c.right, "top right");
    ExpectNear(image.PixelAt(32, 61), colors::kBlack, "the bottom row");
  }
}

TEST_F(GlRendererTest, PainterDrawsAccentedTextOverRects) {
  UiPainter painter;
  ASSERT_TRUE(painter.fontLoaded());
  // Needs the GL context that SetUp created.
  ASSERT_TRUE(painter.InitGpu());
  // The renderer's BeginFrame comes first to prepare the target that the painter draws on; the
  // painter records between its own BeginFrame and EndFrame, and Render has to come before the
  // pixels are read.
  renderer_->BeginFrame(160, 60);
  painter.BeginFrame(160, 60);
  painter.FillRect({0, 0, 160, 60}, {0, 0, 1, 1});
  painter.Text({0, 0, 160, 60}, "ãéçú", 40.0f, colors::kWhite, TextAlign::Middle, TextAlign::Middle);
  painter.EndFrame();
  painter.Render();
  const Bitmap image = renderer_->ReadPixels();
  int white = 0, blue = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Color c = image.PixelAt(x, y);
      // The smoothed edges of glyphs mix white and blue and count as neither, so both thresholds
      // stay well below the 9600 pixels of the target.
      if (c.r > 0.9f && c.g > 0.9f) ++white;
      if (c.b > 0.9f && c.r < 0.1f) ++blue;
    }
  }
  EXPECT_GT(white, 200) << "the glyphs were drawn";
  EXPECT_GT(blue, 4000) << "the rect was drawn under them";
  // The accented letters are their own glyphs, not the fallback box.
  EXPECT_GT(painter.MeasureText("ã", 40.0f).x, 10.0f);
  // The angle readout's Greek letters and the degree sign are baked too.
  for (std::uint32_t c : {0x03B1u, 0x03B2u, 0x03B3u, 0x00B0u}) EXPECT_TRUE(painter.HasGlyph(c)) << std::hex << c;
}

}  // namespace
}  // namespace quarvel
