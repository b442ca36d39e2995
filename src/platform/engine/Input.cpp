/*
 * Turns fed input events into a per-frame snapshot and answers queries from it. The feeding
 * methods only append to a queue, so nothing they do is visible until BeginFrame replays the
 * events in the order they were fed. BeginFrame first clears the one-frame data (down and up
 * edges, scroll, typed text), then applies the events, lets the leading touch drive the pointer,
 * and last derives the mouse delta. Held keys and buttons, the pointer position and live touches
 * carry over between frames. Separate helpers translate key codes to names and back.
 */
#include "platform/engine/Input.h"

#include <algorithm>
#include <utility>

#include "platform/core/Log.h"

namespace quarvel {

// The one state that Input's getters read and that Input::state() hands out for feeding.
InputState Input::state_;

namespace {

struct KeyName {
  const char* name;
  KeyCode key;
};

// Searched first in both directions, so one entry serves parsing and printing. Letters, digits and
// F1 to F12 are absent because their codes are computed from contiguous ranges.
constexpr KeyName kKeyNames[] = {
    {"None", KeyCode::None},
    {"Backspace", KeyCode::Backspace},
    {"Tab", KeyCode::Tab},
    {"Clear", KeyCode::Clear},
    {"Return", KeyCode::Return},
    {"Pause", KeyCode::Pause},
    {"Escape", KeyCode::Escape},
    {"Space", KeyCode::Space},
    {"Comma", KeyCode::Comma},
    {"Minus", KeyCode::Minus},
    {"Period", KeyCode::Period},
    {"Slash", KeyCode::Slash},
    {"Delete", KeyCode::Delete},
    {"KeypadPeriod", KeyCode::KeypadPeriod},
    {"KeypadEnter", KeyCode::KeypadEnter},
    {"UpArrow", KeyCode::UpArrow},
    {"DownArrow", KeyCode::DownArrow},
    {"RightArrow", KeyCode::RightArrow},
    {"LeftArrow", KeyCode::LeftArrow},
    {"Insert", KeyCode::Insert},
    {"Home", KeyCode::Home},
    {"End", KeyCode::End},
    {"PageUp", KeyCode::PageUp},
    {"PageDown", KeyCode::PageDown},
    {"RightShift", KeyCode::RightShift},
    {"LeftShift", KeyCode::LeftShift},
    {"RightControl", KeyCode::RightControl},
    {"LeftControl", KeyCode::LeftControl},
    {"RightAlt", KeyCode::RightAlt},
    {"LeftAlt", KeyCode::LeftAlt},
    {"Mouse0", KeyCode::Mouse0},
    {"Mouse1", KeyCode::Mouse1},
    {"Mouse2", KeyCode::Mouse2},
};

}  // namespace

// Matching is case-sensitive except for single letters. The name "None" yields KeyCode::None,
// which differs from the empty result for an unknown name.
std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
  for (const auto& k : kKeyNames) {
    if (name == k.name) return k.key;
  }
  // Both cases of a letter give the lower-case code: "A" and "a" are both 97.
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return static_cast<KeyCode>(name[0] - 'A' + 'a');
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return static_cast<KeyCode>(name[0]);
  if (name.size() == 6 && name.substr(0, 5) == "Alpha" && name[5] >= '0' && name[5] <= '9') {
    return static_cast<KeyCode>(name[5]);
  }
  if (name.size() == 7 && name.substr(0, 6) == "Keypad" && name[6] >= '0' && name[6] <= '9') {
    return static_cast<KeyCode>(256 + (name[6] - '0'));
  }
  // A lone "F" was already taken as the letter above, so at least one digit follows here. "F12"
  // gives n = 12 and 282 + 12 - 1 = 293; "F0" and "F13" fall out of the range and yield no key.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (char ch : name.substr(1)) {
      if (ch < '0' || ch > '9') return std::nullopt;
      n = n * 10 + (ch - '0');
    }
    if (n >= 1 && n <= 12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + n - 1);
  }
  return std::nullopt;
}

// Letters come back in upper case. A code with no name prints as its number, which KeyCodeFromName
// does not accept.
std::string KeyCodeName(KeyCode key) {
  for (const auto& k : kKeyNames) {
    if (k.key == key) return k.name;
  }
  const int code = static_cast<int>(key);
  if (code >= 'a' && code <= 'z') return std::string(1, static_cast<char>(code - 'a' + 'A'));
  if (code >= '0' && code <= '9') return "Alpha" + std::string(1, static_cast<char>(code));
  if (code >= 256 && code <= 265) return "Keypad" + std::to_string(code - 256);
  if (key >= KeyCode::F1 && key <= KeyCode::F12) return "F" + std::to_string(code - static_cast<int>(KeyCode::F1) + 1);
  return std::to_string(code);
}

// Events in afterNext_ move to queued_ when the next BeginFrame takes its batch, so they are
// applied one frame later than the rest.
void InputState::Queue(Pending event, bool nextFrame) {
  (nextFrame ? afterNext_ : queued_).push_back(std::move(event));
}

