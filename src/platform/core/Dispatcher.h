// The main-thread dispatcher: any thread posts work, the engine's main loop runs it once per
// frame (Drain). Backend continuations reach components this way. Posted work is owned by the
// queue until it runs; work still queued at shutdown is dropped by Clear().
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quarvel {

class MainThreadDispatcher {
 public:
  // Any thread. Runs on the main thread at the next Drain.
  static void Post(std::function<void()> work);
  // Main thread. Runs what was queued before the call, in posting order; work posted while
  // draining waits for the next Drain, so a continuation that posts again cannot starve a frame.
  // A callback that throws is logged as an exception and the rest still run. Returns how many ran.
  static std::size_t Drain();
  static std::size_t Pending();
  static void Clear();

  // The thread that calls this becomes the main thread (the engine does so at start-up).
  static void BindToCurrentThread();
  [[nodiscard]] static bool IsMainThread();

 private:
  static std::mutex mutex_;
  static std::deque<std::function<void()>> queue_;
  static std::thread::id mainThread_;
};

}  // namespace quarvel
