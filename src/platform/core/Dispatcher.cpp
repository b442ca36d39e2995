/*
 * Passes closures from posting threads to the draining thread through one static queue. One mutex
 * guards the queue and the main-thread id, and callbacks run outside it. Until BindToCurrentThread
 * is called, the main thread is the one that initialised these statics.
 */
#include "platform/core/Dispatcher.h"

#include <exception>

#include "platform/core/Log.h"

namespace quarvel {

std::mutex MainThreadDispatcher::mutex_;
std::deque<std::function<void()>> MainThreadDispatcher::queue_;
std::thread::id MainThreadDispatcher::mainThread_ = std::this_thread::get_id();

void MainThreadDispatcher::Post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
}

std::size_t MainThreadDispatcher::Drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // Swapping the batch out lets callbacks run unlocked, so one that calls Post does not
    // deadlock.
    batch.swap(queue_);
  }
  for (auto& work : batch) {
    try {
      work();
    } catch (const std::exception& e) {
      Log::Exception(std::string("main-thread callback threw: ") + e.what());
    } catch (...) {
      Log::Exception("main-thread callback threw a non-standard exception");
    }
  }
  return batch.size();
}

std::size_t MainThreadDispatcher::Pending() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void MainThreadDispatcher::Clear() {
  // Declared before the lock, so the closures are destroyed after the unlock and their destructors
  // may call Post.
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(queue_);
}

void MainThreadDispatcher::BindToCurrentThread() {
  std::lock_guard lock(mutex_);
  mainThread_ = std::this_thread::get_id();
}

bool MainThreadDispatcher::IsMainThread() {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == mainThread_;
}

}  // namespace quarvel
