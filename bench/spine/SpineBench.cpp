// Frame time of the spine X-ray viewer at 1080 × 1920 (offscreen OpenGL, the whole engine frame
// of the ColunaLombar scene with its render pass and a finished GPU frame, with the
// tracking-quality overlay hidden (overlay:0) or shown (1)), and the scene's cameras drawn with
// and without their x-ray meshes, whose difference is the x-ray pass.
#include <epoxy/gl.h>

#include <benchmark/benchmark.h>

#include "platform/ar/ARQualityOverlay.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/RenderSystem.h"
#include "support/RenderTestPeer.h"
#include "support/SceneBench.h"

namespace quarvel {
namespace {

constexpr int kWidth = bench::kSceneWidth;
constexpr int kHeight = bench::kSceneHeight;

// The engine with the ColunaLombar scene loaded and a render system installed; `failure` set
// when there is no offscreen OpenGL.
struct SpineScene : bench::SceneBench {
  explicit SpineScene(bool overlay = false) : SceneBench("quarvel-spine-bench") {
    Log::SetConsoleEnabled(false);
    ARQualityOverlay::SetShown(overlay);
    (void)Load("ColunaLombar");
  }
};

void SpineFrame(benchmark::State& state) {
  SpineScene spine(state.range(0) != 0);
  if (!spine.failure.empty()) {
    state.SkipWithError(spine.failure.c_str());
    return;
  }
  for (auto _ : state) Engine::Step(1.0f / 60.0f);  // Present() waits for the GPU to finish
  state.counters["frames"] = static_cast<double>(spine.render->framesRendered());
}
BENCHMARK(SpineFrame)->ArgName("overlay")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// The peer, in the same run: the render test scene's frame.
BENCHMARK(bench::RenderTestFrame)->Name("RenderTestFrame")->Unit(benchmark::kMillisecond)->UseRealTime();

// The scene's frame drawn by a renderer of its own in the render system's context: with its
// x-ray meshes (range 1) or without them (range 0), so the difference is the x-ray pass.
void SpineCameras(benchmark::State& state) {
  SpineScene spine;
  if (!spine.failure.empty()) {
    state.SkipWithError(spine.failure.c_str());
    return;
  }
  RenderFrame frame = RenderSystem::BuildFrame(kWidth, kHeight);
  int meshes = 0;
  for (auto& camera : frame.cameras) {
    if (state.range(0) == 0) camera.xray.clear();
    meshes += static_cast<int>(camera.xray.size());
  }
  auto renderer = GlRenderer::Create();
  if (!renderer) {
    state.SkipWithError(renderer.GetError().message.c_str());
    return;
  }
  for (auto _ : state) {
    renderer.Value()->BeginFrame(kWidth, kHeight);
    renderer.Value()->Draw(frame);
    glFinish();
  }
  state.counters["xray_draws"] = meshes;
  renderer.Value().reset();
}
BENCHMARK(SpineCameras)->ArgName("xray")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quarvel

BENCHMARK_MAIN();
