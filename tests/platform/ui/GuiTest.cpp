/*
 * Checks the immediate-mode GUI: how text is measured, how clicks are counted and what lands in
 * the draw list. The style tests work on a copied skin style and need no engine. The Gui tests
 * install the engine hooks, put a GuiScreen in a headless scene and step frames, so that injected
 * mouse input reaches OnGUI. That method counts clicks in the component and records draw commands,
 * which the tests read back through GUI::drawList().
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/Gui.h"

namespace quarvel {
namespace {

TEST(GuiStyle, MeasuresWithTheRealFontLongerIsWiderAndSizeScales) {
  // Stops the test here if only an approximate font is available, because the width comparisons
  // below depend on real glyph advances.
  ASSERT_FALSE(FontMetrics::Default().IsApproximate()) << "DejaVu Sans should be installed";
  GUIStyle style = GUI::skin().box;  // a copy, as the screens make
  // Without padding CalcSize gives the text alone. Padding would not grow with the font size and
  // would spoil the doubling checked at size 40.
  style.padding = {};
  style.fontSize = 20;
  const float shortWidth = style.CalcSize("Pé").x;
  const float longWidth = style.CalcSize("Pé esquerdo").x;
  EXPECT_GT(shortWidth, 0.0f);
  EXPECT_GT(longWidth, shortWidth);
  // Real glyph advances: "i" is much narrower than "W" (a monospace guess would make them equal).
  EXPECT_LT(style.CalcSize("iiii").x * 2.0f, style.CalcSize("WWWW").x);
  style.fontSize = 40;
  EXPECT_NEAR(style.CalcSize("Pé esquerdo").x, 2.0f * longWidth, 0.5f);

  // Padding counts; multi-line text is as wide as its widest line and one line taller per line.
  style.fontSize = 20;
  const Vector2 oneLine = style.CalcSize("Pé esquerdo");
  const Vector2 twoLines = style.CalcSize("Pé esquerdo\nPé");
  EXPECT_FLOAT_EQ(twoLines.x, oneLine.x);
  EXPECT_NEAR(twoLines.y, 2.0f * oneLine.y, 0.01f);
  // The first two values add to the width, 5 + 7 = 12, and the vertical pair stays 0.
  style.padding = {5, 7, 0, 0};
  EXPECT_FLOAT_EQ(style.CalcSize("Pé esquerdo").x, oneLine.x + 12.0f);
}

TEST(GuiStyle, MinMaxWidthSplitsAtWordsOnlyWithWordWrap) {
  GUIStyle style = GUI::skin().label;
  style.padding = {};
  style.fontSize = 16;
  float minWidth = 0.0f;
  float maxWidth = 0.0f;
  style.wordWrap = false;
  style.CalcMinMaxWidth("Coluna Lombar", minWidth, maxWidth);
  EXPECT_FLOAT_EQ(minWidth, maxWidth);
  EXPECT_FLOAT_EQ(maxWidth, style.CalcSize("Coluna Lombar").x);
  style.wordWrap = true;
  style.CalcMinMaxWidth("Coluna Lombar", minWidth, maxWidth);
  EXPECT_FLOAT_EQ(minWidth, style.CalcSize("Lombar").x);
  EXPECT_FLOAT_EQ(maxWidth, style.CalcSize("Coluna Lombar").x);
  // At one unit more than the width of "Lombar" each word still fits but the pair does not, so the
  // text wraps to two lines. The spare unit keeps rounding from deciding the break.
  EXPECT_NEAR(style.CalcHeight("Coluna Lombar", minWidth + 1.0f), 2.0f * style.CalcHeight("Coluna", 1000.0f), 0.01f);
}

// Records a button and a box each GUI pass, as a screen's OnGUI would.
class GuiScreen : public Component {
 public:
  int clicks = 0;
  Color tint = colors::kWhite;
  void OnGUI() override {
    GUI::color = tint;
    GUI::Box(Rect{10, 10, 200, 100}, "Modelos");
    if (GUI::Button(Rect{10, 120, 200, 50}, "Sair")) ++clicks;
  }
};

TEST(Gui, ButtonReportsOneClickPerReleaseInsideAndCommandsAreTinted) {
  HeadlessRunner runner;  // 1080 x 1920; GUI y runs down from the top
  GUI::InstallEngineHooks();
  Engine::SetGuiPasses(2);
  Ref<GuiScreen> screen = SceneObject::Create("Screen")->AddComponent<GuiScreen>();
  // Input y runs up and GUI y runs down: 1920 - 140 = 1780 here is GUI y 140, inside the button's
  // 120 to 170.
  const Vector2 insideButton{50.0f, 1920.0f - 140.0f};  // screen space, origin bottom left

  runner.input().Click(insideButton);
  runner.Step(2);
  EXPECT_EQ(screen->clicks, 1) << "two passes a frame, still one click";

  // Pressed outside and released inside is no click, nor the reverse.
  runner.input().SetMousePosition({900, 900});
  // The point (900, 900) is GUI y 1020 and lies right of the button, whose x ends at 210.
  runner.input().PressMouseButton(0);
  runner.Step();
  runner.input().SetMousePosition(insideButton);
  runner.input().ReleaseMouseButton(0);
  runner.Step();
  runner.input().PressMouseButton(0);
  runner.Step();
  runner.input().SetMousePosition({900, 900});
  runner.input().ReleaseMouseButton(0);
  runner.Step();
  EXPECT_EQ(screen->clicks, 1);

  screen->tint = colors::kYellow;
  runner.Step();
  const auto& commands = GUI::drawList().commands();
  ASSERT_EQ(commands.size(), 2u) << "only the last pass's commands stand";
  EXPECT_EQ(commands[0].kind, GuiDrawKind::Box);
  EXPECT_EQ(commands[0].text, "Modelos");
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(commands[0].rect, (Rect{10, 10, 200, 100}));
  // The tint multiplies the skin's colours, for text and background alike.
  EXPECT_EQ(commands[0].textColor, GUI::skin().box.normal.textColor * colors::kYellow);
  EXPECT_EQ(commands[0].background, GUI::skin().box.normal.background * colors::kYellow);
  EXPECT_EQ(commands[1].kind, GuiDrawKind::Button);
}

TEST(Gui, SuspendedItDrawsNothingAndTakesNoClickUntilEverySuspensionEnds) {
  HeadlessRunner runner;
  GUI::InstallEngineHooks();
  Ref<GuiScreen> screen = SceneObject::Create("Screen")->AddComponent<GuiScreen>();
  const Vector2 insideButton{50.0f, 1920.0f - 140.0f};
  // Suspensions are counted, so two calls here need two Resume calls before the screen draws or
  // takes clicks again.
  GUI::Suspend();
  GUI::Suspend();
  runner.input().Click(insideButton);
  runner.Step(2);
  EXPECT_EQ(screen->clicks, 0);
  EXPECT_TRUE(GUI::drawList().commands().empty());
  GUI::Resume();
  runner.input().Click(insideButton);
  runner.Step(2);
  EXPECT_EQ(screen->clicks, 0) << "one suspension still stands";
  GUI::Resume();
  runner.input().Click(insideButton);
  runner.Step(2);
  EXPECT_EQ(screen->clicks, 1);
  EXPECT_EQ(GUI::drawList().commands().size(), 2u);
}

}  // namespace
}  // namespace quarvel
