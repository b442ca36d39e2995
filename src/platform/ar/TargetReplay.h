// The replay file of target tracking, parsed into values: one event a line, "#" starts a comment,
//   SECONDS NAME found X Y Z RX RY RZ    (position in metres and Euler degrees, in the camera's space)
//   SECONDS NAME lost
// with numbers in the strict form of the number reader. Pure functions on values; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Math.h"

namespace quarvel {

struct TargetReplayEvent {
  double seconds = 0.0;
  std::string name;
  bool found = false;
  Vector3 position{0.0f};
  Vector3 eulerDegrees{0.0f};
  bool operator==(const TargetReplayEvent&) const = default;
};

struct TargetReplay {
  std::vector<TargetReplayEvent> events;  // sorted by time (stable: same-time events keep file order)
  std::vector<std::string> names;         // in the order the file first names them
};

// Parses a replay; an error names the line ("line 3: ...").
[[nodiscard]] Result<TargetReplay> ParseTargetReplay(std::string_view text);

}  // namespace quarvel
