#include "platform/backend/local/SerialQueue.h"

#include <chrono>
#include <exception>

#include "platform/core/Log.h"
#include "platform/core/SpinWait.h"

namespace quarvel::local {

SerialQueue::SerialQueue() : state_(std::make_shared<State>()) { thread_ = std::thread(Loop, state_); }

SerialQueue::~SerialQueue() { Stop(); }

void SerialQueue::Submit(Job job) {
  std::unique_lock lock(state_->mutex);
  if (state_->stopping) {
    lock.unlock();
    if (job.cancel) job.cancel();
    return;
  }
  state_->jobs.push_back(std::move(job));
  state_->hasWork.store(true, std::memory_order_release);
  const bool wake = std::exchange(state_->sleeping, false);
  lock.unlock();
  // Woken outside the lock: on a single core the woken thread would otherwise run at once, find
  // the lock taken and sleep again.
  if (wake) state_->wake.notify_one();
}

void SerialQueue::Stop() {
  if (!thread_.joinable()) return;
  if (IsQueueThread()) {
    std::deque<Job> left;
    {
      std::lock_guard lock(state_->mutex);
      state_->stopping = true;
      state_->hasWork.store(true, std::memory_order_release);
      left.swap(state_->jobs);
    }
    state_->wake.notify_one();
    for (auto& job : left) {
      if (job.cancel) job.cancel();
    }
    thread_.detach();
    return;
  }
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->hasWork.store(true, std::memory_order_release);
    state_->sleeping = false;
  }
  state_->wake.notify_one();
  thread_.join();
}

void SerialQueue::LogThrown(const char* what) {
  if (what != nullptr) {
    Log::Exception("backend job threw: {}", what);
  } else {
    Log::Exception("backend job threw");
  }
}

bool SerialQueue::TryClaim() {
  std::lock_guard lock(state_->mutex);
  if (state_->stopping || state_->running || !state_->jobs.empty()) return false;
  state_->running = true;
  return true;
}

void SerialQueue::Release(Job* next) {
  bool wake = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->running = false;
    if (next != nullptr) state_->jobs.push_front(std::move(*next));
    if (!state_->jobs.empty() || state_->stopping) {
      state_->hasWork.store(true, std::memory_order_release);
      wake = std::exchange(state_->sleeping, false);
    }
  }
  if (wake) state_->wake.notify_one();
}

void SerialQueue::Loop(std::shared_ptr<State> state) {
  while (true) {
    Job job;
    // Calls tend to come in runs: look for the next one for a moment before sleeping, which
    // saves the caller a wake-up of this thread.
    (void)SpinWait::For(std::chrono::microseconds(50), [&] { return state->hasWork.load(std::memory_order_acquire); });
    {
      std::unique_lock lock(state->mutex);
      while (state->running || (!state->stopping && state->jobs.empty())) {
        state->sleeping = true;
        state->wake.wait(lock);
      }
      state->sleeping = false;
      if (state->jobs.empty()) return;  // stopping, and everything queued has run
      job = std::move(state->jobs.front());
      state->jobs.pop_front();
      state->running = true;
      state->hasWork.store(state->stopping || !state->jobs.empty(), std::memory_order_release);
    }
    try {
      job.run();
    } catch (const std::exception& e) {
      LogThrown(e.what());
    } catch (...) {
      LogThrown(nullptr);
    }
    std::lock_guard lock(state->mutex);
    state->running = false;
  }
}

}  // namespace quarvel::local
