// Input for the frame: keys, pointer buttons and position, the scroll axis, touches and the
// device orientation. The first finger of a touch gesture also moves and presses the pointer. The shell (window events,
// script player, headless runner) feeds an InputState between frames; the engine applies what was fed at the input step
// of each frame, so GetKeyDown and friends hold for exactly one frame. Main thread only.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core/Math.h"

namespace quarvel {

// The reference engine's key codes (letters are lower-case ASCII).
enum class KeyCode {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Clear = 12,
  Return = 13,
  Pause = 19,
  Escape = 27,
  Space = 32,
  Comma = 44,
  Minus = 45,
  Period = 46,
  Slash = 47,
  Alpha0 = 48,
  Alpha1 = 49,
  Alpha2 = 50,
  Alpha3 = 51,
  Alpha4 = 52,
  Alpha5 = 53,
  Alpha6 = 54,
  Alpha7 = 55,
  Alpha8 = 56,
  Alpha9 = 57,
  A = 97,
  B = 98,
  C = 99,
  D = 100,
  E = 101,
  F = 102,
  G = 103,
  H = 104,
  I = 105,
  J = 106,
  K = 107,
  L = 108,
  M = 109,
  N = 110,
  O = 111,
  P = 112,
  Q = 113,
  R = 114,
  S = 115,
  T = 116,
  U = 117,
  V = 118,
  W = 119,
  X = 120,
  Y = 121,
  Z = 122,
  Delete = 127,
  Keypad0 = 256,
  Keypad1 = 257,
  Keypad2 = 258,
  Keypad3 = 259,
  Keypad4 = 260,
  Keypad5 = 261,
  Keypad6 = 262,
  Keypad7 = 263,
  Keypad8 = 264,
  Keypad9 = 265,
  KeypadPeriod = 266,
  KeypadEnter = 271,
  UpArrow = 273,
  DownArrow = 274,
  RightArrow = 275,
  LeftArrow = 276,
  Insert = 277,
  Home = 278,
  End = 279,
  PageUp = 280,
  PageDown = 281,
  F1 = 282,
  F2 = 283,
  F3 = 284,
  F4 = 285,
  F5 = 286,
  F6 = 287,
  F7 = 288,
  F8 = 289,
  F9 = 290,
  F10 = 291,
  F11 = 292,
  F12 = 293,
  RightShift = 303,
  LeftShift = 304,
  RightControl = 305,
  LeftControl = 306,
  RightAlt = 307,
  LeftAlt = 308,
  Mouse0 = 323,
  Mouse1 = 324,
  Mouse2 = 325,
};

// "Escape", "A", "Return", "UpArrow"...; none for an unknown name.
[[nodiscard]] std::optional<KeyCode> KeyCodeFromName(std::string_view name);
[[nodiscard]] std::string KeyCodeName(KeyCode key);

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  Vector2 position{0.0f};       // screen pixels, origin bottom left
  Vector2 deltaPosition{0.0f};  // since the previous frame
  float deltaTime = 0.0f;
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
};

enum class DeviceOrientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  FaceUp = 5,
  FaceDown = 6
};

// The injection side, and the state of the current frame. Events fed between frames are
// applied in order by BeginFrame: a key pressed and released before one frame is down and up in
// that frame and not held.
class InputState {
 public:
  void PressKey(KeyCode key);
  void ReleaseKey(KeyCode key);
  // Down in the next frame, up in the one after.
  void TapKey(KeyCode key);
  void SetMousePosition(const Vector2& screenPosition);
  void PressMouseButton(int button);
  void ReleaseMouseButton(int button);
  // Press in the next frame, release in the one after, at `screenPosition`.
  void Click(const Vector2& screenPosition, int button = 0);
  // Wheel notches (positive away from the user); the scroll axis reads 0.1 per notch.
  void Scroll(float notches);
  void BeginTouch(int fingerId, const Vector2& screenPosition);
  void MoveTouch(int fingerId, const Vector2& screenPosition);
  void EndTouch(int fingerId);
  void CancelTouch(int fingerId);
  void SetDeviceOrientation(DeviceOrientation value);
  // Characters typed, for text fields (Input::inputString).
  void TypeText(std::string_view text);
  // Forgets everything fed and held (engine start and shutdown).
  void Reset();

  // Engine side: applies what was fed since the last frame.
  void BeginFrame(float deltaSeconds);

