// Leaving unchanged frames undrawn: on the headless runner with the null renderer (which counts
// the frames it is handed), a frame that shows what the last one showed issues no draw, any
// visible change issues one, and the frame's other work goes on regardless.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ar/CameraFrames.h"
#include "platform/core/Dispatcher.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Primitives.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gui.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace quarvel {
namespace {

class FrameWork : public Component {
 public:
  int updates = 0;
  void Update() override { ++updates; }
};

class GuiLabel : public Component {
 public:
  std::string text = "Olá";
  void OnGUI() override { GUI::Label(Rect{10.0f, 10.0f, 200.0f, 30.0f}, text); }
};

class Spin : public Component {
 public:
  void Update() override { transform()->Rotate({0.0f, 90.0f * Time::deltaTime(), 0.0f}); }
};

// A camera image that the test replaces by hand.
class StillSource : public CameraFrameSource {
 public:
  void Publish() {
    auto frame = std::make_shared<CameraFrame>();
    frame->width = 2;
    frame->height = 2;
    frame->bgr.assign(12, 128);
    frame->sequence = ++sequence_;
    latest_ = std::move(frame);
  }
  [[nodiscard]] std::shared_ptr<const CameraFrame> Latest() const override { return latest_; }
  [[nodiscard]] CameraSourceState state() const override { return CameraSourceState::Running; }
  [[nodiscard]] std::string description() const override { return "still"; }

 private:
  std::shared_ptr<const CameraFrame> latest_;
  std::uint64_t sequence_ = 0;
};

Ref<RectTransform> Place(const Ref<SceneObject>& object, const Ref<SceneObject>& parent, Vector2 min, Vector2 max) {
  object->transform()->SetParent(parent->transform(), false);
  auto rt = object->transform().As<RectTransform>();
  rt->anchorMin = min;
  rt->anchorMax = max;
  rt->sizeDelta = {0.0f, 0.0f};
  rt->anchoredPosition = {0.0f, 0.0f};
  return rt;
}

// A camera over a cube, a canvas with a label and a toggle, and an immediate-mode label.
struct SkipScene {
  HeadlessRunner runner{EngineOptions{{}, {}, true, 320, 480, "1.0.0"}};
  std::unique_ptr<RenderSystem> render;
  std::shared_ptr<StillSource> source = std::make_shared<StillSource>();
  Ref<Camera> camera;
  Ref<MeshRenderer> cube;
  Ref<MeshFilter> cubeMesh;
  Ref<Text> label;
  Ref<Toggle> toggle;
  Ref<Image> picture;
  Ref<GuiLabel> gui;
  Ref<FrameWork> work;

  SkipScene() {
    render = std::move(RenderSystem::Create({RenderTarget::Null, 320, 480, "test"})).Value();
    render->Install();
    CameraFrames::Install(source);
    runner.AddScene("Skip", [this](Scene&) {
      auto eye = SceneObject::Create("Camera");
      eye->transform()->SetPosition({0.0f, 0.0f, -5.0f});
      camera = eye->AddComponent<Camera>();
      camera->backgroundTexture = MakeRef<Texture2D>(Bitmap(2, 2, colors::kWhite));
      auto box = SceneObject::Create("Cube");
      cubeMesh = box->AddComponent<MeshFilter>();
      cubeMesh->sharedMesh = Primitives::SharedMesh(PrimitiveType::Cube);
      cube = box->AddComponent<MeshRenderer>();
      auto material = MakeRef<Material>();
      cube->SetSharedMaterial(material);

      auto canvas = SceneObject::Create("Canvas", nullptr, TransformKind::Rect);
      canvas->AddComponent<Canvas>();
      auto text = SceneObject::Create("Label", nullptr, TransformKind::Rect);
      Place(text, canvas, {0.0f, 0.5f}, {1.0f, 1.0f});
      label = text->AddComponent<Text>();
      label->text = "Escolha um módulo";
      label->fontSize = 24;
      auto box2 = SceneObject::Create("Toggle", nullptr, TransformKind::Rect);
      Place(box2, canvas, {0.0f, 0.0f}, {0.5f, 0.25f});
      toggle = box2->AddComponent<Toggle>();
      auto mark = SceneObject::Create("Mark", nullptr, TransformKind::Rect);
      Place(mark, box2, {0.0f, 0.0f}, {1.0f, 1.0f});
      toggle->graphic = mark->AddComponent<Image>();
      toggle->SetIsOn(true);
      auto image = SceneObject::Create("Picture", nullptr, TransformKind::Rect);
      Place(image, canvas, {0.5f, 0.0f}, {1.0f, 0.25f});
      picture = image->AddComponent<Image>();
      picture->sprite = Sprite1x1(colors::kRed);

      auto overlay = SceneObject::Create("Gui");
      gui = overlay->AddComponent<GuiLabel>();
      work = overlay->AddComponent<FrameWork>();
    });
    runner.LoadScene("Skip");
    runner.Step(2);
  }
  ~SkipScene() { CameraFrames::Install(nullptr); }

  static Ref<Sprite> Sprite1x1(Color color) {
    auto sprite = MakeRef<Sprite>();
    sprite->width = 1;
    sprite->height = 1;
    sprite->pixels = std::make_shared<const std::vector<std::uint8_t>>(
        std::vector<std::uint8_t>{static_cast<std::uint8_t>(color.r * 255), static_cast<std::uint8_t>(color.g * 255),
                                  static_cast<std::uint8_t>(color.b * 255), 255});
    return sprite;
  }

