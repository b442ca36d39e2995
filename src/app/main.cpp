#include <iostream>
#include <string>
#include <vector>

#include "app/App.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: the session bus client that SDL's video start-up opens keeps a buffer for
// the process's life, which the leak checker reports at exit. Nothing of ours is suppressed.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

int main(int argc, char** argv) {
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
