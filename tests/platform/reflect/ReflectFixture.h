// Shared fixture of the reflect tests: a headless engine whose scenes come from JSON text given
// by the test, a scratch assets folder for template files, and small components that record
// what happened to them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Transform.h"
#include "platform/reflect/EngineTestProbe.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/reflect/Templates.h"

namespace quarvel::testing {

// An asset type resolved from "@images/NAME".
class TestSprite : public Object {
 public:
  std::string name;
};

// Stands in for the UI's RectTransform: a transform class with fields of its own.
class TestRectTransform : public Transform {
 public:
  Vector2 anchorMin{0.0f};
  Vector2 sizeDelta{100.0f, 100.0f};
};

class AssetHolder : public Component {
 public:
  Ref<TestSprite> sprite;
  std::vector<Ref<TestSprite>> sprites;
  Ref<Object> anything;
};

// Counts live instances, so a test can see that a failed load left nothing behind.
class Counted : public Component {
 public:
  Counted() { ++alive; }
  ~Counted() override { --alive; }
  static inline int alive = 0;
};

// Writes its object's name and each lifecycle hook into `log`.
class Recorder : public Component {
 public:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  static inline std::vector<std::string> log;

 private:
  void Note(const char* hook) { log.push_back(gameObject()->name + ":" + hook); }
};

// Instantiates `original` once, from its first Update, between two log lines.
class Spawner : public Component {
 public:
  Ref<SceneObject> original;
  Ref<SceneObject> made;
  void Update() override;
};

class ReflectTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Registers `text` as the scene `name` (file label "<name>.json") and loads it.
  Scene* LoadText(const std::string& name, const std::string& text);
  void WriteTemplate(const std::string& name, const std::string& text);

  std::filesystem::path root_;
  std::optional<HeadlessRunner> runner_;
};

}  // namespace quarvel::testing
