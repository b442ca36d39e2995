// A headless engine on the virtual clock with a scene built in code: an overlay canvas and an
// event system, plus whatever a test adds in its `build` step before the scene goes live (so the
// widgets see their authored values at creation, as they do in a loaded scene). Taps go through
// the event system as a pointer click on the object. Events are recorded as labelled lines.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Toggle.h"

namespace quarvel::testing {

class WidgetsFixture {
 public:
  using Lines = std::vector<std::string>;

  explicit WidgetsFixture(EngineOptions options = {}) : runner(std::move(options)) {}

  // Builds the scene: the canvas and event system, then `build`, then loads it (one frame runs,
  // so creation, the first state and the first Update are done on return).
  void Load(const std::function<void()>& build) {
    runner.AddScene("WidgetsTest", [this, build](Scene&) {
      canvas = SceneObject::CreateWith<RectTransform>("Canvas");
      canvas->AddComponent<Canvas>();
      SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
      build();
    });
    runner.LoadScene("WidgetsTest");
  }

  // A UI object under `parent` (the canvas when none).
  Ref<SceneObject> Ui(const std::string& name, const Ref<SceneObject>& parent = nullptr, Vector2 size = {100, 100}) {
    Ref<SceneObject> object = SceneObject::CreateWith<RectTransform>(name);
    object->transform()->SetParent((parent ? parent : canvas)->transform(), false);
    object->transform().As<RectTransform>()->sizeDelta = size;
    return object;
  }
  // A plain object, optionally under `parent`.
  Ref<SceneObject> Plain(const std::string& name, const Ref<SceneObject>& parent = nullptr) {
    Ref<SceneObject> object = SceneObject::Create(name);
    if (parent) object->transform()->SetParent(parent->transform(), false);
    return object;
  }
  // A toggle with its background image, authored on or off.
  Ref<Toggle> MakeToggle(const std::string& name, bool isOn = false) {
    Ref<SceneObject> object = Ui(name);
    object->AddComponent<Image>();
    Ref<Toggle> toggle = object->AddComponent<Toggle>();
    toggle->SetIsOnWithoutNotify(isOn);
    return toggle;
  }

  // A listener that writes `label` to `events`.
  std::function<void()> Record(std::string label) {
    return [this, label = std::move(label)] { events.push_back(label); };
  }

  // A click on the object as a pointer makes it; false when nothing took it.
  bool Tap(const Ref<SceneObject>& object) {
    const bool taken = EventSystem::Click(object);
    runner.Step();
    return taken;
  }

  HeadlessRunner runner;
  LogCapture log;
  Ref<SceneObject> canvas;
  Lines events;
};

}  // namespace quarvel::testing
