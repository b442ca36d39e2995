#include <iostream>
#include <string>
#include <vector>

#include "app/App.h"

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