  // Frames handed to the renderer over the next `frames` frames.
  int DrawsIn(int frames) {
    const int before = render->nullRenderer().framesDrawn;
    runner.Step(frames);
    return render->nullRenderer().framesDrawn - before;
  }
};

TEST(FrameSkip, AnUnchangedFrameIsNotDrawnWhileUpdateTimersAndContinuationsGoOn) {
  SkipScene scene;
  const int updates = scene.work->updates;
  auto doomed = SceneObject::Create("Doomed");
  Destroy(doomed, 0.5f);
  bool continued = false;
  MainThreadDispatcher::Post([&] { continued = true; });
  EXPECT_EQ(scene.DrawsIn(60), 0);
  EXPECT_GE(scene.render->framesSkipped(), 60);
  EXPECT_EQ(scene.work->updates - updates, 60) << "Update runs in every frame, drawn or not";
  EXPECT_FALSE(doomed) << "a delayed destroy still comes due";
  EXPECT_TRUE(continued) << "backend continuations still run";
}

TEST(FrameSkip, EveryVisibleChangeIsDrawnOnce) {
  const struct {
    const char* name;
    std::function<void(SkipScene&)> change;
  } kCases[] = {
      {"a changed text", [](SkipScene& s) { s.label->text = "Escolha outro módulo"; }},
      {"a toggle switched off", [](SkipScene& s) { s.toggle->SetIsOn(false); }},
      {"another picture", [](SkipScene& s) { s.picture->sprite = SkipScene::Sprite1x1(colors::kBlue); }},
      {"an immediate-mode label", [](SkipScene& s) { s.gui->text = "Olá de novo"; }},
      {"the camera moved",
       [](SkipScene& s) {
         s.camera->transform()->SetPosition({0.0f, 1.0f, -5.0f});
       }},
      {"a material's colour", [](SkipScene& s) { s.cube->material()->color = colors::kRed; }},
      {"a mesh edited", [](SkipScene& s) { s.cubeMesh->mesh()->SetColors({}); }},
      {"a renderer switched off", [](SkipScene& s) { s.cube->SetEnabled(false); }},
      {"new pixels in the camera's image",
       [](SkipScene& s) { s.camera->backgroundTexture->SetImage(Bitmap(1, 1, colors::kBlack)); }},
      {"a new camera frame", [](SkipScene& s) { s.source->Publish(); }},
      {"the screen resized", [](SkipScene&) { Screen::SetResolution(480, 320); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SkipScene scene;
    ASSERT_EQ(scene.DrawsIn(3), 0);
    c.change(scene);
    EXPECT_EQ(scene.DrawsIn(1), 1);
    EXPECT_EQ(scene.DrawsIn(5), 0) << "and then it is still again";
  }
}

TEST(FrameSkip, AnimationDrawsEveryFrameAndTheSwitchDrawsAll) {
  SkipScene scene;
  scene.cube->owner()->AddComponent<Spin>();
  EXPECT_EQ(scene.DrawsIn(10), 10) << "a moving object";
  scene.cube->owner()->GetComponent<Spin>()->SetEnabled(false);
  scene.runner.Step();
  EXPECT_EQ(scene.DrawsIn(10), 0);
  scene.render->SetSkipUnchangedFrames(false);
  EXPECT_EQ(scene.DrawsIn(10), 10) << "skipping switched off draws every frame, as before";
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

bool Near(Color a, Color b) {
  return std::abs(a.r - b.r) < 0.05f && std::abs(a.g - b.g) < 0.05f && std::abs(a.b - b.b) < 0.05f;
}

TEST(FrameSkip, TheLastImageStaysUntilAChangeIsDrawnOverIt) {
  HeadlessRunner runner(EngineOptions{{}, {}, true, 64, 64, "1.0.0"});
  auto render = RenderSystem::Create({RenderTarget::Offscreen, 64, 64, "test"});
  if (!render) GTEST_SKIP() << "no offscreen OpenGL context: " << render.GetError().message;
  render.Value()->Install();
  Ref<Image> backdrop;
  runner.AddScene("Still", [&](Scene&) {
    auto canvas = SceneObject::Create("Canvas", nullptr, TransformKind::Rect);
    canvas->AddComponent<Canvas>();
    auto image = SceneObject::Create("Backdrop", nullptr, TransformKind::Rect);
    Place(image, canvas, {0.0f, 0.0f}, {1.0f, 1.0f});
    backdrop = image->AddComponent<Image>();
    backdrop->color = colors::kBlue;
  });
  runner.LoadScene("Still");
  runner.Step(2);
  const int drawn = render.Value()->framesRendered();
  runner.Step(10);
  EXPECT_EQ(render.Value()->framesRendered(), drawn);
  auto still = render.Value()->Capture();
  ASSERT_TRUE(still.Ok()) << still.GetError().message;
  EXPECT_TRUE(Near(still.Value().PixelAt(32, 32), colors::kBlue)) << "frames left undrawn keep the image";
  backdrop->color = colors::kRed;
  runner.Step();
  EXPECT_EQ(render.Value()->framesRendered(), drawn + 1);
  EXPECT_TRUE(Near(render.Value()->Capture().Value().PixelAt(32, 32), colors::kRed));
}

}  // namespace
}  // namespace quarvel
