/*
 * Checks how tasks end and chain, how references see a destroyed object, how the log masks secrets
 * and how the main-thread dispatcher drains. A TaskCompletionSource ends the task it hands out,
 * and each continuation yields a task of its own that carries the outcome onwards. Main-thread
 * continuations wait in the dispatcher until Drain runs them. The dispatcher and the secrets are
 * reached through static calls and shared between tests, so tests that drain clear the queue first
 * and the log test empties the secrets afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/core/Dispatcher.h"
#include "platform/core/Log.h"
#include "platform/core/Ref.h"
#include "platform/core/Task.h"

namespace quarvel {
namespace {

TEST(Task, EndsOnceAndTheFirstEndingWins) {
  TaskCompletionSource<int> source;
  Task<int> task = source.GetTask();
  EXPECT_FALSE(task.IsCompleted());
  EXPECT_TRUE(source.SetResult(7));
  EXPECT_FALSE(source.SetError(Error(3, "late")));
  EXPECT_FALSE(source.SetCanceled());
  EXPECT_TRUE(task.IsCompletedSuccessfully());
  EXPECT_EQ(task.Result(), 7);
}

TEST(Task, ContinueWithSeesEachEnding) {
  const struct {
    const char* name;
    // Takes the source as const: ending a task does not need a mutable source.
    std::function<void(const TaskCompletionSource<int>&)> end;
    std::string expected;
  } kCases[] = {
      {"completed", [](const auto& s) { s.SetResult(5); }, "value 5"},
      {"faulted with inner",
       [](const auto& s) { s.SetError(Error(14, "no user", std::make_shared<Error>(404, "http"))); },
       "fault 14 no user inner 404"},
      {"cancelled", [](const auto& s) { s.SetCanceled(); }, "cancelled"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TaskCompletionSource<int> source;
    // Result is read only once cancellation and fault are ruled out. The inner error is
    // dereferenced unchecked, so a faulted row must supply one.
    auto described = source.GetTask().ContinueWith([](const Task<int>& t) -> std::string {
      if (t.IsCanceled()) return "cancelled";
      if (t.IsFaulted()) {
        return "fault " + std::to_string(t.GetError().code) + " " + t.GetError().message + " inner " +
               std::to_string(t.GetError().inner->code);
      }
      return "value " + std::to_string(t.Result());
    });
    // The continuation is attached before the ending and must have run by the time this call
    // returns, as nothing waits in between.
    c.end(source);
    ASSERT_TRUE(described.IsCompletedSuccessfully());
    EXPECT_EQ(described.Result(), c.expected);
  }
}

TEST(Task, AThrowingContinuationFaultsItsOwnTask) {
  // The explicit int return type is needed: a body that only throws would deduce void.
  auto t = Task<int>::FromResult(1).ContinueWith([](const Task<int>&) -> int { throw std::runtime_error("boom"); });
  ASSERT_TRUE(t.IsFaulted());
  EXPECT_EQ(t.GetError().code, errc::kException);
  EXPECT_EQ(t.GetError().message, "boom");
}

TEST(Task, ContinuationReturningATaskIsUnwrapped) {
  TaskCompletionSource<std::string> inner;
  // The continuation has run, yet the chained task stays open until the inner one ends, then takes
  // over its error.
  auto chained = Task<int>::FromResult(2).ContinueWith([&](const Task<int>&) { return inner.GetTask(); });
  EXPECT_FALSE(chained.IsCompleted());
  inner.SetError(Error(12, "wrong password"));
  ASSERT_TRUE(chained.IsFaulted());
  EXPECT_EQ(chained.GetError().code, 12);
}

// Work dropped unfinished (its source gone, as queued continuations are at shutdown) frees what
// its continuations hold, also through a continuation that returned a task that never ends.
TEST(Task, ATaskThatNeverEndsKeepsNothingAliveOnceItsSourceIsDropped) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  {
    // Held by pointer so that each source can be dropped at a chosen moment, without ever ending
    // its task.
    auto source = std::make_unique<TaskCompletionSource<int>>();
    auto inner = std::make_unique<TaskCompletionSource<int>>();
    (void)source->GetTask().ContinueWith([held](const Task<int>&) {});
    (void)source->GetTask().ContinueWithOnMainThread([held](const Task<int>&) {});
    (void)Task<int>::FromResult(1)
        .ContinueWith([&inner](const Task<int>&) { return inner->GetTask(); })
        .ContinueWith([held](const Task<int>&) {});
    // The test's own reference goes first, leaving only the copies inside the three continuations
    // to keep the int alive.
    held.reset();
    source.reset();
    inner.reset();
  }
  EXPECT_TRUE(watch.expired());
}

TEST(Task, MainThreadContinuationWaitsForTheDispatcher) {
  MainThreadDispatcher::BindToCurrentThread();
  MainThreadDispatcher::Clear();
  std::thread::id ranOn;
  auto worker = RunOnWorker([] { return 41; });
  auto next = worker.ContinueWithOnMainThread([&](const Task<int>& t) {
    ranOn = std::this_thread::get_id();
    return t.Result() + 1;
  });
  // The worker being done does not mean its continuation has run, so the loop below drains until
  // it has.
  worker.Wait();
  // Nothing runs until the main loop drains.
  while (!next.IsCompleted()) MainThreadDispatcher::Drain();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(next.Result(), 42);
}

struct Target : Object {
  std::string name = "kept";
};

TEST(Ref, DestroyedTargetTestsAsNoneButStaysReadable) {
  auto owner = std::make_shared<Target>();
  Ref<Target> ref(owner);
  Ref<Target> fromRaw(owner.get());
  EXPECT_TRUE(ref);
  EXPECT_TRUE(ref == fromRaw);
  // Marked before the owner lets go; the name read below then depends on the reference keeping the
  // storage.
  ObjectAccess::MarkDestroyed(*owner);
  owner.reset();
  EXPECT_FALSE(ref);
  EXPECT_TRUE(ref == nullptr);
  // Tells a destroyed target from a reference that was never set, although both test false.
  EXPECT_FALSE(ref.IsNone());
  EXPECT_EQ(ref->name, "kept");
  EXPECT_FALSE(Ref<Target>());
}

TEST(Log, SecretsNeverReachASink) {
  LogCapture capture;
  // One secret is the start of the other. Masking "hunter2" first would leave "***2" in the line
  // and fail the exact text below.
  Log::SetSecrets({"hunter22", "hunter2"});
  Log::Error("sign-in with {} failed", "hunter22");
  Log::SetSecrets({});
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "sign-in with *** failed"));
  EXPECT_FALSE(capture.Contains("hunter2"));
}

TEST(Dispatcher, AThrowingCallbackIsLoggedAndTheRestRun) {
  MainThreadDispatcher::BindToCurrentThread();
  MainThreadDispatcher::Clear();
  LogCapture capture;
  int ran = 0;
  MainThreadDispatcher::Post([] { throw std::runtime_error("bad"); });
  MainThreadDispatcher::Post([&] { ++ran; });
  // The throwing callback counts too, hence 2 while ran is 1.
  EXPECT_EQ(MainThreadDispatcher::Drain(), 2u);
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(capture.Contains(LogLevel::Exception, "bad"));
}

}  // namespace
}  // namespace quarvel