  // Frame state, read through Input.
  [[nodiscard]] bool KeyDown(KeyCode key) const { return keysDown_.contains(key); }
  [[nodiscard]] bool KeyHeld(KeyCode key) const { return keysHeld_.contains(key); }
  [[nodiscard]] bool KeyUp(KeyCode key) const { return keysUp_.contains(key); }
  [[nodiscard]] bool AnyKeyHeld() const { return !keysHeld_.empty(); }
  [[nodiscard]] bool AnyKeyDown() const { return !keysDown_.empty(); }
  [[nodiscard]] bool ButtonDown(int button) const;
  [[nodiscard]] bool ButtonHeld(int button) const;
  [[nodiscard]] bool ButtonUp(int button) const;
  [[nodiscard]] Vector2 mousePosition() const { return mousePosition_; }
  [[nodiscard]] Vector2 mouseDelta() const { return mouseDelta_; }
  [[nodiscard]] float scrollNotches() const { return scroll_; }
  [[nodiscard]] const std::vector<Touch>& touches() const { return touches_; }
  [[nodiscard]] DeviceOrientation deviceOrientation() const { return orientation_; }
  [[nodiscard]] const std::string& inputString() const { return typed_; }

 private:
  enum class Kind {
    KeyPress,
    KeyRelease,
    MouseMove,
    ButtonPress,
    ButtonRelease,
    Scroll,
    TouchBegin,
    TouchMove,
    TouchEnd,
    TouchCancel,
    Orientation,
    Text
  };
  struct Pending {
    Pending(Kind eventKind, int eventCode = 0, Vector2 eventPosition = Vector2(0.0f), float eventAmount = 0.0f,
            std::string eventText = {})
        : kind(eventKind), code(eventCode), position(eventPosition), amount(eventAmount), text(std::move(eventText)) {}
    Kind kind;
    int code = 0;
    Vector2 position{0.0f};
    float amount = 0.0f;
    std::string text;
  };
  void Queue(Pending event, bool nextFrame);
  // The first finger of a touch gesture drives the pointer (position and button 0), as phones
  // do for code that reads the mouse; other fingers leave it alone.
  void FollowPrimaryTouch();

  std::vector<Pending> queued_;
  std::vector<Pending> afterNext_;  // for TapKey/Click: fed after the next frame began
  std::unordered_set<KeyCode> keysDown_, keysHeld_, keysUp_;
  std::array<bool, 3> buttonsDown_{}, buttonsHeld_{}, buttonsUp_{};
  Vector2 mousePosition_{0.0f};
  Vector2 mouseDelta_{0.0f};
  float scroll_ = 0.0f;
  std::vector<Touch> touches_;
  int primaryFinger_ = -1;  // the touch that drives the pointer; -1 for none
  DeviceOrientation orientation_ = DeviceOrientation::Portrait;
  std::string typed_;
};

class Input {
 public:
  [[nodiscard]] static bool GetKeyDown(KeyCode key) { return state_.KeyDown(key); }
  [[nodiscard]] static bool GetKey(KeyCode key) { return state_.KeyHeld(key); }
  [[nodiscard]] static bool GetKeyUp(KeyCode key) { return state_.KeyUp(key); }
  [[nodiscard]] static bool anyKey() { return state_.AnyKeyHeld(); }
  [[nodiscard]] static bool anyKeyDown() { return state_.AnyKeyDown(); }
  // 0 left, 1 right, 2 middle.
  [[nodiscard]] static bool GetMouseButtonDown(int button) { return state_.ButtonDown(button); }
  [[nodiscard]] static bool GetMouseButton(int button) { return state_.ButtonHeld(button); }
  [[nodiscard]] static bool GetMouseButtonUp(int button) { return state_.ButtonUp(button); }
  // Screen pixels, origin bottom left.
  [[nodiscard]] static Vector3 mousePosition() {
    const Vector2 p = state_.mousePosition();
    return {p.x, p.y, 0.0f};
  }
  // "Mouse ScrollWheel" (0.1 per notch, not limited to -1..1), "Mouse X"/"Mouse Y" (pointer
  // delta times 0.1), "Horizontal"/"Vertical" (arrows and WASD, -1..1). Unknown names log an
  // error and read 0.
  [[nodiscard]] static float GetAxis(std::string_view axisName);
  [[nodiscard]] static int touchCount() { return static_cast<int>(state_.touches().size()); }
  // The touch at `index` this frame (indexes may change between frames; fingerId does not).
  // A default Touch for an index out of range.
  [[nodiscard]] static Touch GetTouch(int index);
  [[nodiscard]] static const std::vector<Touch>& touches() { return state_.touches(); }
  [[nodiscard]] static DeviceOrientation deviceOrientation() { return state_.deviceOrientation(); }
  [[nodiscard]] static const std::string& inputString() { return state_.inputString(); }
  [[nodiscard]] static bool touchSupported() { return true; }

  // The injection side (window, script player, headless runner).
  [[nodiscard]] static InputState& state() { return state_; }

 private:
  static InputState state_;
};

}  // namespace quarvel
