// The camera of the page: getUserMedia's frames (web/page/shell.js draws them into a canvas)
// as the shared camera source's frames. The rear camera for the viewers and the spine, the
// front one for the coil module ("Bobina"); the page's switch button turns to the other one.
// Main thread.
#pragma once

namespace quarvel {

// Makes the camera source the page's own (CameraFrames' opener).
void InstallBrowserCamera();
// Takes the page's newest camera frame, if any; once a frame, before the engine's step.
void PumpBrowserCamera();

}  // namespace quarvel