void InputState::PressKey(KeyCode key) { Queue({Kind::KeyPress, static_cast<int>(key)}, false); }
void InputState::ReleaseKey(KeyCode key) { Queue({Kind::KeyRelease, static_cast<int>(key)}, false); }
// Splitting the pair over two frames leaves the key held for one full frame; a press and release
// in one batch would never read as held.
void InputState::TapKey(KeyCode key) {
  PressKey(key);
  Queue({Kind::KeyRelease, static_cast<int>(key)}, true);
}

void InputState::SetMousePosition(const Vector2& screenPosition) { Queue({Kind::MouseMove, 0, screenPosition}, false); }
void InputState::PressMouseButton(int button) { Queue({Kind::ButtonPress, button}, false); }
void InputState::ReleaseMouseButton(int button) { Queue({Kind::ButtonRelease, button}, false); }
// The move is queued ahead of the press, so the pointer is already in place in the frame where the
// button goes down.
void InputState::Click(const Vector2& screenPosition, int button) {
  SetMousePosition(screenPosition);
  PressMouseButton(button);
  Queue({Kind::ButtonRelease, button}, true);
}
void InputState::Scroll(float notches) { Queue({Kind::Scroll, 0, Vector2(0.0f), notches}, false); }
void InputState::BeginTouch(int fingerId, const Vector2& p) { Queue({Kind::TouchBegin, fingerId, p}, false); }
void InputState::MoveTouch(int fingerId, const Vector2& p) { Queue({Kind::TouchMove, fingerId, p}, false); }
void InputState::EndTouch(int fingerId) { Queue({Kind::TouchEnd, fingerId}, false); }
void InputState::CancelTouch(int fingerId) { Queue({Kind::TouchCancel, fingerId}, false); }
void InputState::SetDeviceOrientation(DeviceOrientation value) {
  Queue({Kind::Orientation, static_cast<int>(value)}, false);
}
void InputState::TypeText(std::string_view text) {
  Queue({Kind::Text, 0, Vector2(0.0f), 0.0f, std::string(text)}, false);
}

// Must run after the frame's events, as it judges each touch by its final phase, and before the
// mouse delta is taken, so that finger movement counts in it.
void InputState::FollowPrimaryTouch() {
  const auto primary =
      std::find_if(touches_.begin(), touches_.end(), [this](const Touch& t) { return t.fingerId == primaryFinger_; });
  if (primary == touches_.end()) {
    primaryFinger_ = -1;
    // A gesture's first finger: the one that went down while no other finger was down.
    if (touches_.size() != 1 || touches_.front().phase != TouchPhase::Began) return;
    primaryFinger_ = touches_.front().fingerId;
    mousePosition_ = touches_.front().position;
    // If button 0 is already held by a mouse press, the touch adds no second down edge.
    if (!buttonsHeld_[0]) buttonsDown_[0] = true;
    buttonsHeld_[0] = true;
    return;
  }
  mousePosition_ = primary->position;
  // The pointer stays where the finger lifted. The id is dropped at once, so a later finger can
  // take over.
  if (primary->phase == TouchPhase::Ended || primary->phase == TouchPhase::Canceled) {
    if (buttonsHeld_[0]) buttonsUp_[0] = true;
    buttonsHeld_[0] = false;
    primaryFinger_ = -1;
  }
}

// Held keys and buttons are dropped without up edges, so no release is reported for them.
void InputState::Reset() {
  queued_.clear();
  afterNext_.clear();
  keysDown_.clear();
  keysHeld_.clear();
  keysUp_.clear();
  buttonsDown_ = {};
  buttonsHeld_ = {};
  buttonsUp_ = {};
  mousePosition_ = Vector2(0.0f);
  mouseDelta_ = Vector2(0.0f);
  scroll_ = 0.0f;
  touches_.clear();
  primaryFinger_ = -1;
  orientation_ = DeviceOrientation::Portrait;
  typed_.clear();
}

// An index outside 0 to 2 reads as not pressed; the same holds for the held and up queries.
bool InputState::ButtonDown(int button) const {
  return button >= 0 && button < 3 && buttonsDown_[static_cast<std::size_t>(button)];
}
bool InputState::ButtonHeld(int button) const {
  return button >= 0 && button < 3 && buttonsHeld_[static_cast<std::size_t>(button)];
}
bool InputState::ButtonUp(int button) const {
  return button >= 0 && button < 3 && buttonsUp_[static_cast<std::size_t>(button)];
}

