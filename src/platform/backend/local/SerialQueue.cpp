#include "platform/backend/local/SerialQueue.h"

#include <chrono>
#include <exception>

#include "platform/core/Log.h"

namespace quarvel::local {

SerialQueue::SerialQueue() : state_(std::make_shared<State>()) { thread_ = std::thread(Loop, state_); }

SerialQueue::~SerialQueue() { Stop(); }

void SerialQueue::Submit(Job job) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->stopping) {
      state_->jobs.push_back(std::move(job));
      state_->hasWork.store(true, std::memory_order_release);
      state_->wake.notify_one();
      return;
    }
  }
  if (job.cancel) job.cancel();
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
      state_->wake.notify_one();
    }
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
    state_->wake.notify_one();
  }
  thread_.join();
}

void SerialQueue::Loop(std::shared_ptr<State> state) {
  while (true) {
    Job job;
    // Calls tend to come in runs: look for the next one for a moment before sleeping, which
    // saves the caller a wake-up of this thread.
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (!state->hasWork.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spinUntil) {
    }
    {
      std::unique_lock lock(state->mutex);
      state->wake.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
      if (state->jobs.empty()) return;  // stopping, and everything queued has run
      job = std::move(state->jobs.front());
      state->jobs.pop_front();
      state->hasWork.store(state->stopping || !state->jobs.empty(), std::memory_order_release);
    }
    try {
      job.run();
    } catch (const std::exception& e) {
      Log::Exception("backend job threw: {}", e.what());
    } catch (...) {
      Log::Exception("backend job threw");
    }
  }
}

}  // namespace quarvel::local
