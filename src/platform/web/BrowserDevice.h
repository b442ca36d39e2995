// What the page knows of the device: the screen's orientation (the browser's
// screen.orientation) as the engine's device orientation. Main thread, once a frame.
#pragma once

namespace quarvel {

void PumpBrowserDevice();

}  // namespace quarvel
