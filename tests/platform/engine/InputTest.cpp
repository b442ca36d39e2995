/*
 * Checks how key, touch and pointer events fed to the runner's input become the state that
 * components read. Events sent between frames take effect at the next Step and then hold for that
 * whole frame, so the tests send, step and read in that order. One-frame states such as down, up
 * and scroll must be gone a Step later. The last test covers the mapping between key codes and
 * their names.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/Log.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/Input.h"

namespace quarvel {
namespace {

// What a component sees of one key in each frame.
struct KeyWatcher : Component {
  // One row per frame; the defaulted comparison lets a whole run of frames be checked against a
  // literal list.
  struct Seen {
    bool down, held, up;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> frames;
  void Update() override {
    frames.push_back(
        {Input::GetKeyDown(KeyCode::Escape), Input::GetKey(KeyCode::Escape), Input::GetKeyUp(KeyCode::Escape)});
  }
};

TEST(Input, KeyDownAndUpHoldForExactlyOneFrame) {
  HeadlessRunner runner;
  auto watcher = SceneObject::Create("W")->AddComponent<KeyWatcher>();
  runner.input().PressKey(KeyCode::Escape);
  runner.Step(2);
  runner.input().ReleaseKey(KeyCode::Escape);
  runner.Step(2);
  // Pressed and released between two frames: down and up in the same frame, never held.
  runner.input().PressKey(KeyCode::Escape);
  runner.input().ReleaseKey(KeyCode::Escape);
  runner.Step();
  // Unlike the press and release above, a tap is spread over two frames: down and held in the
  // first, up in the second.
  runner.input().TapKey(KeyCode::Escape);
  runner.Step(2);
  using S = KeyWatcher::Seen;
  EXPECT_EQ(watcher->frames, (std::vector<S>{{true, true, false},
                                             {false, true, false},
                                             {false, false, true},
                                             {false, false, false},
                                             {true, false, true},
                                             {true, true, false},
                                             {false, false, true}}));
}

TEST(Input, TouchesReportTheirPhaseDeltaAndStableFingerId) {
  HeadlessRunner runner;
  auto& input = runner.input();
  // The finger ids 3 and 8 differ from the indexes 0 and 1, so mixing up id and index would show.
  input.BeginTouch(3, {10, 10});
  input.BeginTouch(8, {50, 50});
  runner.Step();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);

  input.MoveTouch(8, {60, 45});
  runner.Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  const Touch moved = Input::GetTouch(1);
  EXPECT_EQ(moved.fingerId, 8);
  EXPECT_EQ(moved.phase, TouchPhase::Moved);
  // The change since the previous frame: 60 - 50 = 10 and 45 - 50 = -5.
  EXPECT_EQ(moved.deltaPosition, Vector2(10, -5));

  input.EndTouch(3);
  runner.Step();
  // A lifted finger stays in the list for one frame with phase Ended, and only the next Step
  // removes it.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  runner.Step();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 8) << "the index moved, the finger id did not";
  EXPECT_EQ(Input::GetTouch(5).fingerId, 0) << "out of range gives a default touch";
}

TEST(Input, PointerButtonsPositionAndScrollAreFrameValues) {
  HeadlessRunner runner;
  auto& input = runner.input();
  // One call covers the press and the release: the button is down in the first frame and comes up
  // in the second.
  input.Click({100, 200});
  input.Scroll(2);
  runner.Step();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_EQ(Input::mousePosition(), Vector3(100, 200, 0));
  // Two units of scroll read as 0.2 on the axis, a tenth for each unit.
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.2f);
  runner.Step();
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.0f);

  // Has to exist before the call whose message it captures. An unknown axis reads as zero and logs
  // an error that names it.
  LogCapture log;
  EXPECT_EQ(Input::GetAxis("Jump"), 0.0f);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Jump"));
}

TEST(Input, TheFirstFingerOfAGestureDrivesThePointer) {
  HeadlessRunner runner;
  auto& input = runner.input();
  input.BeginTouch(0, {10, 20});
  runner.Step();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::mousePosition(), Vector3(10, 20, 0));
  // A second finger neither moves the pointer nor presses again.
  input.BeginTouch(1, {300, 300});
  // Sent in the same gap as the second finger's landing; the pointer must follow finger 0 to (15,
  // 30) and not jump to (300, 300).
  input.MoveTouch(0, {15, 30});
  runner.Step();
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_EQ(Input::mousePosition(), Vector3(15, 30, 0));
  // The first finger lifts: the button comes up; the remaining finger does not take over.
  input.EndTouch(0);
  runner.Step();
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  // Moves the remaining finger, while the pointer must stay where the first finger left it.
  input.MoveTouch(1, {320, 300});
  runner.Step();
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_EQ(Input::mousePosition(), Vector3(15, 30, 0));
  // With no finger left the gesture is over, so the touches that follow begin a new one.
  input.EndTouch(1);
  runner.Step(2);
  // Two fingers landing together are a gesture of their own, not a press.
  input.BeginTouch(0, {50, 50});
  // Both fingers land before the same Step, so no frame sees one finger alone that could press the
  // button.
  input.BeginTouch(1, {90, 50});
  runner.Step();
  EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST(Input, KeyNamesMapBothWays) {
  const struct {
    const char* name;
    KeyCode key;
  } kCases[] = {{"Escape", KeyCode::Escape}, {"A", KeyCode::A},           {"Alpha3", KeyCode::Alpha3},
                {"F11", KeyCode::F11},       {"Return", KeyCode::Return}, {"Keypad7", KeyCode::Keypad7}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyCodeFromName(c.name), c.key);
    EXPECT_EQ(KeyCodeName(c.key), c.name);
  }
  // Follows the pattern of the real names but has no key; the result is empty rather than some
  // default key.
  EXPECT_EQ(KeyCodeFromName("F13"), std::nullopt);
  EXPECT_EQ(KeyCodeFromName("Nope"), std::nullopt);
}

}  // namespace
}  // namespace quarvel
