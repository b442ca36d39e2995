// The script reader: any bytes give commands that the player can run as written, or an error
// naming the line. Numbers that the player turns into frame counts must fit them.
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "app/ScriptPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto commands = quarvel::ParseScript(text, "fuzz.script");
  if (!commands) {
    quarvel::fuzz::Check(commands.GetError().message.rfind("fuzz.script:", 0) == 0, "the error names the script");
    return 0;
  }
  for (const quarvel::ScriptCommand& c : commands.Value()) {
    quarvel::fuzz::Check(!c.verb.empty() && c.line > 0, "a command has a verb and a line");
    const bool timed =
        c.verb == "wait" || c.verb == "frames" || c.verb == "until" || (c.verb == "drag" && c.words.size() == 5);
    if (!timed) continue;
    const std::string& word = c.verb == "drag" ? c.words[4] : c.words[0];
    float amount = 0.0f;
    std::from_chars(word.data(), word.data() + word.size(), amount);
    const float limit = c.verb == "frames" ? quarvel::kMaxScriptSeconds * 60.0f : quarvel::kMaxScriptSeconds;
    quarvel::fuzz::Check(std::isfinite(amount) && amount >= 0.0f && amount <= limit, "a run length that fits");
  }
  return 0;
}
