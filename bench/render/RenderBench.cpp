// Frame time of the render test scene at 1080 × 1920 (offscreen OpenGL, the whole engine frame
// with its render pass and a finished GPU frame; and the same frame when it is unchanged and left
// undrawn), the CPU time of the UI pass (layout, walk and draw-list building) over 200 controls,
// and of the digest that tells an unchanged frame.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneManager.h"
#include "platform/render/FrameSignature.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/UiDraw.h"
#include "platform/render/UiPainter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "support/RenderTestPeer.h"
#include "support/SceneBench.h"

namespace quarvel {
namespace {

void SceneFrame(benchmark::State& state, bool skipUnchanged) {
  bench::RenderTestFrames(state, "quarvel-render-bench", skipUnchanged);
}
// Every frame drawn, and the still scene's frames left undrawn once the first is on screen.
BENCHMARK_CAPTURE(SceneFrame, drawn, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SceneFrame, unchanged, true)->Unit(benchmark::kMillisecond)->UseRealTime();

void AddControls(HeadlessRunner& runner) {
  runner.AddScene("Controls", [](Scene&) {
    Ref<SceneObject> canvas = SceneObject::Create("Canvas", nullptr, TransformKind::Rect);
    canvas->AddComponent<Canvas>();
    for (int i = 0; i < 200; ++i) {
      Ref<SceneObject> button = SceneObject::Create("Button " + std::to_string(i), nullptr, TransformKind::Rect);
      button->transform()->SetParent(canvas->transform(), false);
      auto rt = button->transform().As<RectTransform>();
      // Rows of five: i / 5 is the row.
      rt->anchoredPosition = {static_cast<float>(i % 5) * 200.0f - 400.0f,
                              static_cast<float>(i / 5) * 46.0f - 900.0f};  // NOLINT(bugprone-integer-division)
      rt->sizeDelta = {190.0f, 40.0f};
      button->AddComponent<Image>()->color = Color(0.2f, 0.4f, 0.8f, 1.0f);
      button->AddComponent<Button>();
      Ref<SceneObject> label = SceneObject::Create("Label", nullptr, TransformKind::Rect);
      label->transform()->SetParent(button->transform(), false);
      auto lrt = label->transform().As<RectTransform>();
      lrt->anchorMin = {0.0f, 0.0f};
      lrt->anchorMax = {1.0f, 1.0f};
      lrt->sizeDelta = {0.0f, 0.0f};
      auto text = label->AddComponent<Text>();
      text->text = "Ação " + std::to_string(i);
      text->fontSize = 24;
      text->alignment = TextAnchor::MiddleCenter;
    }
  });
  runner.LoadScene("Controls");
}

void UiPass200Controls(benchmark::State& state) {
  HeadlessRunner runner(
      EngineOptions{{}, std::filesystem::temp_directory_path() / "quarvel-render-bench", true, 1080, 1920, "1.0.0"});
  AddControls(runner);
  UiPainter painter;
  int vertices = 0;
  for (auto _ : state) {
    painter.BeginFrame(1080, 1920);
    DrawCanvases(painter, nullptr, {1080.0f, 1920.0f});
    painter.EndFrame();
    vertices = painter.vertexCount();
  }
  state.counters["vertices"] = vertices;
}
BENCHMARK(UiPass200Controls)->Unit(benchmark::kMillisecond);

// The digest of a frame's recorded UI lists, which every frame pays to learn it is unchanged.
void FrameDigest200Controls(benchmark::State& state) {
  HeadlessRunner runner(
      EngineOptions{{}, std::filesystem::temp_directory_path() / "quarvel-render-bench", true, 1080, 1920, "1.0.0"});
  AddControls(runner);
  UiPainter painter;
  painter.BeginFrame(1080, 1920);
  DrawCanvases(painter, nullptr, {1080.0f, 1920.0f});
  painter.EndFrame();
  const RenderFrame frame = RenderSystem::BuildFrame(1080, 1920);
  for (auto _ : state) {
    FrameSignature signature;
    AddFrame(signature, frame);
    painter.AddTo(signature);
    benchmark::DoNotOptimize(signature.value());
  }
  state.counters["vertices"] = painter.vertexCount();
}
BENCHMARK(FrameDigest200Controls)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarvel

BENCHMARK_MAIN();
