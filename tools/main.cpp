// quarvel-admin: seeds the embedded backend and edits its accounts, records and storage.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "admintool/AdminCommands.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return quarvel::admintool::Run(arguments, std::cin, std::cout, std::cerr,
                                 [](const char* name) { return std::getenv(name); });
}
