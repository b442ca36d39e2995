// A fixed pool of worker threads for backend and file work. Jobs run in submission order per
// worker and may finish in any order. The shared pool lives for the whole run; Shutdown() (at
// exit) finishes queued jobs and joins the threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quarvel {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threadCount);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Any thread. A job that throws is logged as an exception; the worker goes on.
  void Submit(std::function<void()> job);
  // Blocks until every job submitted so far has finished (tests and tools; never the main loop).
  void WaitIdle();
  void Shutdown();
  [[nodiscard]] std::size_t ThreadCount() const { return threads_.size(); }

  // The process-wide pool, made on first use with max(2, hardware threads) workers.
  static WorkerPool& Shared();

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  static std::unique_ptr<WorkerPool> shared_;
  static std::once_flag sharedOnce_;
};

}  // namespace quarvel
