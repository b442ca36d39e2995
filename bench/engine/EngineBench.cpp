// Per-frame cost of many active objects with one trivial component each, and the cost of a tag
// search over many objects. Run a Release or RelWithDebInfo build:
//   build/bench/engine/engine_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/EngineWorld.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/Time.h"

namespace quarvel {
namespace {

struct Spinner : Component {
  float angle = 0.0f;
  void Update() override { angle += Time::deltaTime(); }
};

void Populate(int count) {
  for (int i = 0; i < count; ++i) {
    auto object = SceneObject::Create("Object " + std::to_string(i));
    object->AddComponent<Spinner>();
  }
}

void SetPerComponent(benchmark::State& state, int count) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
  state.counters["per_component"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A whole frame: every pass of the main loop over `count` objects.
void FrameWithTrivialComponents(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  HeadlessRunner runner;
  Populate(count);
  runner.Step(2);  // Start, and the default passes drop out of the lists
  for (auto _ : state) Engine::Step(HeadlessRunner::kFrameSeconds);
  SetPerComponent(state, count);
}
BENCHMARK(FrameWithTrivialComponents)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The Update pass alone.
void UpdatePass(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  HeadlessRunner runner;
  Populate(count);
  runner.Step(2);
  for (auto _ : state) EngineWorld::RunUpdate();
  SetPerComponent(state, count);
}
BENCHMARK(UpdatePass)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One tagged object, made last, among `count` active objects: the whole list is walked.
void FindWithTagWorstCase(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  HeadlessRunner runner;
  Populate(count - 1);
  SceneObject::Create("Tracker")->tag = "tracker";
  runner.Step();
  for (auto _ : state) benchmark::DoNotOptimize(SceneObject::FindWithTag("tracker"));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}
BENCHMARK(FindWithTagWorstCase)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Every hundredth object tagged.
void FindGameObjectsWithTag(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  HeadlessRunner runner;
  for (int i = 0; i < count; ++i) {
    auto object = SceneObject::Create("Object " + std::to_string(i));
    if (i % 100 == 0) object->tag = "3dObject";
  }
  runner.Step();
  for (auto _ : state) benchmark::DoNotOptimize(SceneObject::FindGameObjectsWithTag("3dObject"));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}
BENCHMARK(FindGameObjectsWithTag)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarvel

BENCHMARK_MAIN();
