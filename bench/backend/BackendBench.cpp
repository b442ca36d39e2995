// The embedded backend beside the same SQL run directly on the same file: get by id, set, and
// the two user lists (all records ordered by info.client; info.client = X and info.role = 2) at
// 1,000, 10,000 and 100,000 records. Each client has about ten users, so the filtered list
// returns about the same few records at every size. The run ends with the ratio of each call to
// its direct SQL in the same run, and the cores it had (run it under taskset for one core).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sqlite3.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/local/DocumentSql.h"
#include "platform/backend/local/LocalBackend.h"

namespace quarvel {
namespace {

// The statements the backend runs, so the direct runs time the same SQL: the user lists' index
// (the one the session asks for) and the queries it serves.
using local::kGetDocument;
using local::kSetDocument;

// The same list feeds MakeDocumentIndexSql below and the backend's documentIndexes in Store, so a
// change here moves both sides together. BM_ListClientUsersDirectSql binds its values in this
// order, client before role.
const std::vector<FieldPath> kUserListFields = {FieldPath("info.client"), FieldPath("info.role")};

// Built during static initialization, which runs top to bottom within one source file, so it must
// stay below kUserListFields.
const local::DocumentIndexSql kUserListSql = *local::MakeDocumentIndexSql(kUserListFields);

// Also fixes the row count the filtered lists check. Record counts must be multiples of it, or the
// last client would have fewer users and a draw of that client would abort the run.
constexpr int kUsersPerClient = 10;

std::string Email(long i) {
  return "user" + std::to_string(i) + "@client" + std::to_string(i / kUsersPerClient) + ".example";
}
std::string Client(long i) { return "Client" + std::to_string(i / kUsersPerClient); }

// The first record of each client gets role 1 and the other nine role 2: of records 30 to 39, only
// 30 has role 1. The set benchmarks overwrite records with the same client and role, so the lists
// read from the same store afterwards keep their row counts.
FieldMap Record(long i) {
  return {{"info", Value{{"client", Client(i)}, {"role", i % kUsersPerClient == 0 ? 1 : 2}}},
          {"modules", Value{{"ColunaLombar", true}, {"ManequimOralMenor", i % 2 == 0}, {"Pe", true}}}};
}

// One populated store per size, kept for the whole run.
struct Store {
  std::filesystem::path folder;
  std::shared_ptr<LocalBackend> backend;
  sqlite3* direct = nullptr;

