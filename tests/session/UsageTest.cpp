// Usage tracking of module visits: the stored layout under `user_access`, consecutive entries and
// counts, a counter read that is slow or fails, and the ways back that record nothing.
#include <gtest/gtest.h>

#include <chrono>

#include "SessionFixture.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneManager.h"
#include "session/ApplicationMenuController.h"
#include "session/UserAccessManager.h"

namespace quarvel::testing {
namespace {

using namespace std::chrono;

// Midnight UTC of a fixed day. The tests add hours and minutes to it, so dates and times do not
// depend on when they run.
const sys_days kDay = 2026y / 3 / 7;

// The path of the document that counts one module's visits on one day. Its segments must match
// what the code derives from the system text, device model and version set by SessionFixture,
// including the trailing space in "Android OS 11 ".
std::vector<std::string> Counter(const std::string& date = "07 03 2026", const std::string& scene = "ColunaLombar") {
  return {"user_access",      kDefaultEmail,   "Android",       "Android OS 11 ",
          "samsung SM-A225F", "Versao: 1.0.0", "Data: " + date, scene};
}

// Entries sit below their counter and are numbered from 0, so the next free id equals the stored
// count: with a count of 2 the next visit becomes "2".
std::vector<std::string> Entry(const std::string& id, const std::string& date = "07 03 2026") {
  auto path = Counter(date);
  path.push_back("Horarios");
  path.push_back(id);
  return path;
}

class Visits {
 public:
  explicit Visits(bool withFaults = false) : world(withFaults) {
    world.PutRecord(kDefaultEmail, Record("Quarvel", 0, {}));
    world.AddMainScene({.splash = false});
    world.AddModuleScene("ColunaLombar");
    world.AddModuleScene("Pe", /*notUsingUserManager=*/true);
    SetClock(kDay + 10h + 15min);
    world.Start();
    // This is an EXPECT because the ASSERT macros return from the enclosing function and cannot be
    // used in a constructor.
    EXPECT_TRUE(world.Until([&] { return world.Active(world.menuPanel); }));
  }
  void SetClock(system_clock::time_point now) {
    clock = now;
    // The hook reads the member on each call, so moving the clock between opening and closing is
    // enough to give the two times different values.
    UserAccessManager::utcNow = [this] { return clock; };
  }
  // Goes through the menu's own loading method and not the runner, so the state the menu keeps
  // about an open module is set too.
  void Open(const std::string& scene = "ColunaLombar") {
    world.menu()->LoadApplicationScene(scene);
    world.Settle(2);
    ASSERT_EQ(SceneManager::GetActiveScene()->name(), scene);
  }
  void Escape() {
    world.runner.input().TapKey(KeyCode::Escape);
    world.Settle(3);
    ASSERT_EQ(SceneManager::GetActiveScene()->name(), "Main");
    // Being back in "Main" is not enough. The menu panel must be visible again before the test
    // goes on.
    ASSERT_TRUE(world.Until([&] { return world.Active(world.menuPanel); }));
  }
  [[nodiscard]] double Count(const std::string& date = "07 03 2026") {
    // -1 stands for a counter, or a count field, that is not there. It cannot be confused with a
    // count of 0.
    return world.ReadDocument(Counter(date)).GetNumber("count").value_or(-1);
  }
  [[nodiscard]] std::pair<std::string, std::string> Times(const std::string& id,
                                                          const std::string& date = "07 03 2026") {
    auto entry = world.ReadDocument(Entry(id, date));
    return {entry.GetString("openApp").value_or("-"), entry.GetString("closeApp").value_or("-")};
  }

