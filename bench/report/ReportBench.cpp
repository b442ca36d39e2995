// The usage report's aggregation over the embedded backend: 10,000, 100,000 and 1,000,000
// stored visit entries of the same 200 accounts over 60 days, read through the store's field
// read (BM_AggregateUsage) and through the pages of whole documents the hosted backend gives
// (BM_AggregateUsagePaged), and rolled up by client and module; beside them its peer, one SQL
// pass over the same file that counts the visits and sums their minutes per counter
// (BM_SqlPass). Besides the time, each run reports how far the C++ heap rose above where it
// started during the aggregation, which should stay flat as the entries grow. Run on one core
// with `taskset -c 0 bench/run report`.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>

#include <sqlite3.h>

#include "admintool/VisitGenerator.h"
#include "platform/backend/faults/Faults.h"
#include "platform/backend/local/LocalBackend.h"
#include "report/UsageReport.h"

// Live and peak bytes of the program's C++ heap, from the global operator new and delete below
// (SQLite's own page cache is bounded by its settings and not counted).
std::atomic<std::int64_t> gLiveBytes{0};
std::atomic<std::int64_t> gPeakBytes{0};

void* Allocate(std::size_t size) {
  void* block = std::malloc(size + sizeof(std::max_align_t));
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::int64_t live = gLiveBytes += static_cast<std::int64_t>(size);
  std::int64_t peak = gPeakBytes.load();
  while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(block) + sizeof(std::max_align_t);
}

void Release(void* pointer) noexcept {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - sizeof(std::max_align_t);
  gLiveBytes -= static_cast<std::int64_t>(*static_cast<std::size_t*>(block));
  std::free(block);
}

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Release(pointer); }

namespace quarvel {
namespace {

struct Store {
  std::filesystem::path folder;
  std::shared_ptr<LocalBackend> backend;

  explicit Store(std::int64_t visits) {
    folder = std::filesystem::temp_directory_path() /
             ("quarvel-report-bench-" + std::to_string(::getpid()) + "-" + std::to_string(visits));
    std::filesystem::remove_all(folder);
    LocalBackendOptions options;
    options.databasePath = folder / "bench.sqlite";
    options.storagePath = folder / "storage";
    backend = LocalBackend::Create(options);
    admintool::VisitPlan plan;
    plan.visits = visits;
    plan.accounts = 200;
    plan.clients = 8;
    plan.days = 60;
    auto made = admintool::GenerateVisits(*backend->Services().documents, plan);
    if (!made.Ok()) std::abort();
  }
  ~Store() {
    backend.reset();
    std::filesystem::remove_all(folder);
  }
};

Store& StoreOf(std::int64_t visits) {
  static std::map<std::int64_t, std::unique_ptr<Store>> stores;
  auto& store = stores[visits];
  if (!store) store = std::make_unique<Store>(visits);
  return *store;
}

void Aggregate(benchmark::State& state, bool paged) {
  Store& store = StoreOf(state.range(0));
  // The fault decorator without faults hides the field read, as the hosted backend has none.
  auto documents = paged ? WithFaults(store.backend->Services(), std::make_shared<FaultPlan>()).documents
                         : store.backend->Services().documents;
  std::int64_t peakGrowth = 0;
  std::int64_t visits = 0;
  for (auto _ : state) {
    const std::int64_t before = gLiveBytes.load();
    gPeakBytes = before;
    report::UsageAggregator usage;
    if (!report::ReadUsage(*documents, usage).Ok()) {
      state.SkipWithError("read failed");
      return;
    }
    auto rows = usage.Table({report::Dimension::Client, report::Dimension::Module});
    visits = usage.Totals().visits;
    benchmark::DoNotOptimize(rows);
    peakGrowth = std::max(peakGrowth, gPeakBytes.load() - before);
  }
  state.counters["entries"] = static_cast<double>(visits);
  state.counters["peak_heap_MB"] = static_cast<double>(peakGrowth) / (1024.0 * 1024.0);
  state.counters["entries_per_s"] =
      benchmark::Counter(static_cast<double>(visits), benchmark::Counter::kIsIterationInvariantRate);
}
void BM_AggregateUsage(benchmark::State& state) { Aggregate(state, false); }
void BM_AggregateUsagePaged(benchmark::State& state) { Aggregate(state, true); }

// Visits and minutes per counter in one statement, on a connection of SQLite's defaults (as the
// sqlite3 shell opens one): the floor a report through SQL can reach.
constexpr const char* kSqlPass = R"sql(
SELECT collection, count(*),
       sum(CASE WHEN o GLOB '[01][0-9]:[0-5][0-9]' OR o GLOB '2[0-3]:[0-5][0-9]' THEN
             CASE WHEN c GLOB '[01][0-9]:[0-5][0-9]' OR c GLOB '2[0-3]:[0-5][0-9]' THEN
               ((substr(c, 1, 2) * 60 + substr(c, 4, 2)) - (substr(o, 1, 2) * 60 + substr(o, 4, 2)) + 1440) % 1440
             END END)
FROM (SELECT collection, json_extract(data, '$.openApp') AS o, json_extract(data, '$.closeApp') AS c
      FROM documents WHERE collection GLOB '*/Horarios')
GROUP BY collection)sql";

void BM_SqlPass(benchmark::State& state) {
  Store& store = StoreOf(state.range(0));
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((store.folder / "bench.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open the file");
    sqlite3_close(db);
    return;
  }
  std::int64_t visits = 0;
  for (auto _ : state) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, kSqlPass, -1, &statement, nullptr);
    std::int64_t minutes = 0;
    visits = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      visits += sqlite3_column_int64(statement, 1);
      minutes += sqlite3_column_int64(statement, 2);
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(minutes);
  }
  sqlite3_close(db);
  state.counters["entries"] = static_cast<double>(visits);
  state.counters["entries_per_s"] =
      benchmark::Counter(static_cast<double>(visits), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_AggregateUsage)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqlPass)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AggregateUsagePaged)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quarvel

BENCHMARK_MAIN();
