// The path of the default account's visit counter for one module and day, as the tests expect
// the app to store it ("user_access", e-mail, device family, system, model, "Versao: ...",
// "Data: ...", module): written out here, not taken from the app, so that a change of the stored
// layout fails the tests that read it.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "records/UsageText.h"

namespace quarvel::testing {

inline std::vector<std::string> DefaultAccountVisitCounter(const std::string& module, const std::string& date) {
  const std::string& system = SystemInfo::operatingSystem();
  return {"user_access",
          "padrao@quarvel.example",
          usage::CheckSystem(system),
          usage::DefineSubstring(system),
          usage::DefineSubstring(SystemInfo::deviceModel()),
          "Versao: " + Application::version(),
          "Data: " + date,
          module};
}

}  // namespace quarvel::testing
