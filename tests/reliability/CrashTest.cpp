// The crash harness: the admin tool and the app on one data folder, killed with SIGKILL at random
// moments; after each kill the database must pass SQLite's integrity check, every write that was
// acknowledged must be there whole, and the next run must carry on from what is stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "Harness.h"

namespace quarvel::testing {
namespace {

// "ack N" lines of a writer loop.
std::vector<int> Acknowledged(const std::string& output) {
  std::vector<int> acks;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("ack ", 0) == 0) acks.push_back(std::stoi(line.substr(4)));
  }
  return acks;
}

// A shell loop writing records/<prefix>-0, -1, ... through the admin tool, acknowledging each
// after the tool said it was written.
std::string WriterLoop(const std::filesystem::path& data, const std::string& prefix, int count) {
  return "i=0; while [ $i -lt " + std::to_string(count) + " ]; do " + AdminCommand(data) + " records set records/" +
         prefix + "-$i '{\"writer\": \"" + prefix + "\", \"i\": '$i', \"text\": \"" + std::string(200, 'x') +
         "\"}' > /dev/null && echo ack $i; i=$((i+1)); done";
}

bool HoldsWrite(const std::optional<FieldMap>& fields, const std::string& prefix, int i) {
  return fields && fields->count("writer") && fields->at("writer") == Value(prefix) && fields->count("i") &&
         fields->at("i") == Value(std::int64_t{i}) && fields->count("text") &&
         fields->at("text") == Value(std::string(200, 'x'));
}

TEST(CrashHarness, AHundredKillsLoseNoAcknowledgedWrite) {
  const auto scratch = NewTempFolder("quarvel-crash-writes");
  const auto data = scratch / "data";
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(RunToEnd(WriterLoop(data, "first", 1), scratch / "first.txt").exitCode, 0);
  // Kills spread over about four writes, however long one takes on this machine and build.
  const auto oneWrite =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  unsigned seed = 0;
  std::mt19937 random = SeededRandom(seed);
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::uniform_int_distribution<long long> delayMicroseconds(0, std::max<long long>(100000, 4 * oneWrite));

  std::map<std::string, int> acknowledged;  // record prefix -> writes acknowledged
  int integrityFailures = 0;
  int roundsWithWrites = 0;
  for (int round = 0; round < 100; ++round) {
    const std::string prefix = "round" + std::to_string(round);
    const auto outcome = RunAndKillAfter(WriterLoop(data, prefix, 1000), scratch / "writer.txt",
                                         std::chrono::microseconds(delayMicroseconds(random)));
    acknowledged[prefix] = static_cast<int>(Acknowledged(outcome.output).size());
    if (acknowledged[prefix] > 0) ++roundsWithWrites;
    const std::string integrity = IntegrityCheck(DatabaseOf(data));
    if (integrity != "ok") {
      ++integrityFailures;
      ADD_FAILURE() << "after kill " << round << ": " << integrity;
    }
  }
  EXPECT_EQ(integrityFailures, 0);

  StoreReader store(data);
  int lost = 0;
  int total = 0;
  for (const auto& [prefix, count] : acknowledged) {
    for (int i = 0; i < count; ++i, ++total) {
      if (!HoldsWrite(store.Read("records/" + prefix + "-" + std::to_string(i)), prefix, i)) {
        ++lost;
        ADD_FAILURE() << "acknowledged write records/" << prefix << "-" << i << " is not stored whole";
      }
    }
    // The write in flight at the kill is there whole or not at all.
    const auto inFlight = store.Read("records/" + prefix + "-" + std::to_string(count));
    EXPECT_TRUE(!inFlight || HoldsWrite(inFlight, prefix, count)) << prefix;
  }
  EXPECT_EQ(lost, 0);
  EXPECT_GE(roundsWithWrites, 25) << "the kills should land among the writes, not all before them (" << total
                                  << " writes acknowledged)";
}

TEST(CrashHarness, SeedingKilledAnywhereIsCompletedByTheNextStart) {
  const auto scratch = NewTempFolder("quarvel-crash-seed");
  const auto reference = scratch / "reference";
  ASSERT_EQ(RunToEnd(AppCommand(reference, "--frames 1"), scratch / "reference.txt").exitCode, 0);
  const std::string seeded = StoredState(reference, scratch);
  ASSERT_NE(seeded.find("ana@clinicavitta.example"), std::string::npos) << seeded;

  unsigned seed = 0;
  std::mt19937 random = SeededRandom(seed);
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::uniform_int_distribution<int> delayMicroseconds(0, 800000);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto data = scratch / ("data" + std::to_string(round));
    const auto delay = std::chrono::microseconds(delayMicroseconds(random));
    const auto killed = RunAndKillAfter(AppCommand(data, "--frames 1"), scratch / "killed.txt", delay);
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us; its output:\n" + killed.output);
    std::error_code ec;
    if (std::filesystem::exists(DatabaseOf(data), ec)) {
      EXPECT_EQ(IntegrityCheck(DatabaseOf(data)), "ok");
    }
    const auto next = RunToEnd(AppCommand(data, "--frames 1"), scratch / "next.txt");
    EXPECT_EQ(next.exitCode, 0) << next.output;
    EXPECT_EQ(StoredState(data, scratch), seeded);
  }
}

TEST(CrashHarness, VisitsKilledAnywhereLeaveAStoreThatKeepsCounting) {
  const auto scratch = NewTempFolder("quarvel-crash-visits");
  const auto data = scratch / "data";
  ASSERT_EQ(RunToEnd(AppCommand(data, "--frames 1"), scratch / "seed.txt").exitCode, 0);
  const std::string visits = "--script tests/e2e/scripts/visits.txt";

  unsigned seed = 0;
  std::mt19937 random = SeededRandom(seed);
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::uniform_int_distribution<int> delayMicroseconds(0, 600000);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    (void)RunAndKillAfter(AppCommand(data, visits), scratch / "killed.txt",
                          std::chrono::microseconds(delayMicroseconds(random)));
    EXPECT_EQ(IntegrityCheck(DatabaseOf(data)), "ok");
    // The next run reads what the killed one left and goes on.
    const auto next = RunToEnd(AppCommand(data, visits), scratch / "next.txt");
    EXPECT_EQ(next.exitCode, 0) << next.output;
    EXPECT_EQ(next.output.find("damaged"), std::string::npos) << next.output;
    EXPECT_EQ(next.output.find("not recorded"), std::string::npos) << next.output;
  }
}

}  // namespace
}  // namespace quarvel::testing
