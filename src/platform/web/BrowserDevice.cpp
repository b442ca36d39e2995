/*
 * Passes the page's screen orientation to the engine's input state, only when it changes to a
 * known value.
 */
#include "platform/web/BrowserDevice.h"

#include <emscripten.h>

#include "platform/engine/Input.h"

namespace quarvel {

namespace {

// 1 portrait, 2 upside down, 3 landscape (turned left), 4 landscape (turned right), 0 unknown.
EM_JS(int, quarvel_screen_orientation, (), {
  const type = screen.orientation ? screen.orientation.type : "";
  if (type == "portrait-primary") return 1;
  if (type == "portrait-secondary") return 2;
  if (type == "landscape-primary") return 3;
  if (type == "landscape-secondary") return 4;
  return 0;
});

}  // namespace

void PumpBrowserDevice() {
  static int last = -1;
  const int now = quarvel_screen_orientation();
  // Unknown (0) leaves both last and the engine as they were: readings 3, 3, 0, 3 set the
  // orientation once.
  if (now == last || now == 0) return;
  last = now;
  Input::state().SetDeviceOrientation(static_cast<DeviceOrientation>(now));
}

}  // namespace quarvel
