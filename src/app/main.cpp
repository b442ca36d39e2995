#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/App.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: the session bus client that SDL's video start-up opens keeps a buffer for
// the process's life, which the leak checker reports at exit. Nothing of ours is suppressed.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace {

int Main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  auto options = quarvel::ParseArguments(arguments);
  if (!options) {
    std::cerr << "quarvel: " << options.GetError().message << "\n\n" << quarvel::Usage();
    return 2;
  }
  if (options.Value().help) {
    std::cout << quarvel::Usage();
    return 0;
  }
  return quarvel::RunApp(options.Value());
}

}  // namespace

int main(int argc, char** argv) {
  // The last resort: whatever a start-up step failed to turn into an error value ends the run
  // with one line and a code, not an abort.
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "quarvel: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "quarvel: stopped by an unknown error\n";
  }
  return 2;
}
