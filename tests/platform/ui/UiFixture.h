// A headless UI for the tests: a 1080 x 1920 screen, one overlay canvas at scale 1 (canvas units
// are screen pixels), an event system, and helpers that build controls at screen rectangles and
// feed pointer input through the engine's injection side.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace quarvel::testing {

class UiFixture {
 public:
  UiFixture() {
    canvasObject = SceneObject::CreateWith<RectTransform>("Canvas");
    canvas = canvasObject->AddComponent<Canvas>();
    eventSystem = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    runner.Step();
  }

  // An object under `parent` (the canvas when none) covering `screen` (bottom-left origin).
  Ref<SceneObject> Place(const std::string& name, const Rect& screen, Ref<SceneObject> parent = nullptr) {
    Ref<SceneObject> object = SceneObject::CreateWith<RectTransform>(name);
    if (!parent) parent = canvasObject;
    object->transform()->SetParent(parent->transform(), false);
    auto rect = object->transform().As<RectTransform>();
    // Anchor at the parent's bottom-left corner so the numbers read as offsets from it.
    rect->anchorMin = rect->anchorMax = Vector2(0.0f);
    rect->pivot = Vector2(0.0f);
    const Rect parentScreen = parent->transform().As<RectTransform>()->ScreenRect();
    rect->anchoredPosition = Vector2(screen.x - parentScreen.x, screen.y - parentScreen.y);
    rect->sizeDelta = Vector2(screen.width, screen.height);
    return object;
  }

  // A label child filling `parent`.
  Ref<Text> Label(const Ref<SceneObject>& parent, const std::string& text) {
    Ref<SceneObject> object = SceneObject::CreateWith<RectTransform>("Label");
    object->transform()->SetParent(parent->transform(), false);
    auto rect = object->transform().As<RectTransform>();
    rect->anchorMin = Vector2(0.0f);
    rect->anchorMax = Vector2(1.0f);
    rect->sizeDelta = Vector2(0.0f);
    Ref<Text> label = object->AddComponent<Text>();
    label->text = text;
    return label;
  }

  // A button with a background image and a label.
  Ref<Button> MakeButton(const std::string& name, const Rect& screen, Ref<SceneObject> parent = nullptr) {
    Ref<SceneObject> object = Place(name, screen, std::move(parent));
    object->AddComponent<Image>();
    Ref<Button> button = object->AddComponent<Button>();
    Label(object, name);
    return button;
  }

  // A press and release at `point`, one frame each.
  void Tap(Vector2 point) {
    runner.input().SetMousePosition(point);
    runner.input().PressMouseButton(0);
    runner.Step();
    runner.input().ReleaseMouseButton(0);
    runner.Step();
  }

  // Press at `from`, move in `steps` frames to `to`, release there.
  void Drag(Vector2 from, Vector2 to, int steps = 4) {
    runner.input().SetMousePosition(from);
    runner.input().PressMouseButton(0);
    runner.Step();
    for (int i = 1; i <= steps; ++i) {
      runner.input().SetMousePosition(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
      runner.Step();
    }
    runner.input().ReleaseMouseButton(0);
    runner.Step();
  }

  void Type(const std::string& text) {
    runner.input().TypeText(text);
    runner.Step();
  }
  void Key(KeyCode key) {
    runner.input().TapKey(key);
    runner.Step(2);
  }

  HeadlessRunner runner;
  Ref<SceneObject> canvasObject;
  Ref<Canvas> canvas;
  Ref<EventSystem> eventSystem;
};

}  // namespace quarvel::testing
