// The concurrency harness: two and three processes of the admin tool or the app at once on one
// data folder; every process ends well and the stored records are exactly those of the same
// work done one process at a time.
#include <gtest/gtest.h>

#include "Harness.h"

namespace quarvel::testing {
namespace {

TEST(ConcurrencyHarness, WritersAtOnceKeepEveryRecord) {
  for (int processes : {2, 3}) {
    SCOPED_TRACE(std::to_string(processes) + " writers");
    const auto scratch = NewTempFolder("quarvel-concurrent-writes");
    const auto data = scratch / "data";
    ASSERT_EQ(RunToEnd(AdminCommand(data) + " records set records/start '{}'", scratch / "start.txt").exitCode, 0);
    constexpr int kWrites = 25;
    std::vector<std::string> commands;
    for (int p = 0; p < processes; ++p) {
      commands.push_back("i=0; while [ $i -lt " + std::to_string(kWrites) + " ]; do " + AdminCommand(data) +
                         " records set records/w" + std::to_string(p) + "-$i '{\"p\": " + std::to_string(p) +
                         ", \"i\": '$i'}' || exit 1; i=$((i+1)); done");
    }
    for (const auto& outcome : RunTogether(commands, scratch)) EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(IntegrityCheck(DatabaseOf(data)), "ok");
    StoreReader store(data);
    for (int p = 0; p < processes; ++p) {
      for (int i = 0; i < kWrites; ++i) {
        const auto fields = store.Read("records/w" + std::to_string(p) + "-" + std::to_string(i));
        EXPECT_TRUE(fields && *fields == FieldMap({{"p", Value(std::int64_t{p})}, {"i", Value(std::int64_t{i})}}))
            << "records/w" << p << "-" << i;
      }
    }
  }
}

TEST(ConcurrencyHarness, SeedsAtOnceGiveTheDemoDataOnce) {
  const auto reference = NewTempFolder("quarvel-concurrent-seed-reference");
  ASSERT_EQ(RunToEnd(AdminCommand(reference / "data") + " seed", reference / "seed.txt").exitCode, 0);
  const std::string seeded = StoredState(reference / "data", reference);
  for (int processes : {2, 3}) {
    SCOPED_TRACE(std::to_string(processes) + " seeds");
    const auto scratch = NewTempFolder("quarvel-concurrent-seed");
    const auto data = scratch / "data";
    // The first-run seed of the app and the admin tool's, at once on a folder that has nothing.
    std::vector<std::string> commands{AppCommand(data, "--frames 1")};
    for (int p = 1; p < processes; ++p) commands.push_back(AdminCommand(data) + " seed");
    for (const auto& outcome : RunTogether(commands, scratch)) EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(IntegrityCheck(DatabaseOf(data)), "ok");
    EXPECT_EQ(StoredState(data, scratch), seeded);
  }
}

TEST(ConcurrencyHarness, ModuleVisitsAtOnceAreEachCounted) {
  std::string findings;
  for (int processes : {2, 3}) {
    SCOPED_TRACE(std::to_string(processes) + " apps");
    const auto scratch = NewTempFolder("quarvel-concurrent-visits");
    const auto data = scratch / "data";
    ASSERT_EQ(RunToEnd(AppCommand(data, "--frames 1"), scratch / "seed.txt").exitCode, 0);
    std::vector<std::string> commands(static_cast<std::size_t>(processes),
                                      AppCommand(data, "--script tests/e2e/scripts/visits.txt"));
    for (const auto& outcome : RunTogether(commands, scratch)) EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(IntegrityCheck(DatabaseOf(data)), "ok");

    // Three visits of ColunaLombar per app, under one counter of today's date.
    const VisitRecords visits = StoredColunaLombarVisits(data);
    const int expected = 3 * processes;
    std::vector<std::string> entries;
    for (int i = 0; i < expected; ++i) entries.push_back(std::to_string(i));
    if (visits.count != expected || visits.completeEntries != entries) {
      findings += std::to_string(processes) + " apps: count " + std::to_string(visits.count) + ", complete entries " +
                  std::to_string(visits.completeEntries.size()) + " of " + std::to_string(expected) + "; ";
    }
  }
  EXPECT_TRUE(findings.empty()) << findings;
}

}  // namespace
}  // namespace quarvel::testing
