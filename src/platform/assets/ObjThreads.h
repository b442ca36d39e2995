// Threads for the OBJ reader and the mesh building: a fixed set started once per reading, given
// one phase of work after another, and the number of cores the process may use. Internal to
// platform/assets.
#pragma once

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quarvel::obj_threads {

// The cores this process may run on (fewer than the machine's under a CPU set).
inline unsigned Cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// The threads of one reading or mesh building, one per block of the work, started once and given
// one phase of work after another (parsing, copying into place, resolving relative indices; or
// the steps of building a mesh). The first block's work runs on the calling thread. Whatever a thread throws
// (std::bad_alloc) is thrown again on the calling thread once every thread is done with the phase.
class BlockThreads {
 public:
  explicit BlockThreads(unsigned count) : count_(count) {
    threads_.reserve(count > 0 ? count - 1 : 0);
    try {
      for (unsigned b = 1; b < count; ++b) threads_.emplace_back([this, b] { Serve(b); });
    } catch (const std::system_error&) {
      // No more threads to be had: the calling thread takes the blocks of those missing.
    }
  }
  BlockThreads(const BlockThreads&) = delete;
  BlockThreads& operator=(const BlockThreads&) = delete;
  ~BlockThreads() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Runs `work(b)` for every block and returns when all are done.
  void Run(const std::function<void(unsigned)>& work) {
    {
      std::lock_guard lock(mutex_);
      work_ = &work;
      pending_ = threads_.size();
      ++phase_;
    }
    start_.notify_all();
    Do(0);
    for (auto b = static_cast<unsigned>(threads_.size()) + 1; b < count_; ++b) Do(b);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    work_ = nullptr;
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  void Do(unsigned b) {
    try {
      (*work_)(b);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
  }

  void Serve(unsigned b) {
    std::uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        start_.wait(lock, [&] { return stop_ || phase_ != seen; });
        if (stop_) return;
        seen = phase_;
      }
      Do(b);
      std::lock_guard lock(mutex_);
      if (--pending_ == 0) done_.notify_one();
    }
  }

  const unsigned count_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  const std::function<void(unsigned)>* work_ = nullptr;
  std::uint64_t phase_ = 0;
  std::size_t pending_ = 0;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace quarvel::obj_threads
