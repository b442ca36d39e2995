// Feeds the window's events into the engine's input state between frames: keys by the engine's
// key codes, typed text, the mouse in screen pixels with the origin at the bottom left, the wheel
// in notches, and touches with small stable finger ids. Closing the window and Ctrl+Q ask the
// engine to quit, so quit callbacks run. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/engine/Input.h"
#include "platform/render/Window.h"

namespace quarvel {

class InputBridge {
 public:
  // Applies the events to `input` for a screen `screenHeight` pixels tall; returns true when one
  // of them asked to quit (the caller then calls Application::Quit()).
  bool Feed(const std::vector<WindowEvent>& events, InputState& input, float screenHeight);
  // The engine key for a window key name ("A", "Escape", "Left Ctrl", "Keypad 1", ...).
  [[nodiscard]] static std::optional<KeyCode> KeyFor(std::string_view windowKeyName);

 private:
  std::map<std::int64_t, int> fingers_;  // window finger id -> engine fingerId
};

}  // namespace quarvel
