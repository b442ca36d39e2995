#include "platform/ar/FaceSources.h"

#include "platform/ar/FaceReplaySource.h"
#include "platform/ar/OpenCvFaceSource.h"
#include "platform/core/Log.h"

namespace quarvel {

std::shared_ptr<FaceSource> MakeReplaySource(const Settings::Ar& settings) {
  if (!settings.replayPath.empty()) {
    auto loaded = FaceReplaySource::FromFile(settings.replayPath);
    if (loaded) {
      if (settings.replayFixationPoint != 0) loaded.Value()->SetFixationPoint(true);
      return loaded.Value();
    }
    Log::Error("face replay: {}", loaded.GetError().message);
  }
  return std::make_shared<FaceReplaySource>(settings.replayFixationPoint != 0);
}

bool FaceSourceUsesCamera(const Settings::Ar& settings) {
  return settings.source != "none" && settings.source != "replay";
}

std::shared_ptr<FaceSource> MakeFaceSource(const Settings::Ar& settings) {
  if (settings.source == "none") return nullptr;
  if (settings.source == "replay") return MakeReplaySource(settings);
  return MakeCameraFaceSource(settings);
}

}  // namespace quarvel
