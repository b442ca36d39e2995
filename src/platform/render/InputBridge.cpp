/*
 * Translates window events into calls on the input state, in the order they arrived. Key names go
 * through KeyFor, and an event whose name has no key is dropped. Pointer positions are flipped
 * vertically, and window finger ids are mapped to small ids. That map outlives a call, so a touch
 * may begin in one batch and move or end in a later one.
 */
#include "platform/render/InputBridge.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace quarvel {

std::optional<KeyCode> InputBridge::KeyFor(std::string_view name) {
  if (name.size() == 1) {
    const auto c = static_cast<unsigned char>(name[0]);
    // Relies on letter key codes being the lower-case character codes: "A" and "a" both give 97.
    if (std::isalpha(c)) return static_cast<KeyCode>(std::tolower(c));
    // Needs the ten Alpha codes to be consecutive: "7" gives Alpha0 + 7.
    if (std::isdigit(c)) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (c - '0'));
  }
  static constexpr std::array<std::pair<std::string_view, KeyCode>, 27> kNames{{
      {"Return", KeyCode::Return},
      {"Escape", KeyCode::Escape},
      {"AC Back", KeyCode::Escape},  // the Android back key arrives as this
      {"Backspace", KeyCode::Backspace},
      {"Tab", KeyCode::Tab},
      {"Space", KeyCode::Space},
      {"Delete", KeyCode::Delete},
      {"Up", KeyCode::UpArrow},
      {"Down", KeyCode::DownArrow},
      {"Left", KeyCode::LeftArrow},
      {"Right", KeyCode::RightArrow},
      {"Home", KeyCode::Home},
      {"End", KeyCode::End},
      {"PageUp", KeyCode::PageUp},
      {"PageDown", KeyCode::PageDown},
      {"Insert", KeyCode::Insert},
      {"Left Shift", KeyCode::LeftShift},
      {"Right Shift", KeyCode::RightShift},
      {"Left Ctrl", KeyCode::LeftControl},
      {"Right Ctrl", KeyCode::RightControl},
      {"Left Alt", KeyCode::LeftAlt},
      {"Right Alt", KeyCode::RightAlt},
      {"Keypad Enter", KeyCode::KeypadEnter},
      {"Keypad .", KeyCode::KeypadPeriod},
      {",", KeyCode::Comma},
      {".", KeyCode::Period},
      {"-", KeyCode::Minus},
  }};
  for (const auto& [windowName, key] : kNames) {
    if (windowName == name) return key;
  }
  // Exactly one digit may follow the prefix: "Keypad 7" has 8 characters and its digit at index 7.
  // "Keypad Enter" and "Keypad ." were already matched in the table.
  if (name.starts_with("Keypad ") && name.size() == 8 && std::isdigit(static_cast<unsigned char>(name[7]))) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad0) + (name[7] - '0'));
  }
  // A lone "F" never gets here, as the single-letter case has returned it.
  if (name.size() >= 2 && name[0] == 'F') {
    int number = 0;
    for (char c : name.substr(1)) {
      // One character that is no digit means this is not a function key, so the whole name goes to
      // the general lookup.
      if (!std::isdigit(static_cast<unsigned char>(c))) return KeyCodeFromName(name);
      number = number * 10 + (c - '0');
    }
    // "F5" gives F1 + 4, so F1 to F12 must be consecutive. Other numbers, such as "F13", fall
    // through to the general lookup.
    if (number >= 1 && number <= 12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + number - 1);
  }
  return KeyCodeFromName(name);
}

bool InputBridge::Feed(const std::vector<WindowEvent>& events, InputState& input, float screenHeight) {
  bool quit = false;
  for (const WindowEvent& e : events) {
    // Flips y to a bottom-left origin: on a screen 1080 tall, y = 100 becomes 980. Only the mouse
    // and finger cases use it.
    const Vector2 screen(e.x, screenHeight - e.y);
    switch (e.kind) {
      case WindowEvent::Kind::Quit:
        // The loop goes on after a quit request, so the rest of the batch still reaches the input
        // state.
        quit = true;
        break;
      case WindowEvent::Kind::KeyDown:
        // Tested before the repeat check and never passed on as a key press.
        if (e.ctrl && (e.key == "Q" || e.key == "q")) {
          quit = true;
          break;
        }
        // A held key counts as one press, however often the window repeats it.
        if (e.repeat) break;
        if (auto key = KeyFor(e.key)) input.PressKey(*key);
        break;
      case WindowEvent::Kind::KeyUp:
        if (auto key = KeyFor(e.key)) input.ReleaseKey(*key);
        break;
      case WindowEvent::Kind::Text:
        input.TypeText(e.text);
        break;
      case WindowEvent::Kind::MouseMove:
        input.SetMousePosition(screen);
        break;
      case WindowEvent::Kind::MouseDown:
        // The position is set first so that the press is recorded where the click happened, even
        // without a move event before it.
        input.SetMousePosition(screen);
        input.PressMouseButton(e.button);
        break;
      case WindowEvent::Kind::MouseUp:
        input.SetMousePosition(screen);
        input.ReleaseMouseButton(e.button);
        break;
      case WindowEvent::Kind::Wheel:
        input.Scroll(e.wheel);
        break;
      case WindowEvent::Kind::FingerDown: {
        // The lowest id not in use, as phones number fingers.
        int id = 0;
        while (std::any_of(fingers_.begin(), fingers_.end(), [id](const auto& f) { return f.second == id; })) ++id;
        // With ids 0, 1 and 2 down and 1 lifted, the next finger gets 1 again while the others
        // keep theirs.
        fingers_[e.finger] = id;
        input.BeginTouch(id, screen);
        break;
      }
      case WindowEvent::Kind::FingerMove:
        // A finger whose start was not seen has no entry, and its moves are ignored.
        if (auto it = fingers_.find(e.finger); it != fingers_.end()) input.MoveTouch(it->second, screen);
        break;
      case WindowEvent::Kind::FingerUp:
        if (auto it = fingers_.find(e.finger); it != fingers_.end()) {
          input.EndTouch(it->second);
          fingers_.erase(it);
        }
        break;
      case WindowEvent::Kind::Resized:
        break;
    }
  }
  return quit;
}

}  // namespace quarvel
