/*
 * Picks a face source by the source name in the settings; a name other than none, replay or
 * session goes to the camera source.
 */
#include "platform/ar/FaceSources.h"

#include "platform/ar/FaceReplaySource.h"
#include "platform/ar/OpenCvFaceSource.h"
#include "platform/ar/SessionReplay.h"
#include "platform/core/Log.h"

namespace quarvel {

std::shared_ptr<FaceSource> MakeReplaySource(const Settings::Ar& settings, TrackingDriver driver) {
  std::shared_ptr<FaceReplaySource> replay;
  if (!settings.replayPath.empty()) {
    auto loaded = FaceReplaySource::FromFile(settings.replayPath);
    if (loaded) {
      replay = loaded.Value();
      // Only ever turns the fixation point on: with the setting at 0, a loaded replay keeps the
      // state it came with.
      if (settings.replayFixationPoint != 0) replay->SetFixationPoint(true);
    } else {
      Log::Error("face replay: {}", loaded.GetError().message);
    }
  }
  // Reached with no path or after a failed load, so the driver below is set on a real object
  // either way.
  if (!replay) replay = std::make_shared<FaceReplaySource>(settings.replayFixationPoint != 0);
  replay->SetDriver(driver);
  return replay;
}

bool FaceSourceUsesCamera(const Settings::Ar& settings) {
  return settings.source != "none" && settings.source != "replay";
}

std::shared_ptr<FaceSource> MakeFaceSource(const Settings::Ar& settings) {
  if (settings.source == "none") return nullptr;
  if (settings.source == "replay") return MakeReplaySource(settings);
  if (settings.source == "session") return std::make_shared<SessionFaceSource>(SessionPlayback::Open(settings.session));
  return MakeCameraFaceSource(settings);
}

}  // namespace quarvel