  explicit Store(long records) {
    // The process id keeps simultaneous runs apart, and the record count keeps the sizes of one
    // run apart.
    folder = std::filesystem::temp_directory_path() /
             ("quarvel-bench-" + std::to_string(::getpid()) + "-" + std::to_string(records));
    std::filesystem::remove_all(folder);
    LocalBackendOptions options;
    options.databasePath = folder / "bench.sqlite";
    options.storagePath = folder / "storage";
    options.documentIndexes = {kUserListFields};
    // Must come before the direct connection is opened: that one is opened without
    // SQLITE_OPEN_CREATE and needs an existing file.
    backend = LocalBackend::Create(options);
    auto documents = backend->Services().documents;
    // Filled in batches of at most 5,000: 1,000 records make one short batch, 100,000 make twenty.
    // Each commit is awaited before the next batch is built, and a failed one ends the process
    // rather than leave a partly filled store to be timed.
    for (long start = 0; start < records; start += 5000) {
      WriteBatch batch = documents->Batch();
      for (long i = start; i < std::min(records, start + 5000); ++i) {
        batch.Set(documents->Document("user_sheets/" + Email(i)), Record(i));
      }
      auto commit = batch.Commit();
      commit.Wait();
      if (!commit.IsCompletedSuccessfully()) std::abort();
    }
    sqlite3_open_v2(options.databasePath.c_str(), &direct, SQLITE_OPEN_READWRITE, nullptr);
    // The backend holds its own connection to this file, so a lock met here is waited on for up to
    // five seconds instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(direct, 5000);
    // The same connection settings as the backend's own (which checkpoints on a thread of its own).
    sqlite3_exec(direct,
                 "PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536; PRAGMA mmap_size=268435456; "
                 "PRAGMA wal_autocheckpoint=0",
                 nullptr, nullptr, nullptr);
  }
  ~Store() {
    // Both sides let go of the database before its folder is deleted.
    sqlite3_close(direct);
    backend.reset();
    std::filesystem::remove_all(folder);
  }
};

// Every benchmark starts on a checkpointed file, so no variant reads through a WAL that an
// earlier one left behind.
Store& StoreOf(long records) {
  static std::map<long, std::unique_ptr<Store>> stores;  // benchmark process only
  // The first request for a size inserts a null pointer, which the next line fills. Benchmarks
  // call StoreOf before their timed loop, so neither the filling nor the checkpoint is measured,
  // and later calls for that size reuse the store.
  auto& store = stores[records];
  if (!store) store = std::make_unique<Store>(records);
  store->backend->Flush().Wait();
  // TRUNCATE copies the whole log into the database file and then cuts the log to zero bytes. It
  // runs only once the backend's flush has been awaited.
  sqlite3_exec(store->direct, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  return *store;
}

// The caller owns the statement and must finalize it. The benchmarks prepare once, outside the
// timed loop, so parsing and planning are not part of the direct figures.
sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
  return statement;
}

// A record (or client) number in [0, count).
long Draw(std::mt19937& random, long count) { return static_cast<long>(random() % static_cast<unsigned long>(count)); }

// SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because callers pass
// temporaries such as Email(i) that are gone before the statement is stepped. Parameter indexes
// start at 1.
void Bind(sqlite3_stmt* s, int index, const std::string& text) {
  sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void BM_GetById(benchmark::State& state) {
  Store& store = StoreOf(state.range(0));
  auto documents = store.backend->Services().documents;
  // The direct variant uses the same seed, so both sides draw the same sequence of records. The
  // set and filtered list pairs do likewise with seeds of their own.
  std::mt19937 random(1);
  for (auto _ : state) {
    const long i = Draw(random, state.range(0));
    auto task = documents->Document("user_sheets/" + Email(i)).Get();
    task.Wait();
    benchmark::DoNotOptimize(task.Result().GetString("info.client"));
  }
}

void BM_GetByIdDirectSql(benchmark::State& state) {
  Store& store = StoreOf(state.range(0));
  sqlite3_stmt* s = Prepare(store.direct, kGetDocument);
  std::mt19937 random(1);
  for (auto _ : state) {
    const long i = Draw(random, state.range(0));
    Bind(s, 1, "user_sheets");
    Bind(s, 2, Email(i));
    if (sqlite3_step(s) != SQLITE_ROW) std::abort();
    // The text pointer is valid only until the statement is stepped, reset or finalized, so it is
    // used before the reset.
    benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
}

void BM_Set(benchmark::State& state) {
  Store& store = StoreOf(state.range(0));
  auto documents = store.backend->Services().documents;
  std::mt19937 random(2);
  for (auto _ : state) {
    const long i = Draw(random, state.range(0));
    auto task = documents->Document("user_sheets/" + Email(i)).Set(Record(i));
    task.Wait();
    if (!task.IsCompletedSuccessfully()) std::abort();
  }
}

// Sets issued back to back and awaited together: the cost of one set without the two thread
// hand-offs of a lone call.
void BM_SetPipelined(benchmark::State& state) {
  Store& store = StoreOf(state.range(0));
  auto documents = store.backend->Services().documents;
  std::mt19937 random(4);
  // PrintRatios divides this benchmark's time by a literal 64, so the two must change together.
  constexpr int kInFlight = 64;
  for (auto _ : state) {
    std::vector<Task<void>> tasks;
    tasks.reserve(kInFlight);
    for (int k = 0; k < kInFlight; ++k) {
      const long i = Draw(random, state.range(0));
      // A group may draw the same record twice. The order of those two sets does not matter, since
      // Record(i) gives equal contents for equal numbers.
      tasks.push_back(documents->Document("user_sheets/" + Email(i)).Set(Record(i)));
    }
    for (auto& task : tasks) task.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kInFlight);
}

void BM_SetDirectSql(benchmark::State& state) {
  Store& store = StoreOf(state.range(0));
  sqlite3_stmt* s = Prepare(store.direct, kSetDocument);
  std::mt19937 random(2);
  for (auto _ : state) {
    const long i = Draw(random, state.range(0));
    const std::string data = "{\"info\":{\"client\":\"" + Client(i) +
                             "\",\"role\":" + (i % kUsersPerClient == 0 ? "1" : "2") +
                             "},\"modules\":{\"ColunaLombar\":true,\"ManequimOralMenor\":true,\"Pe\":true}}";
    Bind(s, 1, "user_sheets");
    Bind(s, 2, Email(i));
    Bind(s, 3, data);
    // No transaction is opened around the loop, so each step commits by itself, like a lone set.
    if (sqlite3_step(s) != SQLITE_DONE) std::abort();
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
}

void BM_ListOrderedByClient(benchmark::State& state) {
  Store& store = StoreOf(state.range(0));
  auto documents = store.backend->Services().documents;
  for (auto _ : state) {
    auto task = documents->Collection("user_sheets").OrderBy("info.client").Get();
    task.Wait();
    std::size_t bytes = 0;
    for (const auto& document : task.Result()) bytes += document.Id().size();
    // Every stored record has to come back; a short list would make the time meaningless, so it
    // aborts.
    if (task.Result().Size() != static_cast<std::size_t>(state.range(0))) std::abort();
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_ListOrderedByClientDirectSql(benchmark::State& state) {
  Store& store = StoreOf(state.range(0));
  sqlite3_stmt* nulls = Prepare(store.direct, kUserListSql.nulls.c_str());
  sqlite3_stmt* ordered = Prepare(store.direct, kUserListSql.ordered.c_str());
  for (auto _ : state) {
    std::size_t bytes = 0;
    // The direct list is two statements run one after the other, each taking the collection as its
    // only bound value. Both are reset on every pass so that they can run again.
    for (sqlite3_stmt* s : {nulls, ordered}) {
      Bind(s, 1, "user_sheets");
      // Read every column, as the backend does.
      const int columns = sqlite3_column_count(s);
      while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
          benchmark::DoNotOptimize(sqlite3_column_text(s, c));
          // Asked for after sqlite3_column_text, so it gives the length of the text form just
          // produced.
          bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, c));
        }
      }
      sqlite3_reset(s);
    }
    benchmark::DoNotOptimize(bytes);
  }
  sqlite3_finalize(nulls);
  sqlite3_finalize(ordered);
}

void BM_ListClientUsers(benchmark::State& state) {
  Store& store = StoreOf(state.range(0));
  auto documents = store.backend->Services().documents;
  std::mt19937 random(3);
  // 1,000 records give 100 clients, so the draws are Client0 to Client99.
  const long clients = state.range(0) / kUsersPerClient;
  for (auto _ : state) {
    const long client = Draw(random, clients);
    auto task = documents->Collection("user_sheets")
                    .WhereEqualTo("info.client", "Client" + std::to_string(client))
                    .WhereEqualTo("info.role", 2)
                    .Get();
    task.Wait();
    // Nine of a client's ten users have role 2; the first has role 1.
    if (task.Result().Size() != kUsersPerClient - 1) std::abort();
  }
}

void BM_ListClientUsersDirectSql(benchmark::State& state) {
  Store& store = StoreOf(state.range(0));
  // This entry tests both index fields, so it takes three values: the collection, the client and
  // the role.
  sqlite3_stmt* s = Prepare(store.direct, kUserListSql.equal[1].c_str());
  std::mt19937 random(3);
  const long clients = state.range(0) / kUsersPerClient;
  for (auto _ : state) {
    const long client = Draw(random, clients);
    Bind(s, 1, "user_sheets");
    Bind(s, 2, "Client" + std::to_string(client));
    sqlite3_bind_int64(s, 3, 2);
    int rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int c = 0; c < 4; ++c) benchmark::DoNotOptimize(sqlite3_column_text(s, c));
      ++rows;
    }
    sqlite3_reset(s);
    if (rows != kUsersPerClient - 1) std::abort();
  }
  sqlite3_finalize(s);
}

// The sizes are repeated as strings in PrintRatios, which finds results by name; a size added only
// here would be timed but get no ratio.
#define QUARVEL_SIZES Arg(1000)->Arg(10000)->Arg(100000)
BENCHMARK(BM_GetById)->QUARVEL_SIZES;
BENCHMARK(BM_GetByIdDirectSql)->QUARVEL_SIZES;
BENCHMARK(BM_Set)->QUARVEL_SIZES;
BENCHMARK(BM_SetPipelined)->QUARVEL_SIZES;
BENCHMARK(BM_SetDirectSql)->QUARVEL_SIZES;
BENCHMARK(BM_ListOrderedByClient)->QUARVEL_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListOrderedByClientDirectSql)->QUARVEL_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListClientUsers)->QUARVEL_SIZES;
BENCHMARK(BM_ListClientUsersDirectSql)->QUARVEL_SIZES;

