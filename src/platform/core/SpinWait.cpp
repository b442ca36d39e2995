/*
 * Decides whether spinning can pay, from a core count kept after the first call.
 */
#include "platform/core/SpinWait.h"

#include <sched.h>
#include <algorithm>
#include <thread>

namespace quarvel {

std::atomic<int> SpinWait::usableCores_{0};

bool SpinWait::IsWorthIt() {
  int cores = usableCores_.load(std::memory_order_relaxed);
  if (cores == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
      cores = std::max(1, CPU_COUNT(&set));
    } else {
      cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
    // At least 1 on both paths, so 0 keeps meaning unread; racing threads merely repeat the count.
    usableCores_.store(cores, std::memory_order_relaxed);
  }
  return cores > 1;
}

}  // namespace quarvel
