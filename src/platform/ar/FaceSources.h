// Builds the face source the AR settings name: the replay source, the faces of a recorded
// session, or the OpenCV face tracker reading the shared camera frames (webcam, video, images,
// generated frames), which the caller claims first. Main thread only; the caller installs the result.
#pragma once

#include <memory>

#include "platform/ar/FaceTracking.h"
#include "platform/core/Settings.h"

namespace quarvel {

// Whether the face source the settings name reads the camera.
[[nodiscard]] bool FaceSourceUsesCamera(const Settings::Ar& settings);
// Null for the source "none".
[[nodiscard]] std::shared_ptr<FaceSource> MakeFaceSource(const Settings::Ar& settings);
// The replay the settings name (the pose file, else the keyboard); a bad file is logged and the
// keyboard used.
[[nodiscard]] std::shared_ptr<FaceSource> MakeReplaySource(const Settings::Ar& settings,
                                                           TrackingDriver driver = TrackingDriver::Replay);

}  // namespace quarvel
