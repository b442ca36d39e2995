/*
 * Builds scenes on a headless runner and checks what the render components hold and what
 * RenderSystem::BuildFrame gathers from them, with no GL context involved. The fixture's Build
 * registers a scene and loads it at once, so handles filled in by the builder can be used as soon
 * as it returns. Two tests cover copy on read: a renderer's material and a filter's mesh are
 * shared until first asked for through material() or mesh(), which then give that component its
 * own copy.
 */
#include <gtest/gtest.h>

#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Primitives.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"

namespace quarvel {
namespace {

Ref<Material> MakeMaterial(Color color, MaterialKind kind = MaterialKind::Opaque) {
  auto m = MakeRef<Material>();
  // Named so that the copy's "(Instance)" suffix can be checked.
  m->name = "Authored";
  m->color = color;
  m->kind = kind;
  return m;
}

// A headless 800 × 600 screen with a scene built by the test.
class RenderScene : public ::testing::Test {
 protected:
  RenderScene() : runner_(EngineOptions{{}, {}, true, 800, 600, "1.0.0"}) {}
  void Build(std::function<void()> build) {
    // The runner keeps its own copy of the builder. Tests capture their locals by reference, which
    // works because LoadScene runs the builder while those locals still exist.
    runner_.AddScene("Test", [build](Scene&) { build(); });
    runner_.LoadScene("Test");
  }
  static Ref<SceneObject> MeshObject(const std::string& name, Ref<Material> material, Vector3 position) {
    auto object = SceneObject::Create(name);
    object->transform()->SetPosition(position);
    object->AddComponent<MeshFilter>()->sharedMesh = Primitives::SharedMesh(PrimitiveType::Cube);
    object->AddComponent<MeshRenderer>()->SetSharedMaterial(std::move(material));
    return object;
  }
  HeadlessRunner runner_;
};

TEST_F(RenderScene, ReadingTheMaterialGivesTheRenderersOwnCopy) {
  Ref<Material> authored = MakeMaterial({1, 0, 0, 1});
  Ref<MeshRenderer> a, b;
  Build([&] {
    a = MeshObject("A", authored, {})->GetComponent<MeshRenderer>();
    b = MeshObject("B", authored, {})->GetComponent<MeshRenderer>();
  });
  // This first read makes the copy and puts it in the renderer; sharedMaterial() on the other
  // renderer still returns the authored asset.
  Ref<Material> own = a->material();
  own->color.a = 0.25f;
  EXPECT_EQ(a->material(), own) << "the copy is made once";
  EXPECT_FLOAT_EQ(authored->color.a, 1.0f) << "the asset is untouched";
  EXPECT_EQ(b->sharedMaterial(), authored) << "other renderers keep the asset";
  EXPECT_EQ(own->name, "Authored (Instance)");
  // Assigning another asset and reading again copies the new one.
  Ref<Material> glass = MakeMaterial({0, 0, 1, 0.5f}, MaterialKind::Transparent);
  // Replaces the earlier copy, so the next read copies glass instead of returning the red one.
  a->SetMaterial(glass);
  EXPECT_NE(a->material(), glass);
  EXPECT_EQ(a->material()->kind, MaterialKind::Transparent);
}

TEST_F(RenderScene, TheFiltersMeshIsItsOwnCopy) {
  Ref<MeshFilter> filter;
  Build([&] { filter = MeshObject("A", MakeMaterial(colors::kWhite), {})->GetComponent<MeshFilter>(); });
  Ref<Mesh> shared = filter->sharedMesh;
  Ref<Mesh> own = filter->mesh();
  // Colours need one entry per vertex, hence the size taken from the mesh itself.
  own->SetColors(std::vector<Color>(static_cast<std::size_t>(own->vertexCount()), colors::kRed));
  EXPECT_NE(own, shared);
  EXPECT_TRUE(shared->colors().empty()) << "the shared cube keeps no colours";
  EXPECT_EQ(filter->mesh(), own);
  EXPECT_EQ(filter->sharedMesh, own) << "the filter draws its copy from now on";
}

TEST_F(RenderScene, FrameHoldsWhatIsOnInDepthOrderSplitByTransparency) {
  Build([&] {
    auto back = SceneObject::Create("Back");
    auto cam = back->AddComponent<Camera>();
    cam->depth = 5.0f;
    // On the 800 × 600 screen this is x = 400 to 1200, of which 400 to 800 is visible.
    cam->rect = {0.5f, 0.0f, 1.0f, 1.0f};  // reaches off the right edge: drawn clipped
    back->transform()->SetPosition({0, 0, -10});
    auto front = SceneObject::Create("Front");
    front->AddComponent<Camera>()->depth = -1.0f;
    front->transform()->SetPosition({0, 0, -10});
    auto off = SceneObject::Create("OffScreen");
    // Starts at x = 1200, past the right edge.
    off->AddComponent<Camera>()->rect = {1.5f, 0.0f, 0.5f, 1.0f};
    MeshObject("Opaque", MakeMaterial({1, 0, 0, 1}), {0, 0, 0});
    MeshObject("Glass", MakeMaterial({0, 0, 1, 0.5f}, MaterialKind::Transparent), {0, 0, 3});
    // This cube has its renderer disabled and the next one its whole object inactive; either is
    // enough to keep a cube out of every list.
    MeshObject("Switched off", MakeMaterial(colors::kWhite), {})->GetComponent<MeshRenderer>()->SetEnabled(false);
    MeshObject("Inactive", MakeMaterial(colors::kWhite), {})->SetActive(false);
    auto layered = MeshObject("Layer 3", MakeMaterial(colors::kWhite), {});
    layered->layer = 3;
    // Clears bit 3, so this camera skips layer 3 while the Front camera, with its mask untouched,
    // still draws it.
    cam->cullingMask = ~(1 << 3);
    auto line = SceneObject::Create("Line");
    line->transform()->SetPosition({10, 0, 0});
    auto lr = line->AddComponent<LineRenderer>();
    // Makes the points local to the object at x = 10, so (1, 0, 0) lands at (11, 0, 0).
    lr->useWorldSpace = false;
    lr->SetPositions({{0, 0, 0}, {1, 0, 0}});
  });
  const RenderFrame frame = RenderSystem::BuildFrame(800, 600);
  // An assertion, because the two references below index the list.
  ASSERT_EQ(frame.cameras.size(), 2u) << "the camera wholly off screen draws nothing";
  const CameraView& first = frame.cameras[0];
  const CameraView& second = frame.cameras[1];
  EXPECT_EQ(first.viewport.width, 800.0f) << "depth -1 draws first";
  EXPECT_EQ(first.opaque.size(), 2u) << "opaque cube and the one on layer 3";
  EXPECT_EQ(first.transparent.size(), 1u);
  // The camera stands at z = -10 and the glass at z = 3, so its depth along the view is 13.
  EXPECT_NEAR(first.transparent[0].viewDepth, 13.0f, 1e-3f);
  EXPECT_EQ(second.opaque.size(), 1u) << "layer 3 is masked out of this camera";
  // The viewport keeps its full 800 width although half of it is off screen, so the picture is cut
  // off rather than squeezed; only the scissor is trimmed to the visible 400.
  EXPECT_EQ((Rect{400, 0, 800, 600}), second.viewport);
  EXPECT_EQ((Rect{400, 0, 400, 600}), second.scissor);
  ASSERT_EQ(first.lines.size(), 1u);
  EXPECT_EQ(first.lines[0].points[1], Vector3(11, 0, 0)) << "local positions follow the object";
}

TEST_F(RenderScene, SpherePrimitiveComesWithASphereCollider) {
  Ref<SceneObject> sphere, cube;
  Build([&] {
    sphere = CreatePrimitive(PrimitiveType::Sphere);
    cube = CreatePrimitive(PrimitiveType::Cube);
  });
  ASSERT_TRUE(sphere->GetComponent<SphereCollider>());
  EXPECT_FLOAT_EQ(sphere->GetComponent<SphereCollider>()->radius, 0.5f);
  EXPECT_FALSE(cube->GetComponent<SphereCollider>());
  EXPECT_EQ(sphere->GetComponent<MeshRenderer>()->sharedMaterial(), Primitives::DefaultMaterial());
  // The mesh has to agree with the collider: every vertex lies 0.5 from the centre, so what is
  // drawn is also what is hit.
  for (const Vector3& v : sphere->GetComponent<MeshFilter>()->sharedMesh->vertices()) {
    EXPECT_NEAR(glm::length(v), 0.5f, 1e-4f);
  }
}

}  // namespace
}  // namespace quarvel
