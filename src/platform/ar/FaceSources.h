// Builds the face source the AR settings name: the replay source, or a camera source (webcam,
// video, images, generated frames) installed as the shared camera frames with the OpenCV face
// tracker reading them. Main thread only; the caller installs the result.
#pragma once

#include <memory>

#include "platform/ar/FaceTracking.h"
#include "platform/core/Settings.h"

namespace quarvel {

// Null for the source "none".
[[nodiscard]] std::shared_ptr<FaceSource> MakeFaceSource(const Settings::Ar& settings);
// The replay the settings name (the pose file, else the keyboard); a bad file is logged and the
// keyboard used.
[[nodiscard]] std::shared_ptr<FaceSource> MakeReplaySource(const Settings::Ar& settings);

}  // namespace quarvel
