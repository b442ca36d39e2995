/*
 * Fills a document store with made-up app visits whose times, devices and daily volumes follow one
 * seeded random sequence. GenerateVisits checks the plan, builds the client, module and account
 * lists, optionally adds missing user records, and shares the visits out over the days. Each day's
 * entries are grouped in memory by counter path, then numbered on from the stored count and queued
 * in Writer, which commits in batches. Writes still queued at the end reach the store only through
 * the final Flush.
 */
#include "admintool/VisitGenerator.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "platform/core/Strings.h"
#include "platform/core/Task.h"
#include "records/DemoSeed.h"
#include "records/UsageText.h"
#include "records/UserUtils.h"
#include "report/UsageReport.h"

namespace quarvel::admintool {

namespace {

// splitmix64: the same sequence on every platform, unlike the standard distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Adds a fixed odd step to the state, then mixes a copy, so the state itself never depends on
  // the mixing. Unsigned wraparound is intended.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must be above 0, since it is the divisor.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
  // is at least 0 and always below 1.
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }

 private:
  std::uint64_t state_;
};

struct Device {
  const char* operatingSystem;
  const char* model;
};

// Texts as devices report them; the stored segments are cut as the app cuts them.
constexpr Device kDevices[] = {
    {"Android OS 13 / API-33 (TP1A.220624.014/A515FXXU7HWB1)", "samsung SM-A515F"},
    {"Android OS 12 / API-31 (SP1A.210812.016)", "motorola moto g(60)"},
    {"iOS 17.2", "iPhone14,2"},
    {"iPadOS 16.7 / iOS 16.7", "iPad13,1"},
    {"Windows 11  (10.0.22631) 64bit", "Desktop/ASUS"},
};
constexpr const char* kVersions[] = {"1.4.0", "1.5.0", "1.5.1"};

// Wraps any minute count into one day: 1450 becomes 10 and gives "00:10". The second modulo brings
// negative values into range.
std::string Clock(int minutes) {
  minutes = ((minutes % 1440) + 1440) % 1440;
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
  return text;
}

// 9999-12-31 as days since 1970-01-01.
constexpr std::int64_t kLastDay = 2932896;

// "dd MM yyyy", from the calendar day itself: a clock's time point in nanoseconds would overflow
// for days a few centuries away.
std::string StoredDate(report::UtcDay day) {
  // The fixed cuts need a four-digit year, which CheckVisitPlan's upper limit preserves:
  // "2026-11-01" becomes "01 11 2026".
  const std::string iso = report::FormatIsoDay(day);  // yyyy-mm-dd
  return iso.substr(8, 2) + " " + iso.substr(5, 2) + " " + iso.substr(0, 4);
}

// Collects writes and commits them whenever 2000 are waiting. There is no flush on destruction, so
// the owner must call Flush after the last Set.
class Writer {
 public:
  explicit Writer(DocumentStore& store) : store_(store), batch_(store.Batch()) {}
  Status Set(const DocumentReference& document, FieldMap fields) {
    batch_.Set(document, std::move(fields));
    // An error returned here may concern writes queued by earlier calls, not just this one.
    return batch_.Size() >= kBatchWrites ? Flush() : OkStatus();
  }
  Status Flush() {
    if (batch_.Size() == 0) return OkStatus();
    auto written = WaitForResult(batch_.Commit(), "write the generated visits");
    // The batch is replaced before the result is checked, so a failed batch is dropped and not
    // sent again by a later Flush.
    batch_ = store_.Batch();
    if (!written.Ok()) return written.GetError();
    return OkStatus();
  }

 private:
  static constexpr std::size_t kBatchWrites = 2000;
  DocumentStore& store_;
  WriteBatch batch_;
};

}  // namespace

Status CheckVisitPlan(const VisitPlan& plan) {
  const auto first = report::ParseIsoDay(plan.firstDay);
  if (!first) return Error(errc::kInvalidArgument, "the first day is not a date like 2026-11-01: " + plan.firstDay);
  // Zero visits pass: the day loop then creates no entries, and the counter with the impossible
  // date is skipped too.
  if (plan.visits < 0 || plan.accounts < 1 || plan.clients < 1 || plan.days < 1) {
    return Error(errc::kInvalidArgument, "visits, accounts, clients and days must be positive");
  }
  // The stored date has four digits for the year.
  if (static_cast<std::int64_t>(*first) + plan.days - 1 > kLastDay) {
    return Error(errc::kInvalidArgument,
                 "the " + std::to_string(plan.days) + " days from " + plan.firstDay + " run past 9999-12-31");
  }
  return OkStatus();
}

