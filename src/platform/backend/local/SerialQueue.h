// One worker thread that runs jobs in the order they were queued: the local backend's own
// thread, so that calls issued one after another apply in that order. Stopping runs what is
// queued, then joins; a queue stopped from its own thread cancels what is left instead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quarvel::local {

class SerialQueue {
 public:
  struct Job {
    std::function<void()> run;
    std::function<void()> cancel;  // called instead of run when the job will never run
  };

  SerialQueue();
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Any thread. After Stop the job is cancelled at once.
  void Submit(Job job);
  void Stop();
  [[nodiscard]] bool IsQueueThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  // Shared with the thread so a queue stopped from inside a job stays valid until it exits.
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::atomic<bool> hasWork{false};  // jobs non-empty or stopping; read without the lock
  };
  static void Loop(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace quarvel::local
