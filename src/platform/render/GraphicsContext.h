// A current OpenGL 3.3 core context to draw with: either an SDL window (Window.h) or an
// offscreen context without any display (EGL surfaceless on Mesa), used for headless
// screenshots. The renderer draws into its own framebuffer; Present() shows it. Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Error.h"

namespace quarvel {

class GraphicsContext {
 public:
  virtual ~GraphicsContext() = default;
  virtual bool MakeCurrent() = 0;
  // Shows the finished frame held by framebuffer `fbo` (width × height); offscreen: nothing.
  virtual void Present(unsigned fbo, int width, int height) = 0;
  [[nodiscard]] virtual bool IsOffscreen() const = 0;
  // The GL renderer and version strings, for the log.
  [[nodiscard]] static std::string DescribeCurrent();

 private:
  friend Result<std::unique_ptr<GraphicsContext>> CreateOffscreenContext();
  // The EGL display of offscreen contexts, opened on first use and kept for the process:
  // terminating it unloads the Mesa driver, which then leaks its one-time set-up each cycle.
  static void* offscreenDisplay_;
  static bool offscreenDisplayTried_;
  static std::string offscreenDisplayFailure_;
};

// An offscreen context on the EGL surfaceless platform; fails with a message when no EGL driver
// gives a 3.3 core context (the caller then falls back to the null renderer).
[[nodiscard]] Result<std::unique_ptr<GraphicsContext>> CreateOffscreenContext();

}  // namespace quarvel
