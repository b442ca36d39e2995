// The system clipboard as the text controls use it: copy, cut and paste of plain UTF-8 text. A
// window shell installs the system's own clipboard (SDL's); without one (headless runs, tests) the
// text is kept in memory for the run, so copy and paste still work inside the app. Main thread.
#pragma once

#include <functional>
#include <string>

namespace quarvel {

class Clipboard {
 public:
  // The text on the clipboard; empty when it holds none.
  [[nodiscard]] static std::string GetText();
  static void SetText(const std::string& text);
  // Hands the clipboard to the system's (the window does this when it opens); empty functions
  // return it to the in-memory one.
  static void Install(std::function<std::string()> get, std::function<void(const std::string&)> set);

 private:
  static std::string memory_;
  static std::function<std::string()> get_;
  static std::function<void(const std::string&)> set_;
  static const bool resetRegistered_;
};

}  // namespace quarvel
