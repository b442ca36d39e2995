#include "platform/ar/TargetReplaySource.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/assets/NumberReader.h"
#include "platform/core/Log.h"
#include "platform/engine/Input.h"

namespace quarvel {

namespace {

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsNumberSpace(line[at])) ++at;
    const std::size_t begin = at;
    while (at < line.size() && !IsNumberSpace(line[at])) ++at;
    if (at > begin) words.push_back(line.substr(begin, at - begin));
  }
  return words;
}

Error LineError(int number, const std::string& what) {
  return Error(errc::kParse, "line " + std::to_string(number) + ": " + what);
}

}  // namespace

Result<TargetReplay> ParseTargetReplay(std::string_view text) {
  TargetReplay replay;
  int number = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    if (words.size() < 3) return LineError(number, "expected SECONDS NAME found|lost");
    TargetReplayEvent event;
    const FloatReading seconds = ReadFloat(words[0]);
    if (seconds.status != NumberStatus::Ok || seconds.value < 0.0f) {
      return LineError(number, "\"" + std::string(words[0]) + "\" is not a time in seconds");
    }
    event.seconds = seconds.value;
    event.name = std::string(words[1]);
    if (words[2] == "found") {
      if (words.size() != 9) return LineError(number, "found takes X Y Z RX RY RZ");
      float values[6] = {};
      for (std::size_t i = 0; i < 6; ++i) {
        const FloatReading value = ReadFloat(words[3 + i]);
        if (value.status != NumberStatus::Ok) {
          return LineError(number, "\"" + std::string(words[3 + i]) + "\" is not a number");
        }
        values[i] = value.value;
      }
      event.found = true;
      event.position = {values[0], values[1], values[2]};
      event.eulerDegrees = {values[3], values[4], values[5]};
    } else if (words[2] == "lost") {
      if (words.size() != 3) return LineError(number, "lost takes nothing after it");
    } else {
      return LineError(number, "\"" + std::string(words[2]) + "\" is neither found nor lost");
    }
    if (std::find(replay.names.begin(), replay.names.end(), event.name) == replay.names.end()) {
      replay.names.push_back(event.name);
    }
    replay.events.push_back(std::move(event));
    if (end == text.size()) break;
  }
  std::stable_sort(replay.events.begin(), replay.events.end(),
                   [](const TargetReplayEvent& a, const TargetReplayEvent& b) { return a.seconds < b.seconds; });
  return replay;
}

TargetReplaySource::TargetReplaySource(TargetReplay replay, std::string origin)
    : replay_(std::move(replay)), origin_(std::move(origin)) {}

std::shared_ptr<TargetReplaySource> TargetReplaySource::FromFile(const std::filesystem::path& path) {
  const std::string origin = "replay " + path.string();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log::Error("Target replay {}: cannot read the file; no target will be found", path.string());
    return std::make_shared<TargetReplaySource>(TargetReplay{}, origin);
  }
  std::stringstream text;
  text << in.rdbuf();
  Result<TargetReplay> replay = ParseTargetReplay(text.str());
  if (!replay) {
    Log::Error("Target replay {}: {}; no target will be found", path.string(), replay.GetError().message);
    return std::make_shared<TargetReplaySource>(TargetReplay{}, origin);
  }
  return std::make_shared<TargetReplaySource>(std::move(replay).Value(), origin);
}

void TargetReplaySource::ToggleTarget(std::string_view name) {
  auto it = std::find(toggled_.begin(), toggled_.end(), name);
  if (it != toggled_.end()) {
    toggled_.erase(it);
  } else {
    toggled_.emplace_back(name);
  }
}

std::vector<TargetObservation> TargetReplaySource::Observe(const std::vector<TargetQuery>& targets, double seconds) {
  if (targets.empty()) {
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
      if (event.seconds > elapsed) break;
      if (event.name != query.name) continue;
      scheduled = event.found;
      if (event.found) {
        seen.position = event.position;
        seen.rotation = Euler(event.eulerDegrees);
      }
    }
    const bool toggled = std::find(toggled_.begin(), toggled_.end(), query.name) != toggled_.end();
    seen.found = scheduled != toggled;
    if (seen.found) observations.push_back(std::move(seen));
  }
  return observations;
}

}  // namespace quarvel
