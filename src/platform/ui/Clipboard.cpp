#include "platform/ui/Clipboard.h"

#include "platform/engine/FrameSystems.h"

namespace quarvel {

std::string Clipboard::memory_;
std::function<std::string()> Clipboard::get_;
std::function<void(const std::string&)> Clipboard::set_;

// The in-memory text does not outlive the engine: a test's copy never reaches the next test. The
// system's clipboard stays installed; it belongs to the window, not to the engine.
const bool Clipboard::resetRegistered_ = [] {
  FrameSystems::RegisterReset("ui.clipboard", [] { memory_.clear(); });
  return true;
}();

std::string Clipboard::GetText() { return get_ ? get_() : memory_; }

void Clipboard::SetText(const std::string& text) {
  if (set_) {
    set_(text);
  } else {
    memory_ = text;
  }
}

void Clipboard::Install(std::function<std::string()> get, std::function<void(const std::string&)> set) {
  get_ = std::move(get);
  set_ = std::move(set);
}

}  // namespace quarvel
