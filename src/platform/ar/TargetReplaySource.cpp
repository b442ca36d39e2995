/*
 * Plays timed found and lost events back as if a camera had seen them. Each Observe call works out
 * every queried target afresh from the events up to the current replay time, so only the clock's
 * start and the toggled names carry over between frames. Digit keys are read before the targets
 * are evaluated, so a press shows in the same frame.
 */
#include "platform/ar/TargetReplaySource.h"

#include <algorithm>
#include "platform/core/Log.h"
#include "platform/core/SafeFiles.h"
#include "platform/engine/Input.h"

namespace quarvel {

TargetReplaySource::TargetReplaySource(TargetReplay replay, std::string origin)
    : replay_(std::move(replay)), origin_(std::move(origin)) {}

std::shared_ptr<TargetReplaySource> TargetReplaySource::FromFile(const std::filesystem::path& path) {
  const std::string origin = "replay " + path.string();
  Result<std::string> text = ReadFileSafely(path, kLargestReplayFile);
  if (!text.Ok()) {
    Log::Error("Target replay {}: cannot read the file ({}); no target will be found", path.string(),
               text.GetError().message);
    return std::make_shared<TargetReplaySource>(TargetReplay{}, origin);
  }
  Result<TargetReplay> replay = ParseTargetReplay(text.Value());
  if (!replay) {
    Log::Error("Target replay {}: {}; no target will be found", path.string(), replay.GetError().message);
    return std::make_shared<TargetReplaySource>(TargetReplay{}, origin);
  }
  return std::make_shared<TargetReplaySource>(std::move(replay).Value(), origin);
}

void TargetReplaySource::ToggleTarget(std::string_view name) {
  // A name is added only when the search misses, so it is listed at most once and one erase turns
  // it back.
  auto it = std::find(toggled_.begin(), toggled_.end(), name);
  if (it != toggled_.end()) {
    toggled_.erase(it);
  } else {
    toggled_.emplace_back(name);
  }
}

std::vector<TargetObservation> TargetReplaySource::Observe(const std::vector<TargetQuery>& targets, double seconds) {
  if (targets.empty()) {
    // The next call with targets then takes its own time as zero; toggled names stay.
    start_ = -1.0;
    return {};
  }
  if (start_ < 0.0) start_ = seconds;
  const double elapsed = seconds - start_;
  constexpr KeyCode kDigits[] = {KeyCode::Alpha1, KeyCode::Alpha2, KeyCode::Alpha3, KeyCode::Alpha4, KeyCode::Alpha5,
                                 KeyCode::Alpha6, KeyCode::Alpha7, KeyCode::Alpha8, KeyCode::Alpha9};
  for (std::size_t i = 0; i < replay_.names.size() && i < std::size(kDigits); ++i) {
    if (Input::GetKeyDown(kDigits[i])) ToggleTarget(replay_.names[i]);
  }
  std::vector<TargetObservation> observations;
  for (const TargetQuery& query : targets) {
    TargetObservation seen;
    seen.name = query.name;
    // A target toggled on before any found event of its own faces the camera 40 cm away.
    seen.position = {0.0f, 0.0f, 0.4f};
    seen.rotation = Euler({-90.0f, 0.0f, 0.0f});
    bool scheduled = false;
    for (const auto& event : replay_.events) {
      // Needs the events sorted by time. With found at 1 s, lost at 3 s and the clock started at
      // 12, a call at 14.5 gives found and one at 15 gives lost.
      if (event.seconds > elapsed) break;
      if (event.name != query.name) continue;
      scheduled = event.found;
      if (event.found) {
        seen.position = event.position;
        seen.rotation = Euler(event.eulerDegrees);
      }
    }
    const bool toggled = std::find(toggled_.begin(), toggled_.end(), query.name) != toggled_.end();
    // A toggle inverts the schedule, so a toggled target disappears when its found event comes.
    seen.found = scheduled != toggled;
    if (seen.found) observations.push_back(std::move(seen));
  }
  return observations;
}

}  // namespace quarvel
