// A headless engine on the virtual clock for the coil module's components: a scene built by the
// test (in code or from JSON text), the log captured, and helpers for templates and UI parts.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/Log.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneObject.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace quarvel::testing {

class CoilFixture {
 public:
  CoilFixture() { reflect::RegisterBuiltinTypes(); }

  // Builds the scene in code and loads it (one frame runs: creation, Start and the first Update).
  void Load(const std::function<void()>& build) {
    runner.AddScene("CoilTest", [build](Scene&) { build(); });
    runner.LoadScene("CoilTest");
  }
  void LoadText(const std::string& json) {
    runner.AddSceneBuilder("CoilText", [json](Scene& scene) { return reflect::LoadSceneText(scene, json, "test"); });
    runner.LoadScene("CoilText");
  }
  // A template: a detached object, outside every scene.
  static Ref<SceneObject> Template(const std::string& name) { return SceneObject::CreateDetached(name); }
  static Ref<SceneObject> Ui(const std::string& name) { return SceneObject::CreateWith<RectTransform>(name); }

  HeadlessRunner runner;
  LogCapture log;
};

}  // namespace quarvel::testing
