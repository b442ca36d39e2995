// The settings loader: any bytes give settings that pass their own checks, or an error.
#include <string_view>

#include "FuzzTarget.h"
#include "platform/core/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto settings = quarvel::ParseSettings(text, "/srv/quarvel");
  if (settings) {
    const quarvel::Settings& s = settings.Value();
    quarvel::fuzz::Check(s.backend.kind == "local" || s.backend.kind == "firebase", "a known backend kind");
    quarvel::fuzz::Check(s.smtp.port > 0 && s.smtp.port <= 65535, "a port");
    quarvel::fuzz::Check(s.kiosk.role >= 0 && s.kiosk.role <= 2, "a role");
  } else {
    quarvel::fuzz::Check(!settings.GetError().message.empty(), "the error says why");
  }
  return 0;
}
