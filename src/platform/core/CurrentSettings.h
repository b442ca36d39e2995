// The settings the app's start-up read, for the components that need a configured value (the
// default account, the company password). The start-up installs them once on the main thread
// before the first scene loads; components read them afterwards. Empty settings until then.
#pragma once

#include <utility>

#include "platform/core/Settings.h"

namespace quarvel {

class CurrentSettings {
 public:
  [[nodiscard]] static const Settings& Get() { return current_; }
  static void Install(Settings settings) { current_ = std::move(settings); }

 private:
  inline static Settings current_;
};

}  // namespace quarvel
