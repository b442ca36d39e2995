// The desktop window: an SDL2 window with an OpenGL 3.3 core context, and its input turned into
// plain WindowEvents (positions in window pixels, origin top left) for the input bridge to feed
// into the engine. One window per process; main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/GraphicsContext.h"

namespace quarvel {

struct WindowEvent {
  enum class Kind {
    Quit,
    KeyDown,
    KeyUp,
    Text,
    MouseMove,
    MouseDown,
    MouseUp,
    Wheel,
    FingerDown,
    FingerMove,
    FingerUp,
    Resized
  };
  Kind kind = Kind::Quit;
  std::string key;   // SDL key name for key events ("Escape", "P", "Return", "Left Ctrl", ...)
  std::string text;  // UTF-8 for Text
  float x = 0.0f;    // pixels from the left (mouse, finger) or new width (Resized)
  float y = 0.0f;    // pixels from the top (mouse, finger) or new height (Resized)
  int button = 0;    // 0 left, 1 right, 2 middle
  float wheel = 0.0f;
  std::int64_t finger = 0;
  bool ctrl = false;  // a Ctrl key was held (key events)
  bool repeat = false;
};

class Window final : public GraphicsContext {
 public:
  ~Window() override;
  // Opens a window of that size in pixels; fails with SDL's message when no display is there.
  [[nodiscard]] static Result<std::unique_ptr<Window>> Open(const std::string& title, int width, int height);

  bool MakeCurrent() override;
  void Present(unsigned fbo, int width, int height) override;
  [[nodiscard]] bool IsOffscreen() const override { return false; }

  // Everything that happened since the last call, in order.
  [[nodiscard]] std::vector<WindowEvent> PollEvents();
  void SetTextInput(bool enabled);
  // False while the window is minimised or hidden: nobody sees what it would draw.
  [[nodiscard]] bool IsVisible() const;
  // True once after the window was shown, restored, uncovered or resized since the last call:
  // what it showed may be gone, so the next frame must be drawn even when nothing changed.
  [[nodiscard]] bool TakeExposed();
  // Sets how many display refreshes a swap waits for (0: none); false when the driver refuses.
  bool SetSwapInterval(int interval);
  // The display's refresh rate in Hz; 0 when it does not say (virtual displays may not).
  [[nodiscard]] int refreshRate() const;
  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }

 private:
  Window() = default;
  void* window_ = nullptr;   // SDL_Window
  void* context_ = nullptr;  // SDL_GLContext
  unsigned audio_ = 0;       // SDL_AudioDeviceID of the tones (in the page: 1 for Web Audio); 0: none
  int width_ = 0;
  int height_ = 0;
  bool exposed_ = true;
};

}  // namespace quarvel
