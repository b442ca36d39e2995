/*
 * Checks how canvases scale to the screen and how RectTransforms turn anchors, pivot, offset and
 * size into screen rectangles. Tests build a fresh UiFixture, set layout values and compare the
 * outcome with figures worked out by hand. Canvas scaling and placement are read after a runner
 * Step, while the stretch test also reads rectangles straight after a change.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "platform/core/Log.h"
#include "platform/engine/Screen.h"

namespace quarvel {
namespace {

TEST(Canvas, ScalesAPortraitReferenceLayoutToTheScreen) {
  const struct {
    const char* name;
    int width;
    int height;
    float match;
    // The expected factor is screen size over the 1080 x 1920 reference on the matched axis: match
    // 0 takes the width, 1920 / 1080, and match 1 the height, 1080 / 1920 = 0.5625.
    float factor;
  } kCases[] = {
      {"phone at the reference size", 1080, 1920, 0.0f, 1.0f},
      {"half-size desktop window", 540, 960, 0.0f, 0.5f},
      {"landscape desktop matched on height", 1920, 1080, 1.0f, 0.5625f},
      {"landscape desktop matched on width", 1920, 1080, 0.0f, 1920.0f / 1080.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::UiFixture ui;
    Screen::SetResolution(c.width, c.height);
    ui.canvas->scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    ui.canvas->matchWidthOrHeight = c.match;
    // Anchored to the top-right corner, 20 units in from both edges, 200 x 100 units.
    Ref<SceneObject> close = SceneObject::CreateWith<RectTransform>("Close");
    close->transform()->SetParent(ui.canvasObject->transform(), false);
    auto rect = close->transform().As<RectTransform>();
    rect->anchorMin = rect->anchorMax = Vector2(1.0f);
    rect->pivot = Vector2(1.0f);
    rect->anchoredPosition = Vector2(-20.0f, -20.0f);
    rect->sizeDelta = Vector2(200.0f, 100.0f);
    ui.runner.Step();

    EXPECT_NEAR(ui.canvas->EffectiveScaleFactor(Canvas::ScreenSize()), c.factor, 1e-4f);
    const Rect screen = rect->ScreenRect();
    const auto w = static_cast<float>(c.width);
    const auto h = static_cast<float>(c.height);
    // Offsets and sizes are both in canvas units, so both scale. In the 540 x 960 case the factor
    // 0.5 puts the right edge at 540 - 10 = 530 and makes the rectangle 100 x 50.
    EXPECT_NEAR(screen.xMax(), w - 20.0f * c.factor, 0.01f);
    EXPECT_NEAR(screen.yMax(), h - 20.0f * c.factor, 0.01f);
    EXPECT_NEAR(screen.width, 200.0f * c.factor, 0.01f);
    EXPECT_NEAR(screen.height, 100.0f * c.factor, 0.01f);
  }
}

TEST(RectTransform, StretchesWithItsParentAndTakesOverMovesMadeThroughTheTransform) {
  testing::UiFixture ui;
  Ref<SceneObject> panel = ui.Place("Panel", {100, 100, 400, 200});
  Ref<SceneObject> bar = SceneObject::CreateWith<RectTransform>("Bar");
  bar->transform()->SetParent(panel->transform(), false);
  auto rect = bar->transform().As<RectTransform>();
  rect->anchorMin = Vector2(0.0f, 1.0f);
  rect->anchorMax = Vector2(1.0f, 1.0f);
  rect->pivot = Vector2(0.5f, 1.0f);
  rect->sizeDelta = Vector2(-20.0f, 50.0f);  // 10 in from each side, 50 tall, at the top
  // The anchors span the panel's top edge, so the width is 400 - 20 = 380 and x is 100 + 10 = 110.
  // The pivot sits at the top, which is y 300, so the bottom is 300 - 50 = 250.
  EXPECT_EQ(rect->ScreenRect(), (Rect{110, 250, 380, 50}));

  panel->transform().As<RectTransform>()->sizeDelta = Vector2(600.0f, 300.0f);
  // No Step comes between the resize and this read, so ScreenRect has to follow the parent at
  // once: the width is 600 - 20 = 580 and y is 400 - 50 = 350.
  EXPECT_EQ(rect->ScreenRect(), (Rect{110, 350, 580, 50}));

  // A move through the plain Transform sticks and shows in the anchored position.
  rect->SetPosition(rect->position() + Vector3(0.0f, -100.0f, 0.0f));
  // The frame's layout must not put the bar back to y 350, so the move is checked after a Step.
  ui.runner.Step();
  EXPECT_EQ(rect->anchoredPosition, Vector2(0.0f, -100.0f));
  EXPECT_EQ(rect->ScreenRect(), (Rect{110, 250, 580, 50}));
}

TEST(RectTransform, IsPlacedByTheCanvasLayoutBelowAPlainTransform) {
  // The UI pass draws from the canvases' layout, so it must reach rectangles under a group
  // object without a RectTransform of its own.
  testing::UiFixture ui;
  Ref<SceneObject> group = SceneObject::Create("Group");
  group->transform()->SetParent(ui.canvasObject->transform(), false);
  Ref<SceneObject> badge = SceneObject::CreateWith<RectTransform>("Badge");
  badge->transform()->SetParent(group->transform(), false);
  auto rect = badge->transform().As<RectTransform>();
  rect->anchoredPosition = Vector2(30.0f, 40.0f);
  ui.runner.Step();
  EXPECT_EQ(rect->localPosition(), Vector3(30.0f, 40.0f, 0.0f));
}

TEST(Canvas, AReferenceSizeOfNothingKeepsTheScaleFactorAndSaysSo) {
  testing::UiFixture ui;
  LogCapture capture;
  Ref<SceneObject> object = SceneObject::CreateWith<RectTransform>("Odd");
  Ref<Canvas> canvas = object->AddComponent<Canvas>();
  canvas->scaleMode = CanvasScaleMode::ScaleWithScreenSize;
  canvas->referenceResolution = Vector2(0.0f, -5.0f);
  ui.runner.Step();
  // Neither 0 nor -5 can serve as a size to divide by, so the canvas warns with its object's name
  // and stays at factor 1.
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Canvas of Odd: referenceResolution 0x-5 is not a size"));
  EXPECT_FLOAT_EQ(canvas->EffectiveScaleFactor(Canvas::ScreenSize()), 1.0f);
}

}  // namespace
}  // namespace quarvel
