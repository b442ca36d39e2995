// The browser's frame callback in place of the window's loop: the page must return to the
// browser between frames, so the frame runs from requestAnimationFrame until it returns false.
// Main thread.
#pragma once

#include <functional>

namespace quarvel {

// Never returns: the stack of the caller stays in place for the page's life (emscripten leaves
// it as it is), so what `frame` refers to there stays valid.
[[noreturn]] void RunBrowserFrames(std::function<bool()> frame);

}  // namespace quarvel
