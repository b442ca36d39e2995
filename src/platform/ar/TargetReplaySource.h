// The replay source of target tracking, for tests, scripted runs and desktops without a camera:
// found and lost events of named targets at given times, with poses, read from a replay file
// (TargetReplay.h gives its form). The replay's clock starts when a scene with targets starts
// being tracked and starts again after a frame with no target (a new module scene). In the
// window the digit keys 1 to 9 turn the found state of the first nine targets the file names (in
// the order it names them) around. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ar/TargetReplay.h"
#include "platform/ar/TargetTracker.h"

namespace quarvel {

class TargetReplaySource final : public TargetSource {
 public:
  explicit TargetReplaySource(TargetReplay replay, std::string origin = "replay");
  // A source of the file; a missing or malformed file logs an error and gives a source that
  // finds nothing.
  // Replay files are a few lines per event; anything larger, or not a regular file, is refused.
  static constexpr std::uint64_t kLargestReplayFile = 16 << 20;
  [[nodiscard]] static std::shared_ptr<TargetReplaySource> FromFile(const std::filesystem::path& path);

  [[nodiscard]] std::vector<TargetObservation> Observe(const std::vector<TargetQuery>& targets,
                                                       double seconds) override;
  [[nodiscard]] std::string description() const override { return origin_; }
  [[nodiscard]] TrackingDriver driver() const override { return TrackingDriver::Replay; }

  // The found state of `name` turned around (the digit keys do this), until it is turned back.
  void ToggleTarget(std::string_view name);

 private:
  TargetReplay replay_;
  std::string origin_;
  double start_ = -1.0;  // engine time the replay's clock started; negative: not running
  std::vector<std::string> toggled_;
};

}  // namespace quarvel
