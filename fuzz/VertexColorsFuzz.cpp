// Feeds arbitrary bytes to the vertex-colour reader, as a text asset (method 0) and as a file read
// line by line (method 1), and to the number reader field by field. A colouring either fails or
// gives one colour per vertex with alpha 1; a number that reads is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/assets/NumberReader.h"
#include "platform/core/Log.h"
#include "viewer/VertexColors.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckColours(const quarvel::Result<std::vector<quarvel::Color>>& colours, std::size_t vertices) {
  if (!colours) return;
  Check(colours.Value().size() == vertices);
  for (const auto& c : colours.Value()) Check(c.a == 1.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (quarvel::Log::SetConsoleEnabled(false), true);
  (void)quiet;
  if (size == 0) return 0;
  const std::size_t vertices = data[0] % 16;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckColours(quarvel::ColorsFromText(text, vertices, true), vertices);
  quarvel::TextFileLines lines = quarvel::TextFileLines::FromBytes(text);
  CheckColours(quarvel::ColorsFromLines(lines, vertices, true), vertices);
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const quarvel::FloatReading reading = quarvel::ReadFloat(std::string_view(text).substr(at, end - at));
    if (reading.status == quarvel::NumberStatus::Ok) Check(std::isfinite(reading.value));
    at = end + 1;
  }
  return 0;
}
