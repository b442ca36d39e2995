// A short busy wait before a blocking one, for hand-offs between threads that usually end within
// microseconds (the embedded backend's thread and a caller waiting for its task). Spinning pays
// only while the other thread runs at the same time: in a process held to one core the spinner
// takes the core from the very thread it waits for, so there it returns at once. Any thread.
#pragma once

#include <atomic>
#include <chrono>

namespace quarvel {

class SpinWait {
 public:
  // Spins until `done()` holds or `limit` has passed, when more than one core is usable; returns
  // whether `done()` held.
  template <class Done>
  static bool For(std::chrono::microseconds limit, Done done) {
    if (done()) return true;
    if (!IsWorthIt()) return false;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
    }
    return done();
  }

  // More than one core in the process's affinity, as read at the first call (taskset and the
  // like set it before the process starts).
  [[nodiscard]] static bool IsWorthIt();

 private:
  static std::atomic<int> usableCores_;  // 0 until read
};

}  // namespace quarvel
