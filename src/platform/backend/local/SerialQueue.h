// One worker thread that runs jobs in the order they were queued: the local backend's own
// thread, so that calls issued one after another apply in that order. A caller may run a short
// job itself when nothing is queued or running, which saves the hand-off to the thread (on a
// single core, two thread switches cost more than reading a row). Stopping runs what is queued,
// then joins; a queue stopped from its own thread cancels what is left instead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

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
  // Any thread. When no job is queued or running, runs `attempt()` at once on the calling thread,
  // in the place of a job: nothing else runs until it returns. It returns false to hand its work
  // to the thread after all (say, the file is locked by another process and waiting is the
  // thread's job, not the caller's); then, or when jobs are queued or running, the job that
  // `makeJob()` returns is queued, ahead of any queued meanwhile in the hand-over case.
  template <class Attempt, class MakeJob>
  void RunNowOrSubmit(Attempt&& attempt, MakeJob&& makeJob);
  void Stop();
  [[nodiscard]] bool IsQueueThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  // Shared with the thread so a queue stopped from inside a job stays valid until it exits.
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    bool running = false;              // a job runs, on the thread or on a caller's
    bool sleeping = false;             // the thread waits on `wake`: whoever gives it work must notify it
    std::atomic<bool> hasWork{false};  // jobs non-empty or stopping; read without the lock
  };
  static void Loop(std::shared_ptr<State> state);
  [[nodiscard]] bool TryClaim();
  static void LogThrown(const char* what);
  // Ends a caller's run; `next` (if any) goes to the front of the queue.
  void Release(Job* next);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

template <class Attempt, class MakeJob>
void SerialQueue::RunNowOrSubmit(Attempt&& attempt, MakeJob&& makeJob) {
  if (!TryClaim()) {
    Submit(makeJob());
    return;
  }
  bool done = true;
  try {
    done = attempt();
  } catch (const std::exception& e) {
    LogThrown(e.what());  // as for a job that throws on the thread
  } catch (...) {
    LogThrown(nullptr);
  }
  if (done) {
    Release(nullptr);
  } else {
    Job next = makeJob();
    Release(&next);
  }
}

}  // namespace quarvel::local
