#include "platform/web/BrowserLoop.h"

#include <emscripten.h>

#include <utility>

namespace quarvel {

namespace {

std::function<bool()>& Frame() {
  static std::function<bool()> frame;
  return frame;
}

void RunFrame() {
  if (!Frame()()) emscripten_cancel_main_loop();
}

}  // namespace

void RunBrowserFrames(std::function<bool()> frame) {
  Frame() = std::move(frame);
  // 0 frames a second: the browser's own rate (requestAnimationFrame).
  emscripten_set_main_loop(RunFrame, 0, 1);
  __builtin_unreachable();
}

}  // namespace quarvel
