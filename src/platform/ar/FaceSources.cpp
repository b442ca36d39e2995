#include "platform/ar/FaceSources.h"

#include "platform/ar/FaceReplaySource.h"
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

namespace {

// Stands in for a camera source that cannot start; the face manager replaces it by the replay.
class UnavailableSource : public FaceSource {
 public:
  explicit UnavailableSource(std::string why) : why_(std::move(why)) {}
  void Poll(float) override {}
  [[nodiscard]] std::vector<FaceObservation> faces() const override { return {}; }
  [[nodiscard]] ARSessionState sessionState() const override { return ARSessionState::Unsupported; }
  [[nodiscard]] bool failed() const override { return true; }
  [[nodiscard]] std::string description() const override { return why_; }

 private:
  std::string why_;
};

std::shared_ptr<FaceSource> MakeCameraFaceSource(const Settings::Ar& settings) {
  return std::make_shared<UnavailableSource>(settings.source + ": no camera support in this build");
}

}  // namespace

std::shared_ptr<FaceSource> MakeFaceSource(const Settings::Ar& settings) {
  if (settings.source == "none") return nullptr;
  if (settings.source == "replay") return MakeReplaySource(settings);
  return MakeCameraFaceSource(settings);
}

}  // namespace quarvel