  SessionFixture world;
  system_clock::time_point clock;
};

// The first visit finds no counter, becomes entry "0" and sets the count to 1. The next two become
// "1" and "2" and leave it at 3. In the loop the clock is set before opening and not moved again,
// so both times of an entry are equal.
TEST(UsageTracking, EachVisitAddsTheNextEntryAndCountsIt) {
  Visits visits;
  visits.Open();
  visits.SetClock(kDay + 10h + 42min);
  visits.Escape();
  EXPECT_EQ(visits.Count(), 1);
  EXPECT_EQ(visits.Times("0"), std::make_pair(std::string("10:15"), std::string("10:42")));
  EXPECT_TRUE(MenuController::isUsingModule);

  for (int minute : {50, 55}) {
    visits.SetClock(kDay + 11h + minutes(minute));
    visits.Open();
    visits.Escape();
  }
  EXPECT_EQ(visits.Count(), 3);
  EXPECT_EQ(visits.Times("0").first, "10:15");  // earlier entries untouched
  EXPECT_EQ(visits.Times("1"), std::make_pair(std::string("11:50"), std::string("11:50")));
  EXPECT_EQ(visits.Times("2"), std::make_pair(std::string("11:55"), std::string("11:55")));
  EXPECT_FALSE(visits.world.ReadDocument(Entry("3")).Exists());
}

// The visit opens at 23:59 on the 7th and closes at 00:03 on the 8th. Both times go into one entry
// under the 7th, and no counter appears for the 8th.
TEST(UsageTracking, AVisitOverMidnightIsFiledUnderItsOpeningDay) {
  Visits visits;
  visits.SetClock(kDay + 23h + 59min);
  visits.Open();
  visits.SetClock(kDay + days(1) + 0h + 3min);
  visits.Escape();
  EXPECT_EQ(visits.Count("07 03 2026"), 1);
  EXPECT_EQ(visits.Times("0"), std::make_pair(std::string("23:59"), std::string("00:03")));
  EXPECT_FALSE(visits.world.ReadDocument(Counter("08 03 2026")).Exists());
}

TEST(UsageTracking, ACloseBeforeTheCounterReadEndedNeverOverwrites) {
  Visits visits(/*withFaults=*/true);
  visits.Open();
  visits.Escape();
  visits.Open();
  visits.Escape();
  ASSERT_EQ(visits.Count(), 2);
  const auto reads = visits.world.plan->Calls(BackendOperation::GetDocument);
  // Calls gives the number of reads so far, so reads + 1 picks the very next one: the counter read
  // made when the module opens.
  auto held = visits.world.plan->Hold(BackendOperation::GetDocument, reads + 1);
  visits.SetClock(kDay + 12h);
  visits.Open();
  // Closing before the read has started would test a different case, so the test waits until the
  // read is really held.
  ASSERT_TRUE(visits.world.Until([&] { return held->Reached(); }));
  visits.SetClock(kDay + 12h + 5min);
  visits.Escape();  // closed while the count is still unknown
  EXPECT_EQ(UserAccessManager::accessCount.count, 0);
  // At this point the close has been requested but the count is unknown. Taking the 0 in
  // accessCount for the stored count would overwrite entry "0"; the visit has to end up as "2",
  // with the count going from 2 to 3.
  held->Release();
  visits.world.Settle(3);
  EXPECT_EQ(UserAccessManager::accessCount.count, 0);  // the late read leaves the closed visit's 0
  EXPECT_EQ(visits.Count(), 3);
  EXPECT_EQ(visits.Times("0").first, "10:15");
  EXPECT_EQ(visits.Times("1").first, "10:15");
  EXPECT_EQ(visits.Times("2"), std::make_pair(std::string("12:00"), std::string("12:05")));
}

TEST(UsageTracking, AFailedCounterReadIsReadAgainAtTheClose) {
  Visits visits(/*withFaults=*/true);
  visits.Open();
  visits.Escape();
  const auto reads = visits.world.plan->Calls(BackendOperation::GetDocument);
  // Only the read at opening fails. The one made at the close gets through and finds a count of 1,
  // so the visit is stored as "1" and entry "0" keeps its times.
  visits.world.plan->Fault(BackendOperation::GetDocument, reads + 1, 14, "counter unavailable");
  visits.Open();
  visits.world.Settle(2);
  EXPECT_TRUE(visits.world.log.Contains(LogLevel::Error, "counter unavailable"));
  visits.Escape();
  EXPECT_EQ(visits.Count(), 2);
  EXPECT_EQ(visits.Times("1").first, "10:15");
  EXPECT_EQ(visits.Times("0").first, "10:15");
}

TEST(UsageTracking, AVisitWhoseCounterCannotBeReadAtAllWritesNothing) {
  Visits visits(/*withFaults=*/true);
  visits.Open();
  visits.Escape();
  visits.world.plan->Fault(BackendOperation::GetDocument, FaultPlan::kEveryCall, 14, "counter unavailable");
  visits.Open();
  // The key is tapped directly because Escape() also asserts that the menu comes back, and here
  // every document read through the services fails.
  visits.world.runner.input().TapKey(KeyCode::Escape);
  ASSERT_TRUE(visits.world.Until([&] { return UserAccessManager::Pending().IsCompleted(); }));
  visits.world.Settle(2);
  visits.world.plan->Clear();
  EXPECT_EQ(visits.Count(), 1);
  EXPECT_FALSE(visits.world.ReadDocument(Entry("1")).Exists());
  EXPECT_TRUE(visits.world.log.Contains(LogLevel::Error, "not recorded"));
}

TEST(UsageTracking, AStoredCountThatIsNoWholeNumberIsReportedAndNothingIsWritten) {
  const struct {
    const char* name;
    Value count;
  } kCases[] = {
      {"negative", Value(-2.0)},
      {"fractional", Value(1.5)},
      {"text", Value("1")},
      {"beyond 2^53", Value(1e16)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Visits visits;
    // The bad count is stored before the module opens, so the visit meets it as existing data.
    // Each case has its own Visits and therefore a fresh folder.
    ASSERT_TRUE(visits.world.services.documents->Document(ResourcePath(Counter()).ToString())
                    .Set({{"count", c.count}})
                    .WaitFor(std::chrono::seconds(10)));
    visits.Open();
    visits.Escape();
    ASSERT_TRUE(visits.world.Until([&] { return UserAccessManager::Pending().IsCompleted(); }));
    EXPECT_TRUE(visits.world.log.Contains(LogLevel::Error, "not a whole number of visits"));
    EXPECT_EQ(*visits.world.ReadDocument(Counter()).Get("count"), c.count);
    // These are the ids a mishandled count could lead to: 0 or 1 from a fallback or a parsed text,
    // and the others from the stored numbers themselves, 1e16 written out in full.
    for (const char* id : {"0", "1", "-2", "1.5", "10000000000000000"}) {
      EXPECT_FALSE(visits.world.ReadDocument(Entry(id)).Exists()) << id;
    }
  }
}

TEST(UsageTracking, TheEntryAndTheCountAreWrittenTogetherOrNotAtAll) {
  Visits visits(/*withFaults=*/true);
  visits.Open();
  visits.Escape();
  ASSERT_EQ(visits.Count(), 1);
  // A refused write stores neither; a busy store is tried again.
  const auto commits = visits.world.plan->Calls(BackendOperation::CommitBatch);
  // The next commit is refused with Internal and not repeated, so that visit is lost: the count
  // stays 1 and there is no entry "1".
  visits.world.plan->Fault(BackendOperation::CommitBatch, commits + 1, static_cast<int>(DocumentError::Internal),
                           "disk I/O error");
  visits.Open();
  visits.Escape();
  ASSERT_TRUE(visits.world.Until([&] { return UserAccessManager::Pending().IsCompleted(); }));
  EXPECT_TRUE(visits.world.log.Contains(LogLevel::Error, "disk I/O error"));
  EXPECT_EQ(visits.Count(), 1);
  EXPECT_FALSE(visits.world.ReadDocument(Entry("1")).Exists());

  // The third visit's first commit is number commits + 2 and fails as Unavailable. The attempt
  // after it succeeds, so the count becomes 2 and the visit takes id "1", which the refused one
  // left free.
  visits.world.plan->Fault(BackendOperation::CommitBatch, commits + 2, static_cast<int>(DocumentError::Unavailable),
                           "database is locked");
  visits.Open();
  visits.Escape();
  ASSERT_TRUE(visits.world.Until([&] { return UserAccessManager::Pending().IsCompleted(); }));
  EXPECT_EQ(visits.Count(), 2);
  EXPECT_TRUE(visits.world.ReadDocument(Entry("1")).Exists());
}

TEST(UsageTracking, WaysBackThatRecordNothing) {
  Visits visits;
  visits.Open("Pe");  // notUsingUserManager
  visits.Escape();
  visits.Open();
  // Calling the return method directly leaves the module without the Escape key. Unlike a visit
  // closed with Escape, this one stores nothing, though isUsingModule is still set.
  Engine::FindObjectOfType<ApplicationMenuController>()->ReturnToQuarvelMenu();
  visits.world.Settle(3);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Main");
  EXPECT_TRUE(MenuController::isUsingModule);
  EXPECT_FALSE(visits.world.ReadDocument(Counter()).Exists());
  EXPECT_FALSE(visits.world.ReadDocument(Counter("07 03 2026", "Pe")).Exists());
}

}  // namespace
}  // namespace quarvel::testing
