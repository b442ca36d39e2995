/*
 * Parses the replay text in one pass, line by line, and then sorts the events by time. The first
 * malformed line ends the parse with an error, so a caller gets a whole replay or none.
 * TargetReplaySource depends on both results: the sorted events drive its clock, and the order of
 * the names assigns its digit keys.
 */
#include "platform/ar/TargetReplay.h"

#include <algorithm>

#include "platform/assets/NumberReader.h"

namespace quarvel {

namespace {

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
    // Moves on before the checks below, so that a blank or comment line can simply continue. Such
    // lines are counted too, which keeps the error's number equal to the line in the file.
    at = end + 1;
    ++number;
    if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> words = NumberFields(line);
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
      // Time, name and word make three fields and the pose six more, as in "0.5 MultiTarget found
      // 0 0 0.4 -90 0 0".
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
    // Names are gathered before the sort, so they follow the file and not the times.
    if (std::find(replay.names.begin(), replay.names.end(), event.name) == replay.names.end()) {
      replay.names.push_back(event.name);
    }
    replay.events.push_back(std::move(event));
    if (end == text.size()) break;
  }
  // Stability matters for events of one target at the same time: the later line in the file is
  // applied last and wins.
  std::stable_sort(replay.events.begin(), replay.events.end(),
                   [](const TargetReplayEvent& a, const TargetReplayEvent& b) { return a.seconds < b.seconds; });
  return replay;
}

}  // namespace quarvel
