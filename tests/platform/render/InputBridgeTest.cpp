/*
 * Feeds hand-made window events through an InputBridge into an InputState and checks the engine's
 * view of them: key codes, pointer position, touch ids and the request to quit. Feed takes a batch
 * of events and the window height and returns true when the program should close. The tests call
 * InputState::BeginFrame after feeding and before reading the state.
 */
#include <gtest/gtest.h>

#include "platform/render/InputBridge.h"

namespace quarvel {
namespace {

WindowEvent Event(WindowEvent::Kind kind, float x = 0, float y = 0) {
  WindowEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  return e;
}

WindowEvent Key(WindowEvent::Kind kind, const char* name, bool ctrl = false) {
  WindowEvent e = Event(kind);
  e.key = name;
  e.ctrl = ctrl;
  return e;
}

TEST(InputBridge, MapsWindowKeyNamesToEngineKeys) {
  // An empty optional is expected for names with no engine key, and two names may share one key,
  // as Escape and AC Back do.
  const struct {
    const char* name;
    std::optional<KeyCode> key;
  } kCases[] = {
      {"P", KeyCode::P},
      {"7", KeyCode::Alpha7},
      {"Escape", KeyCode::Escape},
      {"AC Back", KeyCode::Escape},
      {"Return", KeyCode::Return},
      {"Up", KeyCode::UpArrow},
      {"Keypad 4", KeyCode::Keypad4},
      {"F11", KeyCode::F11},
      {"Left Ctrl", KeyCode::LeftControl},
      {"F13", std::nullopt},
      {"Menu", std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(InputBridge::KeyFor(c.name), c.key) << c.name;
}

TEST(InputBridge, FlipsPointerToBottomLeftAndQuitsOnCloseOrCtrlQ) {
  InputBridge bridge;
  InputState input;
  EXPECT_FALSE(
      bridge.Feed({Event(WindowEvent::Kind::MouseDown, 30, 10), Key(WindowEvent::Kind::KeyDown, "P")}, input, 600.0f));
  input.BeginFrame(1.0f / 60.0f);
  // Window rows count from the top and engine positions from the bottom: 600 - 10 = 590.
  EXPECT_EQ(input.mousePosition(), Vector2(30.0f, 590.0f));
  EXPECT_TRUE(input.ButtonDown(0));
  EXPECT_TRUE(input.KeyDown(KeyCode::P));
  EXPECT_TRUE(bridge.Feed({Key(WindowEvent::Kind::KeyDown, "Q", true)}, input, 600.0f));
  EXPECT_TRUE(bridge.Feed({Event(WindowEvent::Kind::Quit)}, input, 600.0f));
  EXPECT_FALSE(bridge.Feed({Key(WindowEvent::Kind::KeyDown, "Q")}, input, 600.0f)) << "Q alone is a key";
}

TEST(InputBridge, NumbersFingersFromZeroAndReusesFreedIds) {
  InputBridge bridge;
  InputState input;
  auto finger = [](WindowEvent::Kind kind, std::int64_t id, float x) {
    WindowEvent e = Event(kind, x, 100);
    e.finger = id;
    return e;
  };
  // Window ids are arbitrary 64-bit numbers; the bridge hands out small ones in order, so 9001
  // becomes 0 and 42 becomes 1. Lifting 9001 frees 0 while 42 keeps 1.
  bridge.Feed({finger(WindowEvent::Kind::FingerDown, 9001, 10), finger(WindowEvent::Kind::FingerDown, 42, 20)}, input,
              200.0f);
  input.BeginFrame(1.0f / 60.0f);
  ASSERT_EQ(input.touches().size(), 2u);
  bridge.Feed({finger(WindowEvent::Kind::FingerUp, 9001, 10)}, input, 200.0f);
  // A frame passes between the lift and the next touch, so the two never meet in one batch.
  input.BeginFrame(1.0f / 60.0f);
  bridge.Feed({finger(WindowEvent::Kind::FingerDown, 7, 30)}, input, 200.0f);
  input.BeginFrame(1.0f / 60.0f);
  // Only the new finger is at x = 30, so the flag also stays false when that touch is absent.
  bool sawReused = false;
  for (const Touch& t : input.touches()) {
    if (t.position.x == 30.0f) sawReused = t.fingerId == 0;
  }
  EXPECT_TRUE(sawReused) << "the new finger takes the freed id 0";
}

}  // namespace
}  // namespace quarvel
