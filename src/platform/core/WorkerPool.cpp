/*
 * Runs queued jobs on a fixed set of threads that share one deque, one mutex and two condition
 * variables. Submit adds at the back, and Loop on each thread takes from the front and runs the
 * job with the mutex released. Shutdown sets a flag, lets the workers drain the queue and then
 * joins them.
 */
#include "platform/core/WorkerPool.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/core/Log.h"

namespace quarvel {

std::unique_ptr<WorkerPool> WorkerPool::shared_;
std::once_flag WorkerPool::sharedOnce_;

WorkerPool::WorkerPool(std::size_t threadCount) {
  // A count of 0 becomes 1: without a thread, queued jobs would never run and WaitIdle would block
  // for good.
  threadCount = std::max<std::size_t>(1, threadCount);
  threads_.reserve(threadCount);
  for (std::size_t i = 0; i < threadCount; ++i) threads_.emplace_back([this] { Loop(); });
}

WorkerPool::~WorkerPool() { Shutdown(); }

void WorkerPool::Submit(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    // After shutdown there is nobody to run it: run it here rather than lose it.
    lock.unlock();
    // Runs unlocked, because a job that calls Submit itself would lock mutex_ again. An exception
    // here reaches the caller of Submit.
    job();
    return;
  }
  jobs_.push_back(std::move(job));
  lock.unlock();
  wake_.notify_one();
}

void WorkerPool::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

void WorkerPool::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

void WorkerPool::Loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and the queue is finished
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // Counted under the same lock as the pop, so WaitIdle cannot see an empty queue while this
      // job is still to run.
      ++running_;
    }
    try {
      // An exception that left the thread function would end the process.
      job();
    } catch (const std::exception& e) {
      Log::Exception(std::string("worker job threw: ") + e.what());
    } catch (...) {
      Log::Exception("worker job threw a non-standard exception");
    }
    {
      std::lock_guard lock(mutex_);
      --running_;
      if (jobs_.empty() && running_ == 0) idle_.notify_all();
    }
  }
}

WorkerPool& WorkerPool::Shared() {
  // hardware_concurrency() may give 0 when the number is unknown; the pool then gets 2 workers.
  std::call_once(sharedOnce_,
                 [] { shared_ = std::make_unique<WorkerPool>(std::max(2u, std::thread::hardware_concurrency())); });
  return *shared_;
}

}  // namespace quarvel
