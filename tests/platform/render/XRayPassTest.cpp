#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <string_view>

#include "platform/render/OffscreenRendererTest.h"
#include "platform/render/Primitives.h"
#include "platform/render/RenderAssets.h"
#include "platform/render/XRayPass.h"

namespace quarvel {
namespace {

std::shared_ptr<Material> XRay(float attenuationPerCm) {
  auto m = std::make_shared<Material>();
  m->kind = MaterialKind::XRay;
  m->attenuationPerCm = attenuationPerCm;
  return m;
}

// Orthographic camera at z = -10 looking along +z over a 64 × 64 viewport, `halfHeight` units up
// from the centre, with its near plane `nearPlane` in front of it.
CameraView OrthoCamera(float nearPlane = 0.1f, float halfHeight = 1.0f) {
  CameraView c;
  c.viewport = {0, 0, 64, 64};
  c.scissor = c.viewport;
  c.projection = glm::orthoLH_NO(-halfHeight, halfHeight, -halfHeight, halfHeight, nearPlane, 100.0f);
  c.view = glm::lookAtLH(Vector3(0, 0, -10), Vector3(0, 0, 0), Vector3(0, 1, 0));
  c.position = {0, 0, -10};
  c.background = {0, 0, 0, 1};
  return c;
}

// A box of `sizeMetres` (a cube for one number) centred at `centre`, as the frame gathers it.
MeshDraw Cube(const Material& material, Vector3 centre, Vector3 sizeMetres, const CameraView& camera) {
  // Scaling applies to the mesh first and the move second, so the centre is not scaled with the
  // size.
  const Matrix4 model = glm::scale(glm::translate(Matrix4(1.0f), centre), sizeMetres);
  const float depth = (camera.view * Vector4(centre, 1.0f)).z;
  // The draw only borrows the mesh and the material; the caller must keep the material alive until
  // the frame is drawn.
  return {Primitives::SharedMesh(PrimitiveType::Cube).Get(), 0, &material, model, depth};
}

// mu·L back from a pixel's brightness, 1 - exp(-mu·L).
float SumAt(const Bitmap& image, int x, int y) { return -std::log(1.0f - image.PixelAt(x, y).r); }

class XRayPassTest : public OffscreenRendererTest {
 protected:
  Bitmap Render(const CameraView& camera) {
    RenderFrame frame{64, 64, {camera}};
    renderer_->BeginFrame(64, 64);
    renderer_->Draw(frame);
    return renderer_->ReadPixels();
  }
};

TEST_F(XRayPassTest, ACubeShowsItsThicknessWhereverTheNearPlaneLies) {
  // 10 cm of mu 0.1/cm: a sum of 1, read back within 1 % through 8-bit pixels.
  auto material = XRay(0.1f);
  // The second near plane lies at z = -0.02, inside a cube that spans z = -0.05 to 0.05, so its
  // front face falls outside the view volume. The full thickness is expected all the same.
  const struct {
    const char* name;
    float nearPlane;
    Vector3 centre;
  } kCases[] = {
      {"well inside the view volume", 0.1f, {0, 0, 0}},
      {"cut by the near plane", 9.98f, {0, 0, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CameraView camera = OrthoCamera(c.nearPlane);
    camera.xray.push_back(Cube(*material, c.centre, Vector3(0.1f), camera));
    const Bitmap image = Render(camera);
    EXPECT_NEAR(SumAt(image, 32, 32), 1.0f, 0.01f);
    // At 32 pixels per unit the cube is only about 3 pixels wide around the centre, so (2, 2) is
    // clear of it.
    EXPECT_NEAR(image.PixelAt(2, 2).r, 0.0f, 0.01f) << "outside the cube the background stays dark";
  }
}

TEST_F(XRayPassTest, ALargeViewSumsAtHalfResolutionWithTheSameThickness) {
  // 1024 × 1024 pixels: above the size that sums at half resolution.
  auto material = XRay(0.1f);
  CameraView camera = OrthoCamera();
  // 512 pixels per unit make the 0.1 cube 51.2 pixels wide around column 512, so 400 is outside.
  camera.viewport = camera.scissor = {0, 0, 1024, 1024};
  camera.xray.push_back(Cube(*material, {0, 0, 0}, Vector3(0.1f), camera));
  RenderFrame frame{1024, 1024, {camera}};
  renderer_->BeginFrame(1024, 1024);
  renderer_->Draw(frame);
  const Bitmap image = renderer_->ReadPixels();
  EXPECT_NEAR(SumAt(image, 512, 512), 1.0f, 0.01f);
  EXPECT_NEAR(image.PixelAt(400, 512).r, 0.0f, 0.01f) << "outside the cube (which spans 486 to 538)";
}

TEST_F(XRayPassTest, ABodyShowsWholeUpToItsEdgesWhereverItLiesInTheView) {
  // Only the part of a view that the bodies reach is composited: a body at a view's edge, one
  // that reaches past it, and one seen by a perspective camera from inside keep every pixel.
  auto material = XRay(0.1f);
  const struct {
    const char* name;
    bool perspective;
    Vector3 centre;
    int insideX, insideY;    // a pixel inside the body, near its edge
    int outsideX, outsideY;  // a pixel just outside it
  } kCases[] = {
      // The 10 cm cube spans 52 pixels of 1024 (486 to 538 when centred); rows count from the top.
      {"centred", false, {0, 0, 0}, 488, 512, 483, 512},
      {"at the left edge", false, {-0.95f, 0, 0}, 49, 512, 55, 512},
      {"past the top edge", false, {0, 0.99f, 0}, 512, 2, 512, 34},
      {"around a perspective eye", true, {0, 0, -10}, 512, 512, 512, 512},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CameraView camera = OrthoCamera();
    camera.viewport = camera.scissor = {0, 0, 1024, 1024};
    if (c.perspective) camera.projection = glm::perspectiveLH_NO(glm::radians(60.0f), 1.0f, 0.1f, 100.0f);
    camera.xray.push_back(Cube(*material, c.centre, Vector3(c.perspective ? 1.0f : 0.1f), camera));
    RenderFrame frame{1024, 1024, {camera}};
    renderer_->BeginFrame(1024, 1024);
    renderer_->Draw(frame);
    const Bitmap image = renderer_->ReadPixels();
    if (c.perspective) {
      // From inside, front faces are behind the eye: what shows is the back faces' depth.
      EXPECT_GT(image.PixelAt(c.insideX, c.insideY).r, 0.3f) << "the far side of the box still counts";
      EXPECT_GT(image.PixelAt(2, 2).r, 0.3f) << "and reaches the view's corners";
      continue;
    }
    EXPECT_NEAR(SumAt(image, c.insideX, c.insideY), 1.0f, 0.05f);
    EXPECT_NEAR(image.PixelAt(c.outsideX, c.outsideY).r, 0.0f, 0.01f);
  }
}

TEST_F(XRayPassTest, OverlappingBodiesAddUpAndDenserOnesShowBrighter) {
  // Over 10 cm the soft material sums to 0.5 and the metal to 50.
  auto soft = XRay(0.05f);
  auto metal = XRay(5.0f);
  CameraView camera = OrthoCamera();
  // Two 10 cm cubes one behind the other in the middle; a 10 cm cube of each material at the sides.
  camera.xray.push_back(Cube(*soft, {0, 0, 0}, Vector3(0.1f), camera));
  // Lies wholly behind the first cube, so it counts only if nearer bodies do not hide farther
  // ones.
  camera.xray.push_back(Cube(*soft, {0, 0, 0.5f}, Vector3(0.1f), camera));
  camera.xray.push_back(Cube(*soft, {-0.7f, 0, 0}, Vector3(0.1f), camera));
  camera.xray.push_back(Cube(*metal, {0.7f, 0, 0}, Vector3(0.1f), camera));
  const Bitmap image = Render(camera);
  const float one = SumAt(image, 10, 32);  // x = -0.7 lies at pixel 9.6
  EXPECT_NEAR(one, 0.5f, 0.01f);
  EXPECT_NEAR(SumAt(image, 32, 32), 2.0f * one, 0.02f);
  // Compares brightness itself, since exp(-50) vanishes in 8 bits and SumAt would have no finite
  // answer. x = 0.7 lies at pixel 54.4.
  EXPECT_GT(image.PixelAt(54, 32).r, 0.99f) << "metal saturates";
}

TEST_F(XRayPassTest, AnInsideOutMeshShowsNothingInsteadOfANegativeSum) {
  // A clone, because the cube is shared and flipping it in place would change it for other users.
  auto flipped = Primitives::SharedMesh(PrimitiveType::Cube)->Clone();
  auto triangles = flipped->triangles();
  // Swapping two corners of each triangle reverses its winding, so front faces become back faces.
  for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) std::swap(triangles[i + 1], triangles[i + 2]);
  flipped->SetTriangles(triangles);
  auto material = XRay(0.1f);
  CameraView camera = OrthoCamera();
  // Grey rather than black, so that a negative sum would show as darkening instead of being
  // clamped away at 0.
  camera.background = {0.2f, 0.2f, 0.2f, 1};
  MeshDraw draw = Cube(*material, {0, 0, 0}, Vector3(0.1f), camera);
  draw.mesh = flipped.get();
  camera.xray.push_back(draw);
  const Bitmap image = Render(camera);
  EXPECT_NEAR(image.PixelAt(32, 32).r, 0.2f, 0.01f) << "the background, neither darkened nor brightened";
}

TEST_F(XRayPassTest, TheSpineMaterialsShowTheGuideBrighterThanBone) {
  RenderAssets::SetRoot(std::filesystem::path(QUARVEL_SOURCE_DIR) / "assets");
  auto bone = RenderAssets::LoadMaterial("SpineBone");
  auto guide = RenderAssets::LoadMaterial("SpineGuide");
  ASSERT_TRUE(bone.Ok() && guide.Ok());
  // Drops the cache only; bone and guide still hold their materials for the drawing below.
  RenderAssets::Clear();
  // Shows 0.1 m over 64 pixels, or 640 per metre: the bone is centred on pixel 16 and the guide on
  // pixel 48.
  CameraView camera = OrthoCamera(0.1f, 0.05f);
  // A 4 cm vertebral body beside a needle 3 mm thick along the view.
  camera.xray.push_back(Cube(*bone.Value(), {-0.025f, 0, 0}, Vector3(0.04f), camera));
  camera.xray.push_back(Cube(*guide.Value(), {0.025f, 0, 0}, {0.01f, 0.01f, 0.003f}, camera));
  const Bitmap image = Render(camera);
  const float boneLevel = image.PixelAt(16, 32).r;
  const float guideLevel = image.PixelAt(48, 32).r;
  // Brightness 0.3 means a sum of about 0.36, or at least 0.09 per cm over the bone's 4 cm. The
  // guide is just 0.3 cm thick, so to outshine the bone its attenuation must be more than 13 times
  // as high.
  EXPECT_GT(boneLevel, 0.3f);
  EXPECT_GT(guideLevel, boneLevel + 0.1f);
}

TEST(XRayTarget, DesktopBlendsFullFloatsAndGlesNeedsItsExtensions) {
  // On GLES a full-float target takes both the colour buffer and the blend extension, because the
  // sums are built up by blending. Without the blend one the choice falls back to half floats, and
  // blending support alone gives no target.
  const struct {
    const char* name;
    bool gles;
    std::vector<std::string_view> extensions;
    XRayTarget expected;
  } kCases[] = {
      {"desktop GL", false, {}, XRayTarget::Float32},
      {"GLES with float targets and float blending",
       true,
       {"GL_EXT_color_buffer_float", "GL_EXT_float_blend", "GL_EXT_color_buffer_half_float"},
       XRayTarget::Float32},
      {"GLES with float targets but no float blending",
       true,
       {"GL_EXT_color_buffer_float", "GL_EXT_color_buffer_half_float"},
       XRayTarget::Float16},
      {"GLES with half floats only", true, {"GL_EXT_color_buffer_half_float"}, XRayTarget::Float16},
      {"GLES without float targets", true, {"GL_EXT_float_blend"}, XRayTarget::None},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Stands in for the context's extension lookup, so every combination can be tried on one
    // machine.
    const auto has = [&](std::string_view name) {
      return std::find(c.extensions.begin(), c.extensions.end(), name) != c.extensions.end();
    };
    EXPECT_EQ(ChooseXRayTarget(c.gles, has), c.expected);
  }
  // Negative sums clamp to black, and a sum of 1 gives about 0.632.
  EXPECT_EQ(XRayIntensity(-0.5f), 0.0f);
  EXPECT_NEAR(XRayIntensity(1.0f), 1.0f - std::exp(-1.0f), 1e-6f);
}

}  // namespace
}  // namespace quarvel