// Real time per iteration of each run ("BM_Set/10000"), the median where runs are repeated.
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> nanoseconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // Single runs and the median pass; other aggregates, such as the mean, would overwrite the
      // entry under the same name.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      // The adjusted time is per iteration in the benchmark's own unit, so it is scaled back to
      // nanoseconds: 0.5 ms becomes 500,000. This lets pairs be compared whatever unit they
      // display.
      double ns = run.GetAdjustedRealTime();
      if (run.time_unit == benchmark::kMicrosecond) ns *= 1e3;
      if (run.time_unit == benchmark::kMillisecond) ns *= 1e6;
      if (run.time_unit == benchmark::kSecond) ns *= 1e9;
      nanoseconds[run.run_name.function_name + "/" + run.run_name.args] = ns;
    }
    // Passes the runs on, so the usual console table still appears.
    ConsoleReporter::ReportRuns(runs);
  }
};

void PrintRatios(const Collector& collector) {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask reflects a taskset limit. The fallback may report 0 when the count is
  // unknown, hence the minimum of 1.
  const int cores = sched_getaffinity(0, sizeof set, &set) == 0
                        ? CPU_COUNT(&set)
                        : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const struct {
    const char* call;
    const char* ours;
    const char* direct;
    const char* goal;
  } kPairs[] = {
      {"get by id", "BM_GetById", "BM_GetByIdDirectSql", "<= 3x on one core"},
      {"set", "BM_Set", "BM_SetDirectSql", "<= 2.5x on one core"},
      {"set, 64 in flight", "BM_SetPipelined", "BM_SetDirectSql", ""},
      {"list by client", "BM_ListOrderedByClient", "BM_ListOrderedByClientDirectSql", ""},
      {"client's users", "BM_ListClientUsers", "BM_ListClientUsersDirectSql", ""},
  };
  std::printf("\nAgainst direct SQL on the same file in this run, on %d core%s (real time%s):\n", cores,
              cores == 1 ? "" : "s", " per call, the median where repeated");
  std::printf("%-18s %8s %12s %12s %8s  %s\n", "call", "records", "ours", "direct SQL", "ratio", "goal");
  for (const auto& pair : kPairs) {
    for (const char* records : {"1000", "10000", "100000"}) {
      const auto ours = collector.nanoseconds.find(std::string(pair.ours) + "/" + records);
      const auto direct = collector.nanoseconds.find(std::string(pair.direct) + "/" + records);
      // A pair is left out when either side has no result, as when a filter selected only one of
      // them or a run reported an error.
      if (ours == collector.nanoseconds.end() || direct == collector.nanoseconds.end()) continue;
      // The pipelined run times 64 sets per iteration.
      const double oursNs = ours->second / (std::string(pair.ours) == "BM_SetPipelined" ? 64.0 : 1.0);
      std::printf("%-18s %8s %9.2f us %9.2f us %7.2fx  %s\n", pair.call, records, oursNs / 1e3, direct->second / 1e3,
                  oursNs / direct->second, pair.goal);
    }
  }
}

}  // namespace
}  // namespace quarvel

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows from argv, so whatever is left is a mistyped
  // or unknown option and stops the run with exit code 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quarvel::Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  // Has to follow the run, since the collector is filled only as results are reported.
  quarvel::PrintRatios(collector);
  benchmark::Shutdown();
  return 0;
}
