// Calls to one embedded backend apply in the order they were made, whether a call runs at once in
// its caller (nothing else pending) or waits behind other work on the backend's thread, and a
// caller never waits for another process's lock on the file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LocalFixture.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::LocalFixture;

// A write to "r/<id>" and the read issued right after it, without waiting in between, with what
// the read must find: the value of n, or -1 for no document.
struct Step {
  Task<void> write;
  Task<DocumentSnapshot> read;
  long expected;
};

std::vector<Step> WriteAndReadBack(DocumentStore& store, const std::string& id, long rounds) {
  std::vector<Step> steps;
  const DocumentReference document = store.Document("r/" + id);
  for (long i = 0; i < rounds; ++i) {
    steps.push_back({document.Set({{"n", i}}), document.Get(), i});
    steps.push_back({document.Update({{"n", i + 1000}}), document.Get(), i + 1000});
    steps.push_back(
        {store.Batch().Set(store.Document("r/other"), {{"n", i}}).Delete(document).Commit(), document.Get(), -1});
  }
  return steps;
}

void ExpectEachReadSeesItsWrite(const std::vector<Step>& steps) {
  for (std::size_t s = 0; s < steps.size(); ++s) {
    SCOPED_TRACE("step " + std::to_string(s));
    ASSERT_TRUE(Await(steps[s].write).IsCompletedSuccessfully()) << steps[s].write.GetError().message;
    ASSERT_TRUE(Await(steps[s].read).IsCompletedSuccessfully()) << steps[s].read.GetError().message;
    const DocumentSnapshot& found = steps[s].read.Result();
    if (steps[s].expected < 0) {
      EXPECT_FALSE(found.Exists());
    } else {
      EXPECT_EQ(found.GetInteger("n"), steps[s].expected);
    }
  }
}

TEST(CallOrder, AReadIssuedAfterAWriteSeesItWhateverIsAhead) {
  const struct {
    const char* name;
    std::function<std::vector<Task<QuerySnapshot>>(DocumentStore&)> ahead;
  } kCases[] = {
      {"nothing ahead", [](DocumentStore&) { return std::vector<Task<QuerySnapshot>>{}; }},
      {"a long batch and a query ahead",
       [](DocumentStore& store) {
         WriteBatch batch = store.Batch();
         for (int i = 0; i < 500; ++i) batch.Set(store.Document("bulk/" + std::to_string(i)), {{"i", i}});
         (void)batch.Set(store.Document("r/a"), {{"n", -2}}).Commit();
         return std::vector<Task<QuerySnapshot>>{store.Collection("bulk").Get()};
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LocalFixture fixture;
    auto store = fixture.Services().documents;
    const auto ahead = c.ahead(*store);
    ExpectEachReadSeesItsWrite(WriteAndReadBack(*store, "a", 20));
    for (const auto& query : ahead) EXPECT_EQ(Await(query).Result().Size(), 500u);
    // The work ahead did not land after the steps either.
    EXPECT_FALSE(Await(store->Document("r/a").Get()).Result().Exists());
  }
}

TEST(CallOrder, CallersOnSeveralThreadsEachSeeTheirOwnWrites) {
  LocalFixture fixture;
  auto store = fixture.Services().documents;
  constexpr int kThreads = 4;
  std::vector<std::vector<Step>> steps(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { steps[t] = WriteAndReadBack(*store, "t" + std::to_string(t), 30); });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    ExpectEachReadSeesItsWrite(steps[t]);
  }
}

// Another process holding the file's write lock: a read goes on at once, a write is left to the
// backend's thread, which waits for the lock, and a read issued after the write still sees it.
TEST(CallOrder, AWriteWhileAnotherProcessHoldsTheFileDoesNotWaitInItsCaller) {
  LocalFixture fixture;
  auto store = fixture.Services().documents;
  const DocumentReference document = store->Document("r/a");
  ASSERT_TRUE(Await(document.Set({{"n", 0}})).IsCompletedSuccessfully());

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(fixture.Options().databasePath.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  auto before = Await(document.Get());
  ASSERT_TRUE(before.IsCompletedSuccessfully()) << before.GetError().message;
  EXPECT_EQ(before.Result().GetInteger("n"), 0);
  auto write = document.Set({{"n", 1}});
  auto after = document.Get();
  // Had the write waited for the lock here, it would have given up after the busy timeout and
  // ended faulted by now.
  EXPECT_FALSE(write.IsCompleted());
  EXPECT_FALSE(after.IsCompleted());

  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_TRUE(Await(write).IsCompletedSuccessfully()) << write.GetError().message;
  ASSERT_TRUE(Await(after).IsCompletedSuccessfully()) << after.GetError().message;
  EXPECT_EQ(after.Result().GetInteger("n"), 1);
}

}  // namespace
}  // namespace quarvel
