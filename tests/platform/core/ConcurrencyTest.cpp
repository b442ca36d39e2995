/*
 * Exercises tasks, the main-thread dispatcher and the worker pool from several real threads at
 * once, checking totals and orders that a lost, doubled or reordered callback would change. The
 * dispatcher is static, so the two tests that use it first bind it to the test's own thread and
 * clear what earlier tests may have left queued. Shared results are either atomics or data touched
 * only inside Drain, which runs on the test's thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/core/Dispatcher.h"
#include "platform/core/Task.h"
#include "platform/core/WorkerPool.h"

namespace quarvel {
namespace {

// Continuations attached while other threads finish the same tasks: every continuation runs
// exactly once, and main-thread ones only inside Drain. Run under ThreadSanitizer too.
TEST(Concurrency, ContinuationsRacingWithCompletionRunExactlyOnce) {
  MainThreadDispatcher::BindToCurrentThread();
  MainThreadDispatcher::Clear();
  constexpr int kTasks = 400;
  // Sized once up front: both threads index the vector without a lock, so it must not grow while
  // the finisher runs.
  std::vector<TaskCompletionSource<int>> sources(kTasks);
  std::atomic<int> onEndingThread{0};
  std::atomic<long> sum{0};
  std::vector<Task<int>> mainThreadResults;
  mainThreadResults.reserve(kTasks);

  std::thread finisher([&] {
    for (int i = 0; i < kTasks; ++i) sources[static_cast<size_t>(i)].SetResult(i);
  });
  for (int i = 0; i < kTasks; ++i) {
    auto task = sources[static_cast<size_t>(i)].GetTask();
    (void)task.ContinueWith([&](const Task<int>& t) {
      // Runs on the finisher when the task ends after this is attached, or at once on the test's
      // thread when it has already ended, hence the atomics.
      onEndingThread.fetch_add(1);
      sum.fetch_add(t.Result());
    });
    mainThreadResults.push_back(task.ContinueWithOnMainThread([](const Task<int>& t) {
      EXPECT_TRUE(MainThreadDispatcher::IsMainThread());
      return t.Result() * 2;
    }));
  }
  // After the join every source has ended and every continuation is attached, so both totals are
  // final without further waiting.
  finisher.join();
  EXPECT_EQ(onEndingThread.load(), kTasks);
  // 0 + 1 + ... + 399 = 400 * 399 / 2 = 79800; the sum also catches one continuation run twice
  // while another is missed, which the count alone would not.
  EXPECT_EQ(sum.load(), static_cast<long>(kTasks) * (kTasks - 1) / 2);
  while (MainThreadDispatcher::Pending() > 0) MainThreadDispatcher::Drain();
  for (int i = 0; i < kTasks; ++i) EXPECT_EQ(mainThreadResults[static_cast<size_t>(i)].Result(), 2 * i);
}

TEST(Concurrency, PostsFromManyThreadsAllArriveInOrderPerThread) {
  MainThreadDispatcher::BindToCurrentThread();
  MainThreadDispatcher::Clear();
  constexpr int kThreads = 8;
  constexpr int kPosts = 250;
  // One list per posting thread, filled only by callbacks inside Drain on this thread, so no lock
  // is needed.
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i)
        MainThreadDispatcher::Post([&, t, i] { seen[static_cast<size_t>(t)].push_back(i); });
    });
  }
  std::size_t ran = 0;
  // Drain returns how many callbacks it ran. Posts are still arriving, so the counts are added up
  // until all 8 * 250 = 2000 have run.
  while (ran < static_cast<std::size_t>(kThreads * kPosts)) {
    ran += MainThreadDispatcher::Drain();
    std::this_thread::yield();
  }
  for (auto& p : posters) p.join();
  for (const auto& list : seen) {
    ASSERT_EQ(list.size(), static_cast<size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) EXPECT_EQ(list[static_cast<size_t>(i)], i);
  }
}

TEST(Concurrency, WorkerPoolRunsEverySubmittedJob) {
  WorkerPool pool(4);
  std::atomic<int> count{0};
  for (int i = 0; i < 1000; ++i) pool.Submit([&] { count.fetch_add(1); });
  // The jobs capture count by reference and run on pool threads, so the total is only settled once
  // the pool is idle.
  pool.WaitIdle();
  EXPECT_EQ(count.load(), 1000);
  pool.Shutdown();
  pool.Submit([&] { count.fetch_add(1); });  // after shutdown it runs on the caller
  EXPECT_EQ(count.load(), 1001);
}

}  // namespace
}  // namespace quarvel
