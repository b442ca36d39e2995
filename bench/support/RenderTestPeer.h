// The render test scene's whole frame at the scene benchmarks' size, registered in a module's
// benchmark program so the module's frame and its peer are measured in the same run, under the
// same load: read the ratio of their medians (`--benchmark_repetitions=5`).
#pragma once

#include <benchmark/benchmark.h>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "support/SceneBench.h"

namespace quarvel::bench {

// `skipUnchanged`: frames that would show what is already on screen are left undrawn.
inline void RenderTestFrames(benchmark::State& state, const char* name, bool skipUnchanged) {
  SceneBench engine(name, skipUnchanged);
  auto list = SceneManager::buildList();
  list.push_back("RenderTest");
  SceneManager::SetBuildList(list);
  if (!engine.Load("RenderTest") || SceneManager::GetActiveScene()->rootCount() == 0) {
    state.SkipWithError(engine.failure.empty() ? "the RenderTest scene is empty" : engine.failure.c_str());
    return;
  }
  for (auto _ : state) Engine::Step(1.0f / 60.0f);  // Present() waits for the GPU to finish
  state.counters["frames"] = static_cast<double>(engine.render->framesRendered());
}

inline void RenderTestFrame(benchmark::State& state) { RenderTestFrames(state, "quarvel-render-peer", false); }

}  // namespace quarvel::bench