Result<GeneratedVisits> GenerateVisits(DocumentStore& store, const VisitPlan& plan) {
  if (Status checked = CheckVisitPlan(plan); !checked.Ok()) return checked.GetError();
  const auto first = report::ParseIsoDay(plan.firstDay);
  std::vector<std::string> clients;
  for (int i = 0; i < plan.clients; ++i) {
    clients.push_back(i < static_cast<int>(std::size(kDemoClients)) ? std::string(kDemoClients[i])
                                                                    : "ClinicaGerada" + std::to_string(i + 1));
  }
  std::vector<std::string> modules;
  FieldMap allModules;
  for (const auto& [key, name] : UserUtils::GetModuleNameDictionary()) {
    modules.push_back(key);
    allModules.emplace(key, true);
  }
  std::vector<std::string> accounts;
  for (int i = 0; i < plan.accounts; ++i) {
    // Accounts go round the clients in turn: 40 accounts over 4 clients give 10 each. With fewer
    // accounts than clients, the later clients get none.
    const std::string& client = clients[static_cast<std::size_t>(i % plan.clients)];
    accounts.push_back("visitante" + std::to_string(i + 1) + "@" + AsciiLower(client) + ".example");
  }

  Writer writer(store);
  if (plan.records) {
    for (int i = 0; i < plan.accounts; ++i) {
      const DocumentReference record = store.Collection(report::kRecordsCollection).Document(accounts[i]);
      auto existing = WaitForResult(record.Get(), "read " + record.Path());
      if (!existing.Ok()) return existing.GetError();
      // A record that already exists keeps its contents; only missing ones are written.
      if (existing.Value().Exists()) continue;
      const FieldMap info{{"client", clients[static_cast<std::size_t>(i % plan.clients)]}, {"role", 2}};
      if (Status s = writer.Set(record, {{"info", Value(info)}, {"modules", Value(allModules)}}); !s.Ok())
        return s.GetError();
    }
  }

  GeneratedVisits made;
  // One sequence serves the day weights first and then every visit, so adding, removing or
  // reordering a draw changes all the data after it for the same seed.
  Random random(plan.seed);
  // One day at a time: a day's counters, with the entries each gets, then their writes.
  auto writeDay = [&](const std::map<std::vector<std::string>, std::vector<FieldMap>>& counters) -> Status {
    for (const auto& [segments, entries] : counters) {
      const DocumentReference counter = store.Document(ResourcePath(segments).ToString());
      auto existing = WaitForResult(counter.Get(), "read " + counter.Path());
      if (!existing.Ok()) return existing.GetError();
      // Numbering goes on from the stored count: with 7 stored, three entries become documents 7,
      // 8 and 9 and the count becomes 10.
      double count = existing.Value().GetNumber("count").value_or(0.0);
      for (const auto& entry : entries) {
        if (Status s = writer.Set(counter.Collection(report::kEntriesCollection)
                                      .Document(std::to_string(static_cast<std::int64_t>(count))),
                                  entry);
            !s.Ok())
          return s;
        count += 1;
      }
      // Queued after its entries, so a count is never committed in an earlier batch than the
      // entries it covers.
      if (Status s = writer.Set(counter, {{"count", Value(count)}}); !s.Ok()) return s;
      ++made.counters;
    }
    return OkStatus();
  };
  // The date text is passed apart from the day, so that the impossible date can be paired with a
  // real day's version. An account always keeps the same device.
  auto counterOf = [&](int account, report::UtcDay day, int module, const std::string& date) {
    const Device& device = kDevices[static_cast<std::size_t>(account) % std::size(kDevices)];
    // Splits the period into thirds: over 30 days, offsets 0 to 9 use the first version, 10 to 19
    // the second and 20 to 29 the third. The factor 3 must match the length of kVersions.
    const std::size_t version = std::min<std::size_t>(
        std::size(kVersions) - 1, static_cast<std::size_t>((day - *first) * 3 / std::max(1, plan.days)));
    return std::vector<std::string>{report::kUsageCollection,
                                    accounts[static_cast<std::size_t>(account)],
                                    usage::CheckSystem(device.operatingSystem),
                                    usage::DefineSubstring(device.operatingSystem),
                                    usage::DefineSubstring(device.model),
                                    std::string("Versao: ") + kVersions[version],
                                    "Data: " + date,
                                    modules[static_cast<std::size_t>(module)]};
  };

  // Weekends see about a third of a weekday's visits; the days' shares add up to the plan's total.
  std::vector<double> weights;
  double weightSum = 0;
  for (int d = 0; d < plan.days; ++d) {
    // Day 0, 1970-01-01, was a Thursday, which is 3 when Monday is 0; hence the + 3. The second
    // modulo handles days before 1970.
    const int weekday = static_cast<int>(((static_cast<std::int64_t>(*first + d) + 3) % 7 + 7) % 7);  // Monday 0
    weights.push_back((weekday >= 5 ? 0.35 : 1.0) * (0.8 + 0.4 * random.Unit()));
    weightSum += weights.back();
  }
  std::int64_t planned = 0;
  double cumulative = 0;
  for (int d = 0; d < plan.days; ++d) {
    const report::UtcDay day = *first + d;
    const std::string date = StoredDate(day);
    cumulative += weights[static_cast<std::size_t>(d)];
    // Rounding the running total, not each day's share, keeps errors from adding up, and the last
    // day takes the exact total: 10 visits over three equal days give 3, 3 and 4.
    const std::int64_t upTo =
        d + 1 == plan.days ? plan.visits
                           : static_cast<std::int64_t>(static_cast<double>(plan.visits) * cumulative / weightSum);
    const std::int64_t today = std::max<std::int64_t>(0, upTo - planned);
    planned += today;
    std::map<std::vector<std::string>, std::vector<FieldMap>> counters;
    for (std::int64_t v = 0; v < today; ++v) {
      // Squared: a few accounts visit far more than the rest, as in real use.
      const double u = random.Unit();
      // With 40 accounts, u = 0.5 gives account 10, so about half of the visits fall to the first
      // ten.
      const int account = std::min(plan.accounts - 1, static_cast<int>(u * u * plan.accounts));
      const int module = random.Below(static_cast<int>(modules.size()));
      // Opens from 07:00 to 21:59 and lasts 1 to 60 minutes, so an ordinary visit closes by 22:59
      // and never crosses midnight.
      int open = 7 * 60 + random.Below(15 * 60);
      int minutes = 1 + random.Below(60);
      if (random.Below(1000) < plan.midnightPerMille) {
        open = 23 * 60 + random.Below(60);
        // Time left until midnight plus 1 to 45 minutes: opened at 23:45 with a draw of 9, it
        // lasts 25 minutes and closes at 00:10. The entry stays under its opening day.
        minutes = (24 * 60 - open) + 1 + random.Below(45);
        ++made.midnight;
      }
      FieldMap entry{{"openApp", Clock(open)}, {"closeApp", Clock(open + minutes)}};
      if (random.Below(1000) < plan.malformedPerMille) {
        // Four different kinds of damage: an empty time, a missing field, a time out of range, and
        // a number where text is usual. A visit across midnight can be hit too and then counts in
        // both totals.
        switch (random.Below(4)) {
          case 0:
            entry["openApp"] = "";
            break;
          case 1:
            entry.erase("closeApp");
            break;
          case 2:
            entry["closeApp"] = "24:61";
            break;
          default:
            entry["openApp"] = Value(static_cast<std::int64_t>(open));
            break;
        }
        ++made.malformed;
      }
      counters[counterOf(account, day, module, date)].push_back(std::move(entry));
      ++made.visits;
    }
    if (Status s = writeDay(counters); !s.Ok()) return s.GetError();
  }
  // A counter under a date that does not exist, as a damaged or hand-edited store may hold.
  if (plan.visits > 0) {
    std::map<std::vector<std::string>, std::vector<FieldMap>> odd;
    auto segments = counterOf(0, *first, 0, "31 02 " + report::FormatIsoDay(*first).substr(0, 4));
    odd[segments] = {FieldMap{{"openApp", "10:00"}, {"closeApp", "10:30"}},
                     FieldMap{{"openApp", "11:00"}, {"closeApp", "11:05"}}};
    if (Status s = writeDay(odd); !s.Ok()) return s.GetError();
    made.unexpected += 2;
    // Takes back the increment made by writeDay, so the total covers only counters under valid
    // dates.
    --made.counters;
  }
  if (Status s = writer.Flush(); !s.Ok()) return s.GetError();
  return made;
}

}  // namespace quarvel::admintool
