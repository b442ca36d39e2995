// The hosted backend beside a raw libcurl request of the same call to the same emulator, in the
// same run: document get, set and query (one easy handle kept alive for the raw side, as our
// client keeps its connections), one atomic batch of 1,200 writes, and how long a call takes
// to return to its caller while the ID token is being renewed (it must not wait for it).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Emulators.h"
#include "platform/backend/firebase/Wire.h"

namespace quarvel {
namespace {

testing::Emulators& Peers() {
  testing::Emulators& emulators = testing::Emulators::Shared();
  if (!emulators.Failure().empty()) {
    std::cerr << "firebase_bench: " << emulators.Failure() << "\n";
    std::exit(1);
  }
  return emulators;
}

const FieldMap kRecord = {{"info", Value{{"client", "ClinicaVitta"}, {"role", 2}}},
                          {"modules", Value{{"ColunaLombar", true}, {"ManequimOralMenor", false}, {"Pe", true}}}};

std::string Root() {
  return "http://" + Peers().FirestoreHost() + "/v1/projects/" + testing::kEmulatorProject +
         "/databases/(default)/documents";
}

// One backend for the whole run, with ten records of one client to read and query.
Backend& Services() {
  static Backend services = [] {
    Peers().Reset();
    Backend made = FirebaseBackend::Create(Peers().Options())->Services();
    auto batch = made.documents->Batch();
    for (int i = 0; i < 10; ++i)
      batch.Set(made.documents->Document("user_sheets/u" + std::to_string(i) + "@x.com"), kRecord);
    batch.Commit().Wait();
    return made;
  }();
  return services;
}

size_t Keep(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The raw side: one easy handle reused, the same URL, headers and body as our client sends.
class Raw {
 public:
  Raw() : easy_(curl_easy_init()) {
    headers_ = curl_slist_append(headers_, "Authorization: Bearer owner");
    headers_ = curl_slist_append(headers_, "Content-Type: application/json");
    headers_ = curl_slist_append(headers_, "Expect:");
  }
  ~Raw() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(easy_);
  }
  long Call(const char* method, const std::string& url, const std::string& body) {
    std::string answer;
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Keep);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &answer);
    if (body.empty()) {
      curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
      curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, nullptr);
    } else {
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_perform(easy_);
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

 private:
  CURL* easy_;
  curl_slist* headers_ = nullptr;
};

const std::string kQuery =
    R"({"structuredQuery":{"from":[{"collectionId":"user_sheets"}],"where":{"compositeFilter":{"op":"AND","filters":[)"
    R"({"fieldFilter":{"field":{"fieldPath":"info.client"},"op":"EQUAL","value":{"stringValue":"ClinicaVitta"}}},)"
    R"({"fieldFilter":{"field":{"fieldPath":"info.role"},"op":"EQUAL","value":{"integerValue":"2"}}}]}}}})";

// Each iteration makes our call and then the raw one, timing both: on a shared, busy machine the
// pair sees the same load, so the medians compare the two fairly. Reported as counters: the
// median of each side and our extra time.
template <class Ours, class RawCall>
void Paired(benchmark::State& state, Ours ours, RawCall raw) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> oursUs;
  std::vector<double> rawUs;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!ours()) state.SkipWithError("our call failed");
    const auto middle = Clock::now();
    if (!raw()) state.SkipWithError("the raw call failed");
    const auto end = Clock::now();
    oursUs.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
    rawUs.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double o = median(oursUs);
  const double r = median(rawUs);
  state.counters["ours_us"] = o;
  state.counters["raw_us"] = r;
  state.counters["extra_us"] = o - r;
  state.counters["extra_pct"] = r > 0 ? 100.0 * (o - r) / r : 0.0;
}

void BM_Get(benchmark::State& state) {
  auto document = Services().documents->Document("user_sheets/u1@x.com");
  Raw raw;
  const std::string url = Root() + "/user_sheets/u1%40x.com";
  Paired(
      state,
      [&] {
        auto task = document.Get();
        task.Wait();
        return task.IsCompletedSuccessfully() && task.Result().Exists();
      },
      [&] { return raw.Call("GET", url, {}) == 200; });
}

void BM_Set(benchmark::State& state) {
  auto document = Services().documents->Document("bench_set/ours");
  Raw raw;
  const std::string url = Root() + "/bench_set/raw";
  const std::string body = "{\"fields\":" + firebase::EncodeFields(kRecord) + "}";
  Paired(
      state,
      [&] {
        auto task = document.Set(kRecord);
        task.Wait();
        return task.IsCompletedSuccessfully();
      },
      [&] { return raw.Call("PATCH", url, body) == 200; });
}

void BM_Query(benchmark::State& state) {
  auto query = Services()
                   .documents->Collection("user_sheets")
                   .WhereEqualTo("info.client", "ClinicaVitta")
                   .WhereEqualTo("info.role", 2);
  Raw raw;
  const std::string url = Root() + ":runQuery";
  Paired(
      state,
      [&] {
        auto task = query.Get();
        task.Wait();
        return task.IsCompletedSuccessfully() && task.Result().Size() == 10;
      },
      [&] { return raw.Call("POST", url, kQuery) == 200; });
}

void BM_Batch1200_Ours(benchmark::State& state) {
  auto& store = *Services().documents;
  for (auto _ : state) {
    auto batch = store.Batch();
    for (int i = 0; i < 1200; ++i) batch.Set(store.Document("bulk/d" + std::to_string(i)), {{"i", i}});
    auto task = batch.Commit();
    task.Wait();
    if (!task.IsCompletedSuccessfully()) state.SkipWithError("commit failed");
  }
}

// The time until Get() returns to its caller while the token must be renewed first; the
// renewal itself goes on on the backend's thread.
void BM_CallWhileTheTokenIsRenewed(benchmark::State& state) {
  auto clockOffset = std::make_shared<std::atomic<long long>>(0);
  FirebaseOptions options = Peers().Options();
  options.clock = [clockOffset] {
    return std::chrono::system_clock::now() + std::chrono::minutes(clockOffset->load());
  };
  auto device = FirebaseBackend::Create(options)->Services();
  if (!device.auth->SignInAnonymously().WaitFor(std::chrono::seconds(10))) state.SkipWithError("no sign-in");
  auto document = device.documents->Document("user_sheets/u1@x.com");
  for (auto _ : state) {
    state.PauseTiming();
    clockOffset->fetch_add(60);  // every call finds the token about to run out
    state.ResumeTiming();
    auto task = document.Get();
    state.PauseTiming();
    task.Wait();
    if (!task.IsCompletedSuccessfully()) state.SkipWithError("get failed");
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Get)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Set)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Query)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Batch1200_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CallWhileTheTokenIsRenewed)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
}  // namespace quarvel

BENCHMARK_MAIN();
