#include "platform/core/Assert.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/core/Log.h"

namespace quarvel::detail {

void AssertionFailed(const char* condition, const char* message, const char* file, int line) noexcept {
  try {
    // On the console too, even where a test or tool turned it off: this is the last line.
    Log::SetConsoleEnabled(true);
    Log::Exception("assertion failed: {} ({}) at {}:{}", message, condition, file, line);
    Log::Flush();
  } catch (...) {
    // The log itself failed (out of memory, a sink gone): say it on stderr at least.
    std::fprintf(stderr, "assertion failed: %s (%s) at %s:%d\n", message, condition, file, line);
  }
  std::abort();
}

}  // namespace quarvel::detail
