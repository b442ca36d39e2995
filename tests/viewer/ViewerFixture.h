// A headless engine on the virtual clock with a viewer scene built in code: a canvas, plus what a
// test adds in its `build` step before the scene goes live, and a replay source of targets that
// the test scripts. Log lines are captured.
#pragma once

#include <functional>
#include <string>

#include "platform/ar/TargetReplaySource.h"
#include "platform/core/Log.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace quarvel::testing {

// Construct it, call Load, then act on what the build step made. The canvas is null until Load
// runs the build callback, so UI objects without a parent of their own can be made from that point
// on.
class ViewerFixture {
 public:
  // The replay source is installed before a scene is loaded. Text that does not parse falls back
  // to a default TargetReplay, and the constructor goes on.
  explicit ViewerFixture(const std::string& replay = "") {
    auto parsed = ParseTargetReplay(replay);
    TargetTracker::Install(std::make_shared<TargetReplaySource>(parsed.Ok() ? parsed.Value() : TargetReplay{}));
  }

  void Load(const std::function<void()>& build, const std::string& name = "ViewerTest") {
    // Keeps its own copy of build, so the callback does not depend on the caller's argument
    // staying alive. It also holds this, so the fixture must outlive the runner's use of it. The
    // canvas comes first because build may call Ui.
    runner.AddScene(name, [this, build](Scene&) {
      canvas = SceneObject::CreateWith<RectTransform>("Canvas");
      canvas->AddComponent<Canvas>();
      build();
    });
    runner.LoadScene(name);
  }

  Ref<SceneObject> Plain(const std::string& name, const Ref<SceneObject>& parent = nullptr,
                         const std::string& tag = "Untagged") {
    Ref<SceneObject> object = SceneObject::Create(name);
    object->tag = tag;
    if (parent) object->transform()->SetParent(parent->transform(), false);
    return object;
  }
  Ref<SceneObject> Ui(const std::string& name, const Ref<SceneObject>& parent = nullptr) {
    Ref<SceneObject> object = SceneObject::CreateWith<RectTransform>(name);
    // Without a parent the object goes under the canvas, which must exist by then.
    object->transform()->SetParent((parent ? parent : canvas)->transform(), false);
    return object;
  }
  // A button with a text label on a child.
  Ref<Button> MakeButton(const std::string& name) {
    Ref<SceneObject> object = Ui(name);
    Ref<Button> button = object->AddComponent<Button>();
    Ui(name + "Label", object)->AddComponent<Text>();
    return button;
  }
  Ref<Slider> MakeSlider(const std::string& name, float minValue, float maxValue, float value) {
    Ref<Slider> slider = Ui(name)->AddComponent<Slider>();
    // The limits go in before the value, so the value is set against its final range.
    slider->SetMinValue(minValue);
    slider->SetMaxValue(maxValue);
    slider->SetValueWithoutNotify(value);
    return slider;
  }
  Ref<MeshRenderer> MakeModel(const Ref<SceneObject>& object, const Ref<Material>& material) {
    object->AddComponent<MeshFilter>()->sharedMesh = Primitives::SharedMesh(PrimitiveType::Cube);
    Ref<MeshRenderer> renderer = object->AddComponent<MeshRenderer>();
    // The renderer starts on the very material passed in, which lets a test compare pointers later
    // to see whether it has moved to a copy.
    renderer->SetSharedMaterial(material);
    return renderer;
  }
  // Makes a new material on each call, so two materials with equal contents still differ by
  // pointer.
  static Ref<Material> MakeMaterial(MaterialKind kind, Color color) {
    auto material = std::make_shared<Material>();
    material->kind = kind;
    material->color = color;
    return Ref<Material>(material);
  }

  // Members are destroyed in reverse order, so the canvas reference and the log capture go before
  // the runner.
  HeadlessRunner runner;
  LogCapture log;
  Ref<SceneObject> canvas;
};

}  // namespace quarvel::testing
