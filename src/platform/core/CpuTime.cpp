/*
 * Adds the user and system time getrusage reports, each as fractional seconds: 2 s and 500000 µs
 * give 2.5.
 */
#include "platform/core/CpuTime.h"

#include <sys/resource.h>

namespace quarvel {

double ProcessCpuSeconds() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0.0;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace quarvel