// Call once per frame: a second call would wipe the down and up edges before they were read.
void InputState::BeginFrame(float deltaSeconds) {
  keysDown_.clear();
  keysUp_.clear();
  buttonsDown_ = {};
  buttonsUp_ = {};
  scroll_ = 0.0f;
  typed_.clear();
  // Taken before any event, so the delta spans the whole frame, including a jump to a new finger's
  // position.
  const Vector2 previousMouse = mousePosition_;
  // Touches that ended last frame are gone; the others are stationary until an event says more.
  std::erase_if(touches_,
                [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (auto& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = Vector2(0.0f);
    t.deltaTime = deltaSeconds;
  }
  // The pointer is valid only until touches_ grows, so each case looks the touch up anew.
  auto touch = [&](int id) -> Touch* {
    auto it = std::find_if(touches_.begin(), touches_.end(), [id](const Touch& t) { return t.fingerId == id; });
    return it != touches_.end() ? &*it : nullptr;
  };
  std::vector<Pending> events;
  // Taking the batch out first leaves queued_ empty to receive the delayed events. Input fed later
  // lands behind them, which keeps a tap's release ahead of newer events.
  events.swap(queued_);
  queued_.swap(afterNext_);  // what was fed for the frame after this one
  for (auto& e : events) {
    const auto key = static_cast<KeyCode>(e.code);
    // A negative button wraps to a huge value, so the single "less than 3" test rejects it too.
    const auto button = static_cast<std::size_t>(e.code);
    switch (e.kind) {
      case Kind::KeyPress:
        // A repeated press of a held key gives no new down edge.
        if (!keysHeld_.contains(key)) keysDown_.insert(key);
        keysHeld_.insert(key);
        break;
      case Kind::KeyRelease:
        // Releasing a key that is not held is ignored.
        if (keysHeld_.erase(key) > 0) keysUp_.insert(key);
        break;
      case Kind::MouseMove:
        mousePosition_ = e.position;
        break;
      case Kind::ButtonPress:
        if (button < 3) {
          if (!buttonsHeld_[button]) buttonsDown_[button] = true;
          buttonsHeld_[button] = true;
        }
        break;
      case Kind::ButtonRelease:
        if (button < 3 && buttonsHeld_[button]) {
          buttonsHeld_[button] = false;
          buttonsUp_[button] = true;
        }
        break;
      case Kind::Scroll:
        scroll_ += e.amount;
        break;
      case Kind::TouchBegin:
        if (Touch* t = touch(e.code)) {
          t->position = e.position;
          t->phase = TouchPhase::Began;
        } else {
          Touch fresh;
          fresh.fingerId = e.code;
          fresh.position = e.position;
          fresh.phase = TouchPhase::Began;
          fresh.deltaTime = deltaSeconds;
          touches_.push_back(fresh);
        }
        break;
      case Kind::TouchMove:
        if (Touch* t = touch(e.code)) {
          // Several moves in one frame add up: from x = 10 to 13 and then 18 gives 3 + 5 = 8.
          t->deltaPosition += e.position - t->position;
          t->position = e.position;
          // A touch that began this frame keeps Began even if it moved, since FollowPrimaryTouch
          // recognises a first finger by that phase.
          if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
        }
        break;
      case Kind::TouchEnd:
      case Kind::TouchCancel:
        // The touch stays listed for this frame so readers can see how it ended; the next
        // BeginFrame removes it.
        if (Touch* t = touch(e.code)) t->phase = e.kind == Kind::TouchEnd ? TouchPhase::Ended : TouchPhase::Canceled;
        break;
      case Kind::Orientation:
        orientation_ = static_cast<DeviceOrientation>(e.code);
        break;
      case Kind::Text:
        typed_ += e.text;
        break;
    }
  }
  FollowPrimaryTouch();
  mouseDelta_ = mousePosition_ - previousMouse;
}

float Input::GetAxis(std::string_view axisName) {
  // The reference engine's default sensitivity for the delta axes.
  constexpr float kDeltaSensitivity = 0.1f;
  if (axisName == "Mouse ScrollWheel") return state_.scrollNotches() * kDeltaSensitivity;
  if (axisName == "Mouse X") return state_.mouseDelta().x * kDeltaSensitivity;
  if (axisName == "Mouse Y") return state_.mouseDelta().y * kDeltaSensitivity;
  // Opposite keys held together cancel to 0.
  auto axis = [](bool negative, bool positive) { return (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f); };
  if (axisName == "Horizontal") {
    return axis(GetKey(KeyCode::LeftArrow) || GetKey(KeyCode::A), GetKey(KeyCode::RightArrow) || GetKey(KeyCode::D));
  }
  if (axisName == "Vertical") {
    return axis(GetKey(KeyCode::DownArrow) || GetKey(KeyCode::S), GetKey(KeyCode::UpArrow) || GetKey(KeyCode::W));
  }
  Log::Error("Input Axis {} is not setup.", axisName);
  return 0.0f;
}

Touch Input::GetTouch(int index) {
  const auto& all = state_.touches();
  // The index is checked as an int before the cast, so a negative one cannot wrap.
  if (index < 0 || index >= static_cast<int>(all.size())) return Touch{};
  return all[static_cast<std::size_t>(index)];
}

}  // namespace quarvel
