// The UI logic pass with 200 controls on a 1080 x 1920 canvas: a whole headless frame with the
// pointer moving and clicking (layout, hit testing, event dispatch, plus the engine's frame), and
// its parts alone (canvas layout, one hit test); and typing 100,000 characters into an input
// field, a few per frame as a keyboard delivers them.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/ui/InputField.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiFixture.h"

namespace quarvel {
namespace {

constexpr int kColumns = 10;
constexpr int kRows = 20;  // 200 controls: buttons, with every fifth a toggle and every seventh a slider

struct Screen200 {
  Screen200() {
    Ref<SceneObject> panel = ui.Place("Panel", {0, 0, 1080, 1920});
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        const int index = row * kColumns + column;
        const Rect cell{static_cast<float>(column) * 108.0f + 4.0f, static_cast<float>(row) * 96.0f + 4.0f, 100.0f,
                        88.0f};
        const std::string name = "Control " + std::to_string(index);
        if (index % 5 == 0) {
          Ref<SceneObject> object = ui.Place(name, cell, panel);
          object->AddComponent<Image>();
          object->AddComponent<Toggle>();
          ui.Label(object, name);
        } else if (index % 7 == 0) {
          Ref<SceneObject> object = ui.Place(name, cell, panel);
          object->AddComponent<Image>();
          object->AddComponent<Slider>();
        } else {
          ui.MakeButton(name, cell, panel)->onClick.AddListener([this] { ++clicks; });
        }
      }
    }
    ui.runner.Step();
  }
  testing::UiFixture ui;
  int clicks = 0;
};

void BM_UiFrameWith200Controls(benchmark::State& state) {
  Screen200 screen;
  int frame = 0;
  for (auto _ : state) {
    const float x = static_cast<float>((frame * 37) % 1080);
    const float y = static_cast<float>((frame * 53) % 1920);
    screen.ui.runner.input().SetMousePosition({x, y});
    if (frame % 10 == 0) screen.ui.runner.input().PressMouseButton(0);
    if (frame % 10 == 1) screen.ui.runner.input().ReleaseMouseButton(0);
    screen.ui.runner.Step();
    ++frame;
  }
  state.counters["clicks"] = static_cast<double>(screen.clicks);
}
BENCHMARK(BM_UiFrameWith200Controls)->Unit(benchmark::kMicrosecond);

void BM_CanvasLayoutWith200Controls(benchmark::State& state) {
  Screen200 screen;
  for (auto _ : state) Canvas::ForceUpdateCanvases();
}
BENCHMARK(BM_CanvasLayoutWith200Controls)->Unit(benchmark::kMicrosecond);

void BM_HitTestWith200Controls(benchmark::State& state) {
  Screen200 screen;
  int i = 0;
  for (auto _ : state) {
    const Vector2 point{static_cast<float>((i * 37) % 1080), static_cast<float>((i * 53) % 1920)};
    benchmark::DoNotOptimize(EventSystem::RaycastAll(point));
    ++i;
  }
}
BENCHMARK(BM_HitTestWith200Controls)->Unit(benchmark::kMicrosecond);

void BM_EmptyEngineFrame(benchmark::State& state) {
  HeadlessRunner runner;
  for (auto _ : state) runner.Step();
}
BENCHMARK(BM_EmptyEngineFrame)->Unit(benchmark::kMicrosecond);

// Characters (accented ones among them) typed 20 per frame into a focused field: 10,000 and
// 100,000 of them, so the two times show whether typing stays linear.
void BM_TypingCharacters(benchmark::State& state) {
  const auto kCharacters = static_cast<int>(state.range(0));
  constexpr int kPerFrame = 20;
  std::string chunk;
  for (int i = 0; i < kPerFrame; ++i) chunk += (i % 5 == 0) ? "\u00E3" : "a";
  for (auto _ : state) {
    state.PauseTiming();
    testing::UiFixture ui;
    Ref<SceneObject> object = ui.Place("Field", {100, 100, 800, 100});
    object->AddComponent<Image>();
    Ref<InputField> field = object->AddComponent<InputField>();
    field->textComponent = ui.Label(object, "");
    ui.runner.Step();
    field->ActivateInputField();
    state.ResumeTiming();
    for (int typed = 0; typed < kCharacters; typed += kPerFrame) {
      ui.runner.input().TypeText(chunk);
      ui.runner.Step();
    }
    benchmark::DoNotOptimize(field->text().size());
  }
}
BENCHMARK(BM_TypingCharacters)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarvel

BENCHMARK_MAIN();
