// The script player's device: once a script turns it, the screen turns as a phone's does,
// following the device only while the app lets the screen rotate, and turning to the
// orientation the app asks for otherwise.
#include <gtest/gtest.h>

#include "app/ScriptPlayer.h"
#include "platform/engine/Input.h"
#include "platform/engine/Screen.h"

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

}  // namespace
}  // namespace quarvel
