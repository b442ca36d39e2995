// The UI as the renderer draws it: sprites upright, text glyphs, and the immediate-mode GUI over
// the canvases, read back from an offscreen frame.
#include <gtest/gtest.h>

#include "platform/engine/HeadlessRunner.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gui.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace quarvel {
namespace {

// Draws a yellow box over the right half of the bottom band, where the canvas is blue.
class GuiBox : public Component {
 public:
  void OnGUI() override {
    GUIStyle style;
    style.normal.background = Color(1.0f, 1.0f, 0.0f, 1.0f);
    // GUI rects count from the top left, so this covers columns 100 to 199 and rows 80 to 99 of
    // the 200 × 100 screen.
    GUI::Box(Rect{100.0f, 80.0f, 100.0f, 20.0f}, "", style);
  }
};

Ref<RectTransform> Place(const Ref<SceneObject>& object, const Ref<SceneObject>& parent, Vector2 min, Vector2 max) {
  object->transform()->SetParent(parent->transform(), false);
  // Works only for objects created with TransformKind::Rect, as those in the test's canvas are.
  auto rt = object->transform().As<RectTransform>();
  rt->anchorMin = min;
  rt->anchorMax = max;
  // With zero size delta and offset the rect is exactly the part of the parent between its
  // anchors: {0, 0} to {0.25, 1} on a 200 × 100 canvas is the left 50 columns at full height.
  rt->sizeDelta = {0.0f, 0.0f};
  rt->anchoredPosition = {0.0f, 0.0f};
  return rt;
}

bool Near(Color a, Color b) {
  return std::abs(a.r - b.r) < 0.05f && std::abs(a.g - b.g) < 0.05f && std::abs(a.b - b.b) < 0.05f;
}

TEST(UiDraw, SpritesUprightTextDrawnAndGuiOverTheCanvas) {
  HeadlessRunner runner(EngineOptions{{}, {}, true, 200, 100, "1.0.0"});
  auto render = RenderSystem::Create({RenderTarget::Offscreen, 200, 100, "test"});
  if (!render) GTEST_SKIP() << "no offscreen OpenGL context: " << render.GetError().message;
  // Comes before the scene is loaded and stepped, so that the frame is drawn by this system and
  // can be captured from it.
  render.Value()->Install();
  runner.AddScene("Ui", [](Scene&) {
    auto canvas = SceneObject::Create("Canvas", nullptr, TransformKind::Rect);
    canvas->AddComponent<Canvas>();
    auto background = SceneObject::Create("Background", nullptr, TransformKind::Rect);
    // Created first among the siblings, so the picture and the label are drawn over it.
    Place(background, canvas, {0, 0}, {1, 1});
    background->AddComponent<Image>()->color = colors::kBlue;
    // A 1 × 2 sprite: red on top, green below, in the left quarter.
    auto picture = SceneObject::Create("Picture", nullptr, TransformKind::Rect);
    Place(picture, canvas, {0, 0}, {0.25f, 1});
    auto sprite = MakeRef<Sprite>();
    sprite->width = 1;
    sprite->height = 2;
    // Four RGBA bytes per pixel with the top row first, so 1 × 2 pixels need 8 bytes.
    sprite->pixels =
        std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255});
    picture->AddComponent<Image>()->sprite = sprite;
    auto label = SceneObject::Create("Label", nullptr, TransformKind::Rect);
    // Anchors count upwards from the bottom, so 0.5 to 1 is the upper half: columns 50 to 199,
    // rows 0 to 49, the same area the glyph count scans.
    Place(label, canvas, {0.25f, 0.5f}, {1, 1});
    auto text = label->AddComponent<Text>();
    text->text = "Ação";
    text->fontSize = 40;
    text->color = colors::kWhite;
    text->alignment = TextAnchor::MiddleCenter;
    SceneObject::Create("Gui")->AddComponent<GuiBox>();
  });
  runner.LoadScene("Ui");
  // One step runs the components and draws the frame that Capture reads back.
  runner.Step();
  auto frame = render.Value()->Capture();
  ASSERT_TRUE(frame.Ok()) << frame.GetError().message;
  const Bitmap& image = frame.Value();
  // The sprite's two pixels stretch over 100 rows and meet at row 50, so rows 20 and 80 are well
  // inside each colour.
  const Color top = image.PixelAt(25, 20), bottom = image.PixelAt(25, 80);
  EXPECT_TRUE(Near(top, colors::kRed)) << "the sprite's top row on top: " << top.r << ", " << top.g << ", " << top.b;
  EXPECT_TRUE(Near(bottom, colors::kGreen)) << bottom.r << ", " << bottom.g << ", " << bottom.b;
  EXPECT_TRUE(Near(image.PixelAt(150, 90), {1, 1, 0, 1})) << "the GUI box over the canvas";
  // Column 60 lies between the picture, which ends at 50, and the GUI box, which starts at 100,
  // and row 90 is below the label.
  EXPECT_TRUE(Near(image.PixelAt(60, 90), colors::kBlue)) << "the canvas beside it";
  int white = 0;
  for (int y = 0; y < 50; ++y) {
    // Green alone tells the glyphs apart here: the blue background has none, and the yellow box
    // lies below the scanned rows.
    for (int x = 50; x < 200; ++x) white += image.PixelAt(x, y).g > 0.9f ? 1 : 0;
  }
  EXPECT_GT(white, 150) << "the label's glyphs";
  // A zero count shows that the pixels did not come with the null renderer standing in.
  EXPECT_FALSE(render.Value()->nullRenderer().framesDrawn) << "the GL renderer drew the frames";
}

}  // namespace
}  // namespace quarvel
