// The script player's device: once a script turns it, the screen turns as a phone's does,
// following the device only while the app lets the screen rotate, and turning to the
// orientation the app asks for otherwise. And "until", which watches work in flight.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/ScriptPlayer.h"
#include "platform/engine/Input.h"
#include "platform/engine/Screen.h"
#include "platform/ui/UiFixture.h"

namespace quarvel {
namespace {

struct Size {
  int width, height;
  bool operator==(const Size&) const = default;
};
Size ScreenSize() { return {Screen::width(), Screen::height()}; }

TEST(ScriptPlayer, TheScreenTurnsWithTheDeviceOnlyWhereTheAppLetsItRotate) {
  Screen::Reset();
  Input::state().SetDeviceOrientation(DeviceOrientation::Portrait);
  Screen::SetResolution(540, 960);
  // Each frame of the "app" asks for the orientation that the test put in `asked`.
  ScreenOrientation asked = ScreenOrientation::Portrait;
  ScriptPlayer::Hooks hooks;
  hooks.step = [&] { Screen::SetOrientation(asked); };
  ScriptPlayer player(hooks);
  auto play = [&](const std::string& text) {
    auto commands = ParseScript(text, "t");
    ASSERT_TRUE(commands.Ok()) << commands.GetError().message;
    ASSERT_TRUE(player.Run(commands.Value(), "t").Ok());
  };
  const Size portrait{540, 960}, landscape{960, 540};

  play("frames 1\norientation LandscapeLeft\n");  // a menu held in portrait
  EXPECT_EQ(ScreenSize(), portrait);
  asked = ScreenOrientation::AutoRotation;  // a module that rotates
  play("frames 1\n");
  EXPECT_EQ(ScreenSize(), landscape);
  play("orientation Portrait\n");
  EXPECT_EQ(ScreenSize(), portrait);
  play("orientation LandscapeRight\norientation FaceUp\n");  // face up keeps the last turn
  EXPECT_EQ(ScreenSize(), landscape);
  Screen::autorotateToLandscapeLeft = false;
  play("orientation Portrait\norientation LandscapeLeft\n");
  EXPECT_EQ(ScreenSize(), portrait);
  asked = ScreenOrientation::Portrait;  // back to the menu while the device lies sideways
  Screen::autorotateToLandscapeLeft = true;
  play("orientation LandscapeLeft\nframes 1\n");
  EXPECT_EQ(ScreenSize(), portrait);
  asked = ScreenOrientation::LandscapeLeft;
  play("frames 1\n");
  EXPECT_EQ(ScreenSize(), landscape);
  Screen::Reset();
  Input::state().SetDeviceOrientation(DeviceOrientation::Portrait);
}

// A run whose script never turns the device is a desktop window: its size stays.
TEST(ScriptPlayer, WithoutATurnTheScreenKeepsItsSize) {
  Screen::Reset();
  Screen::SetResolution(1280, 720);
  ScriptPlayer::Hooks hooks;
  hooks.step = [] { Screen::SetOrientation(ScreenOrientation::Portrait); };
  ScriptPlayer player(hooks);
  auto commands = ParseScript("frames 3\n", "t");
  ASSERT_TRUE(commands.Ok());
  ASSERT_TRUE(player.Run(commands.Value(), "t").Ok());
  EXPECT_EQ(ScreenSize(), (Size{1280, 720}));
  Screen::Reset();
}

// A download seen by "until": a frame that waits for the backend finds it ended, a live frame
// finds it 10 points further. "until" runs live frames, stops at the first frame whose text
// matches, and fails once its virtual seconds have passed.
TEST(ScriptPlayer, UntilRunsLiveFramesTillAVisibleTextMatches) {
  testing::UiFixture ui;
  Ref<Text> label = ui.Label(ui.Place("Bar", Rect{0.0f, 0.0f, 1080.0f, 100.0f}), "");
  int percent = 0;
  int liveFrames = 0;
  const auto show = [&] {
    label->text = (percent == 100 ? "Baixado modelo.obj: " : "Baixando modelo.obj: ") + std::to_string(percent) + "%";
    ui.runner.Step();
  };
  show();
  ScriptPlayer::Hooks hooks;
  hooks.step = [&] {
    percent = 100;
    show();
  };
  hooks.liveStep = [&] {
    percent = std::min(100, percent + 10);
    ++liveFrames;
    show();
  };
  ScriptPlayer player(hooks);
  auto play = [&](const std::string& text) {
    auto commands = ParseScript(text, "t");
    EXPECT_TRUE(commands.Ok()) << commands.GetError().message;
    return commands.Ok() ? player.Run(commands.Value(), "t") : OkStatus();
  };

  EXPECT_TRUE(play("until 10 ^Baixando modelo\\.obj: [1-9][0-9]?%$\n").Ok());
  EXPECT_EQ(percent, 10);
  EXPECT_EQ(liveFrames, 1);
  EXPECT_TRUE(play("until 10 \"modelo.obj: 50%\"\n").Ok());
  EXPECT_EQ(liveFrames, 5);
  EXPECT_TRUE(play("until 10 50%\n").Ok());  // shown already: no frame
  EXPECT_EQ(liveFrames, 5);

  // A third of a second is 20 frames; the text stops at 100% after five of them.
  const Status late = play("until 0.33 Concluído\n");
  ASSERT_FALSE(late.Ok());
  EXPECT_NE(late.GetError().message.find("t:1: until 0.33 Concluído: nothing visible matched"), std::string::npos)
      << late.GetError().message;
  EXPECT_EQ(liveFrames, 25);
  EXPECT_EQ(label->text, "Baixado modelo.obj: 100%");

  // A hidden control shows nothing.
  label->owner()->SetActive(false);
  EXPECT_FALSE(play("until 0 Baixado\n").Ok());
  EXPECT_EQ(liveFrames, 25);
}

}  // namespace
}  // namespace quarvel
