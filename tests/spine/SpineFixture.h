// A headless 1080 × 1920 engine on the virtual clock with the three cameras of the X-ray view
// (the main camera tagged as such, an orthographic lateral and superior camera), an overlay
// canvas with one button and an event system, plus whatever a test adds before the scene goes
// live. Touches and the pointer are fed through the runner's input, in screen pixels with the
// origin at the bottom left.
#pragma once

#include <functional>

#include "platform/core/Log.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace quarvel::testing {

class SpineFixture {
 public:
  SpineFixture() : runner(Options()) {}

  static EngineOptions Options() {
    EngineOptions options;
    options.screenWidth = 1080;
    options.screenHeight = 1920;
    return options;
  }

  // Builds the scene (cameras, canvas, button, then `build`) and loads it: on return the first
  // frame ran.
  void Load(const std::function<void()>& build = [] {}) {
    runner.AddScene("SpineTest", [this, build](Scene&) {
      main = MakeCamera("Main", false);
      main->owner()->tag = "MainCamera";
      lateral = MakeCamera("Lateral", true);
      superior = MakeCamera("Superior", true);
      canvas = SceneObject::CreateWith<RectTransform>("Canvas");
      canvas->AddComponent<Canvas>();
      SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
      button = SceneObject::CreateWith<RectTransform>("Button");
      button->transform()->SetParent(canvas->transform(), false);
      auto rect = button->transform().As<RectTransform>();
      rect->anchorMin = rect->anchorMax = {0.5f, 0.0f};
      rect->anchoredPosition = {0.0f, 100.0f};  // centred 100 px above the bottom edge
      rect->sizeDelta = {300.0f, 100.0f};
      button->AddComponent<Image>();
      button->AddComponent<Button>();
      build();
    });
    runner.LoadScene("SpineTest");
  }

  Ref<Camera> MakeCamera(const std::string& name, bool orthographic) {
    Ref<SceneObject> object = SceneObject::Create(name);
    Ref<Camera> camera = object->AddComponent<Camera>();
    camera->orthographic = orthographic;
    camera->orthographicSize = 0.2f;
    return camera;
  }

  // One finger per position, down together, held one frame, lifted together.
  void Tap(const std::vector<Vector2>& fingers) {
    for (std::size_t i = 0; i < fingers.size(); ++i) runner.input().BeginTouch(static_cast<int>(i), fingers[i]);
    runner.Step();
    for (std::size_t i = 0; i < fingers.size(); ++i) runner.input().EndTouch(static_cast<int>(i));
    runner.Step(2);
  }

  // Two fingers about `centre`, `from` then `to` pixels apart, in `steps` moves.
  void Pinch(Vector2 centre, float from, float to, int steps = 10) {
    const auto place = [&](float distance, bool begin) {
      const Vector2 half(distance * 0.5f, 0.0f);
      if (begin) {
        runner.input().BeginTouch(0, centre - half);
        runner.input().BeginTouch(1, centre + half);
      } else {
        runner.input().MoveTouch(0, centre - half);
        runner.input().MoveTouch(1, centre + half);
      }
    };
    place(from, true);
    runner.Step();
    for (int i = 1; i <= steps; ++i) {
      place(from + (to - from) * static_cast<float>(i) / static_cast<float>(steps), false);
      runner.Step();
    }
    runner.input().EndTouch(0);
    runner.input().EndTouch(1);
    runner.Step(2);
  }

  // The primary pointer pressed at `from`, moved to `to` in `steps` frames, released.
  void MouseDrag(Vector2 from, Vector2 to, int steps = 10) {
    runner.input().SetMousePosition(from);
    runner.input().PressMouseButton(0);
    runner.Step();
    for (int i = 1; i <= steps; ++i) {
      runner.input().SetMousePosition(from + (to - from) * static_cast<float>(i) / static_cast<float>(steps));
      runner.Step();
    }
    runner.input().ReleaseMouseButton(0);
    runner.Step();
  }

  HeadlessRunner runner;
  LogCapture log;
  Ref<Camera> main, lateral, superior;
  Ref<SceneObject> canvas, button;
};

}  // namespace quarvel::testing
