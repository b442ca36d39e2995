// Feeds arbitrary bytes to the target replay reader: it either names a line or gives events in
// time order, each of a named target, with finite times, positions and angles.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ar/TargetReplay.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Finite(const quarvel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto replay = quarvel::ParseTargetReplay(text);
  if (!replay) {
    Check(replay.GetError().message.rfind("line ", 0) == 0);
    return 0;
  }
  const auto& events = replay.Value().events;
  Check(
      std::is_sorted(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; }));
  for (const auto& event : events) {
    Check(!event.name.empty());
    Check(std::isfinite(event.seconds) && event.seconds >= 0.0);
    Check(Finite(event.position) && Finite(event.eulerDegrees));
    Check(std::find(replay.Value().names.begin(), replay.Value().names.end(), event.name) !=
          replay.Value().names.end());
  }
  return 0;
}
