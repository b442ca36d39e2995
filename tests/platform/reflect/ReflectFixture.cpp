/*
 * Registers the reflected test types and gives each test a runner on its own temporary asset
 * folder. Registration happens once, during static initialization, while SetUp and TearDown build
 * and remove the folder and runner around a test. Scenes are loaded from text and templates are
 * written as files where the template library looks for them.
 */
#include "ReflectFixture.h"

#include "platform/reflect/Instantiate.h"
#include "platform/reflect/Register.h"
#include "support/TempFolder.h"

namespace quarvel::testing {

namespace {

// The && chain stops at the first failed registration, and SetUp then fails the test.
const bool kRegistered =
    reflect::Register<AssetHolder>("AssetHolder")
        .Field("sprite", &AssetHolder::sprite)
        .Field("sprites", &AssetHolder::sprites)
        .Field("anything", &AssetHolder::anything) &&
    reflect::Register<TestRectTransform>("RectTransform")
        .Base<Transform>()
        .Field("anchorMin", &TestRectTransform::anchorMin)
        .Field("sizeDelta", &TestRectTransform::sizeDelta) &&
    reflect::Register<Counted>("Counted") && reflect::Register<Recorder>("Recorder") &&
    reflect::Register<Spawner>("Spawner").Field("original", &Spawner::original) &&
    reflect::RegisterAssetResolver<TestSprite>("images", [](const std::string& name) -> Result<Ref<TestSprite>> {
      // "missing" succeeds with an empty handle, while "broken" returns an error, so both outcomes
      // can be tested.
      if (name == "missing") return Ref<TestSprite>();
      if (name == "broken") return Error(errc::kParse, "not a PNG file");
      auto sprite = MakeRef<TestSprite>();
      sprite->name = name;
      return sprite;
    });

}  // namespace

void Spawner::Update() {
  // The check on made keeps later updates from spawning again once a copy exists.
  if (made.IsNone() && original) {
    Recorder::log.push_back("spawn begin");
    made = Instantiate(original);
    Recorder::log.push_back("spawn end");
  }
}

void ReflectTest::SetUp() {
  ASSERT_TRUE(kRegistered);
  reflect::RegisterBuiltinTypes();
  root_ = testing::NewTempFolder("quarvel-reflect");
  std::filesystem::create_directories(root_ / "templates");
  std::filesystem::create_directories(root_ / "scenes");
  EngineOptions options;
  options.assetsRoot = root_;
  options.dataPath = root_ / "data";
  runner_.emplace(options);
  Templates::SetFolder(root_ / "templates");
  // The log is static and would otherwise carry lines over from an earlier test.
  Recorder::log.clear();
}

void ReflectTest::TearDown() {
  // The runner goes first because its data path lies inside the folder removed next.
  runner_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

Scene* ReflectTest::LoadText(const std::string& name, const std::string& text) {
  // Captures copies, so the loader does not depend on the caller's strings.
  runner_->AddScene(name, [name, text](Scene& scene) { return reflect::LoadSceneText(scene, text, name + ".json"); });
  return runner_->LoadScene(name);
}

void ReflectTest::WriteTemplate(const std::string& name, const std::string& text) {
  std::ofstream(root_ / "templates" / (name + ".json")) << text;
}

}  // namespace quarvel::testing
