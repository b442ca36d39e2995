#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "ReflectFixture.h"
#include "platform/engine/TemplateLibrary.h"
#include "platform/reflect/Instantiate.h"
#include "platform/reflect/Register.h"

namespace quarvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

bool Near(const Vector3& a, const Vector3& b) { return glm::length(a - b) < 1e-4f; }
bool Near(const Vector4& a, const Vector4& b) { return glm::length(a - b) < 1e-4f; }

Ref<EngineTestProbe> ProbeOf(const char* objectName) {
  Ref<SceneObject> object = SceneObject::Find(objectName);
  if (!object) {
    // Inactive objects are not found by name; look through every live object.
    for (SceneObject* candidate : SceneObject::LiveObjects()) {
      if (candidate != nullptr && candidate->name == objectName) object = Ref<SceneObject>(candidate);
    }
  }
  return object ? object->GetComponent<EngineTestProbe>() : nullptr;
}

constexpr const char* kEveryKind = R"({"objects": [
  {"id": "probe", "name": "Probe", "tag": "Player", "layer": 5,
   "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
   "components": [
     {"type": "EngineTestProbe", "fields": {
       "flag": true, "count": -7, "bigCount": 9007199254740993, "ratio": 0.25, "precise": 1e-12,
       "label": "Olá, ação", "mode": "Finished", "offset": [1.5, -2], "point": {"x": 1, "z": 3},
       "weights": [1, 2, 3, 4], "turn": {"x": 0, "y": 0, "z": 0.7071068, "w": 0.7071068},
       "tint": "#FF800040", "area": {"x": 0.1, "y": 0.2, "width": 0.5, "height": 0.25},
       "target": "#other", "targetTransform": "#other/Transform", "peer": "#other/EngineTestProbe",
       "spawn": "@templates/Spark", "points": [[0, 0, 0], [1, 1, 1]], "switches": [true, false, true], "peers": ["#other", "#probe"],
       "entry": {"label": "one", "weight": 2, "target": "#probe"},
       "entries": [{"label": "a"}, {"label": "b", "target": "#other"}],
       "onFired": [{"target": "#other", "method": "SetCount", "argument": 3}]}},
     {"type": "AssetHolder", "enabled": false,
      "fields": {"sprite": "@images/logo", "sprites": ["@images/a", null], "anything": "@templates/Spark"}}]},
  {"id": "other", "name": "Other", "active": false,
   "components": [{"type": "EngineTestProbe", "fields": {"mode": 1, "tint": [0, 0.5, 1]}}]}
]})";

TEST_F(ReflectTest, EveryFieldKindLoadsAndReplacesTheDefaults) {
  WriteTemplate("Spark", R"({"objects": [{"id": "spark", "components": [{"type": "EngineTestProbe"}]}]})");
  Scene* scene = LoadText("Kinds", kEveryKind);
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(scene->isLoaded());

  Ref<SceneObject> probeObject = SceneObject::Find("Probe");
  ASSERT_TRUE(probeObject);
  EXPECT_EQ(probeObject->tag, "Player");
  EXPECT_EQ(probeObject->layer, 5);
  Ref<Transform> transform = probeObject->transform();
  EXPECT_TRUE(Near(transform->localPosition(), {1, 2, 3}));
  EXPECT_TRUE(Near(transform->forward(), vec3::kRight));  // 90 degrees about y
  EXPECT_TRUE(Near(transform->localScale(), {2, 2, 2}));

  Ref<EngineTestProbe> probe = probeObject->GetComponent<EngineTestProbe>();
  Ref<EngineTestProbe> other = ProbeOf("Other");
  ASSERT_TRUE(probe);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->gameObject()->activeSelf());
  EXPECT_TRUE(probe->flag);
  EXPECT_EQ(probe->count, -7);
  EXPECT_EQ(probe->bigCount, 9007199254740993LL);  // beyond a double's exact integers
  EXPECT_FLOAT_EQ(probe->ratio, 0.25f);
  EXPECT_DOUBLE_EQ(probe->precise, 1e-12);
  EXPECT_EQ(probe->label, "Olá, ação");
  EXPECT_EQ(probe->mode, ProbeMode::Finished);
  EXPECT_EQ(other->mode, ProbeMode::Running);
  EXPECT_EQ(probe->offset, Vector2(1.5f, -2.0f));
  EXPECT_TRUE(Near(probe->point, {1, 0, 3}));
  EXPECT_TRUE(Near(probe->weights, {1, 2, 3, 4}));
  EXPECT_TRUE(Near(EulerAngles(probe->turn), {0, 0, 90}));
  EXPECT_TRUE(Near(probe->tint, {1.0f, 128 / 255.0f, 0.0f, 64 / 255.0f}));
  EXPECT_TRUE(Near(other->tint, {0.0f, 0.5f, 1.0f, 1.0f}));
  EXPECT_EQ(probe->area, (Rect{0.1f, 0.2f, 0.5f, 0.25f}));

  EXPECT_TRUE(probe->target == other->gameObject());
  EXPECT_TRUE(probe->targetTransform == other->transform());
  EXPECT_TRUE(probe->peer == other);
  EXPECT_TRUE(probe->spawn == TemplateLibrary::Find("Spark"));
  EXPECT_FALSE(probe->spawn->isLive());
  ASSERT_EQ(probe->points.size(), 2u);
  EXPECT_TRUE(Near(probe->points[1], {1, 1, 1}));
  EXPECT_EQ(probe->switches, (std::vector<bool>{true, false, true}));
  ASSERT_EQ(probe->peers.size(), 2u);
  EXPECT_TRUE(probe->peers[0] == other);
  EXPECT_TRUE(probe->peers[1] == probe);
  EXPECT_EQ(probe->entry.label, "one");
  EXPECT_FLOAT_EQ(probe->entry.weight, 2.0f);
  EXPECT_TRUE(probe->entry.target == probeObject);
  ASSERT_EQ(probe->entries.size(), 2u);
  EXPECT_FLOAT_EQ(probe->entries[0].weight, 1.0f);  // unauthored: the struct's default
  EXPECT_TRUE(probe->entries[0].target.IsNone());
  EXPECT_TRUE(probe->entries[1].target == other->gameObject());
  ASSERT_EQ(probe->onFired.persistent.size(), 1u);
  EXPECT_TRUE(probe->onToggled.persistent.empty());

  Ref<AssetHolder> assets = probeObject->GetComponent<AssetHolder>();
  ASSERT_TRUE(assets);
  EXPECT_FALSE(assets->enabled());
  ASSERT_TRUE(assets->sprite);
  EXPECT_EQ(assets->sprite->name, "logo");
  ASSERT_EQ(assets->sprites.size(), 2u);
  EXPECT_EQ(assets->sprites[0]->name, "a");
  EXPECT_TRUE(assets->sprites[1].IsNone());
  EXPECT_TRUE(assets->anything == probe->spawn);
}

TEST_F(ReflectTest, ARectMakesTheRegisteredTransformClassWithItsFieldsAndCopiesKeepThem) {
  LoadText("Rects", R"({"objects": [{"id": "panel", "rect": {"position": [1, 2, 0], "anchorMin": [0.5, 0.25]},
                        "children": [{"id": "label", "rect": {"sizeDelta": [300, 40]}}]}]})");
  Ref<SceneObject> panel = SceneObject::Find("panel");
  ASSERT_TRUE(panel);
  Ref<TestRectTransform> rect = panel->transform().As<TestRectTransform>();
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->TypeName(), "RectTransform");
  EXPECT_EQ(rect->anchorMin, Vector2(0.5f, 0.25f));
  EXPECT_EQ(rect->sizeDelta, Vector2(100.0f, 100.0f));
  EXPECT_TRUE(Near(rect->localPosition(), {1, 2, 0}));

  Ref<SceneObject> copy = Instantiate(panel);
  ASSERT_TRUE(copy);
  Ref<TestRectTransform> copiedRect = copy->transform().As<TestRectTransform>();
  ASSERT_TRUE(copiedRect);
  EXPECT_EQ(copiedRect->anchorMin, Vector2(0.5f, 0.25f));
  Ref<TestRectTransform> copiedLabel = copy->transform()->GetChild(0).As<TestRectTransform>();
  ASSERT_TRUE(copiedLabel);
  EXPECT_EQ(copiedLabel->sizeDelta, Vector2(300.0f, 40.0f));
}

TEST_F(ReflectTest, UnauthoredFieldsKeepTheirConstructorDefaults) {
  LoadText("Defaults", R"({"objects": [{"id": "p", "components": [{"type": "EngineTestProbe",
                           "fields": {"count": 2}}]}]})");
  Ref<EngineTestProbe> probe = ProbeOf("p");
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->count, 2);
  EXPECT_EQ(probe->label, "default");
  EXPECT_FLOAT_EQ(probe->ratio, 0.5f);
  EXPECT_EQ(probe->tint, colors::kWhite);
}

// Each case breaks one thing in an otherwise good file.
struct BadCase {
  const char* name;
  const char* fields;                 // EngineTestProbe fields of object "menu"
  const char* extra;                  // further objects
  std::vector<const char*> expected;  // fragments of the one error
};

const BadCase kBadCases[] = {
    {"unknown field", R"({"sped": 1})", "", {"object \"menu\"", "field \"EngineTestProbe.sped\"", "unknown field"}},
    {"wrong type", R"({"ratio": "fast"})", "", {"EngineTestProbe.ratio\"", "expected a number, got \"fast\""}},
    {"fraction for an integer", R"({"count": 2.5})", "", {"EngineTestProbe.count\"", "expected a whole number"}},
    {"integer out of range", R"({"count": 3000000000})", "", {"EngineTestProbe.count\"", "out of range"}},
    {"unknown enum member",
     R"({"mode": "Sleeping"})",
     "",
     {"EngineTestProbe.mode\"", "unknown ProbeMode member \"Sleeping\""}},
    {"enum number that names no member",
     R"({"mode": 5})",
     "",
     {"EngineTestProbe.mode\"", "5 is not a ProbeMode member (known: Idle=0, Running=1, Finished=7)"}},
    {"number beyond a float", R"({"ratio": 1e308})", "", {"EngineTestProbe.ratio\"", "out of range"}},
    {"number beyond a float in a vector", R"({"point": [1e308, 0, 0]})", "", {"EngineTestProbe.point\"", "expected"}},
    {"whole number at 2^63",
     R"({"bigCount": 9223372036854775808.0})",
     "",
     {"EngineTestProbe.bigCount\"", "whole number"}},
    {"malformed colour", R"({"tint": "#12345"})", "", {"EngineTestProbe.tint\"", "expected a colour"}},
    {"dangling reference",
     R"({"target": "#ghost"})",
     "",
     {"object \"menu\"", "EngineTestProbe.target\"", "dangling reference \"#ghost\""}},
    {"dangling reference in a list", R"({"peers": ["#menu", "#ghost"]})", "", {"EngineTestProbe.peers[1]\"", "#ghost"}},
    {"missing component",
     R"({"peer": "#plain/EngineTestProbe"})",
     "",
     {"EngineTestProbe.peer\"", "object \"plain\" has no EngineTestProbe component"}},
    {"reference of the wrong type",
     R"({"peer": "#plain"})",
     "",
     {"EngineTestProbe.peer\"", "\"#plain\" does not refer to a EngineTestProbe"}},
    {"missing template",
     R"({"spawn": "@templates/Nowhere"})",
     "",
     {"EngineTestProbe.spawn\"", "template \"Nowhere\" cannot be loaded"}},
    {"template path escaping its folder",
     R"({"spawn": "@templates/../scenes/Main"})",
     "",
     {"EngineTestProbe.spawn\"", "is not a template name"}},
    {"templates in a cycle",
     R"({"spawn": "@templates/CycleA"})",
     "",
     {"EngineTestProbe.spawn\"", "cycle: CycleA -> CycleB -> CycleA"}},
    {"unknown asset kind",
     R"({"spawn": "@sounds/beep"})",
     "",
     {"EngineTestProbe.spawn\"", "no asset kind \"@sounds\""}},
    {"binding to a missing method",
     R"({"onFired": [{"target": "#menu", "method": "Explode"}]})",
     "",
     {"EngineTestProbe.onFired[0]\"", "no method \"Explode\" on #menu"}},
    {"binding argument of the wrong kind",
     R"({"onFired": [{"target": "#menu", "method": "SetCount", "argument": "3"}]})",
     "",
     {"EngineTestProbe.onFired[0]\"", "needs a whole-number argument, got \"3\""}},
    {"binding without the argument it needs",
     R"({"onFired": [{"target": "#menu", "method": "SetLabel"}]})",
     "",
     {"EngineTestProbe.onFired[0]\"", "needs a text argument and none is authored"}},
    {"binding argument to a method without parameter",
     R"({"onToggled": [{"target": "#menu", "method": "Fire", "argument": true}]})",
     "",
     {"EngineTestProbe.onToggled[0]\"", "takes no argument"}},
    {"binding to a missing object",
     R"({"onFired": [{"target": "#ghost", "method": "Fire"}]})",
     "",
     {"EngineTestProbe.onFired[0]\"", "dangling reference \"#ghost\""}},
    {"unknown component type",
     "{}",
     R"(, {"id": "x", "components": [{"type": "Nope"}]})",
     {"object \"x\"", "components[0]", "unknown component type \"Nope\""}},
    {"unknown object key", "{}", R"(, {"id": "x", "colour": 1})", {"object \"x\"", "field \"colour\"", "unknown key"}},
    {"id used twice", "{}", R"(, {"id": "menu"})", {"object \"menu\"", "used twice"}},
    {"fault in a child",
     "{}",
     R"(, {"id": "parent", "children": [{"id": "kid", "components": [{"type": "EngineTestProbe",
        "fields": {"flag": 1}}]}]})",
     {"object \"kid\"", "EngineTestProbe.flag\"", "expected true or false"}},
    {"component authored as the transform",
     "{}",
     R"(, {"id": "x", "components": [{"type": "Transform"}]})",
     {"object \"x\"", "components[0]", "author it under \"transform\""}},
    {"unknown rect field",
     "{}",
     R"(, {"id": "x", "rect": {"anchorMax": [1, 1]}})",
     {"object \"x\"", "field \"rect.anchorMax\"", "unknown field of RectTransform"}},
    {"both a transform and a rect",
     "{}",
     R"(, {"id": "x", "rect": {}, "transform": {}})",
     {"object \"x\"", "either a \"transform\" or a \"rect\""}},
    {"bad rotation",
     "{}",
     R"(, {"id": "x", "transform": {"rotation": [0, 90]}})",
     {"object \"x\"", "field \"transform.rotation\"", "Euler degrees"}},
    {"asset that is missing",
     "{}",
     R"(, {"id": "x", "components": [{"type": "AssetHolder", "fields": {"sprite": "@images/missing"}}]})",
     {"object \"x\"", "AssetHolder.sprite\"", "no TestSprite asset \"@images/missing\""}},
    {"asset that fails to load",
     "{}",
     R"(, {"id": "x", "components": [{"type": "AssetHolder", "fields": {"sprite": "@images/broken"}}]})",
     {"AssetHolder.sprite\"", "not a PNG file"}},
};

TEST_F(ReflectTest, BadInputFailsWithOneClearErrorAndLeavesNothing) {
  WriteTemplate("CycleA", R"({"objects": [{"id": "a", "components": [{"type": "EngineTestProbe",
                              "fields": {"spawn": "@templates/CycleB"}}]}]})");
  WriteTemplate("CycleB", R"({"objects": [{"id": "b", "components": [{"type": "EngineTestProbe",
                              "fields": {"spawn": "@templates/CycleA"}}]}]})");
  LoadText("Before", R"({"objects": [{"id": "keeper"}]})");
  ASSERT_TRUE(SceneObject::Find("keeper"));
  const std::size_t liveBefore = SceneObject::LiveObjects().size();

  for (const BadCase& c : kBadCases) {
    SCOPED_TRACE(c.name);
    std::string text = std::string(R"({"objects": [{"id": "menu", "components": [{"type": "Counted"},
        {"type": "EngineTestProbe", "fields": )") +
                       c.fields + "}]}, {\"id\": \"plain\"}" + c.extra + "]}";
    LogCapture log;
    Scene* scene = LoadText("Bad", text);
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(scene->isLoaded());
    std::vector<LogLine> errors;
    for (const LogLine& line : log.Lines()) {
      if (line.level >= LogLevel::Error) errors.push_back(line);
    }
    ASSERT_EQ(errors.size(), 1u) << log.Text();
    EXPECT_THAT(errors[0].text, HasSubstr("Bad.json"));
    for (const char* fragment : c.expected) EXPECT_THAT(errors[0].text, HasSubstr(fragment));
    runner_->Step();
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_FALSE(SceneObject::Find("menu"));
    EXPECT_EQ(SceneObject::LiveObjects().size(), liveBefore);
    EXPECT_TRUE(SceneObject::Find("keeper"));  // the scene loaded before is untouched
  }
}

TEST_F(ReflectTest, FileLevelFaultsNameTheFile) {
  const struct {
    const char* name;
    const char* text;
    const char* expected;
  } kCases[] = {
      {"not JSON", "{\"objects\": [", "not valid JSON"},
      {"no object list", "{\"things\": []}", "expected {\"objects\": [...]}"},
      {"object list of the wrong type", "{\"objects\": 3}", "field \"objects\": expected a list"},
      {"object list that is null", "{\"objects\": null}", "field \"objects\": expected a list [...], got null"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Result<std::vector<Ref<SceneObject>>> built = reflect::BuildText(c.text, "scenes/Broken.json");
    ASSERT_FALSE(built.Ok());
    EXPECT_THAT(built.GetError().message, HasSubstr("scenes/Broken.json: "));
    EXPECT_THAT(built.GetError().message, HasSubstr(c.expected));
  }
  Result<std::vector<Ref<SceneObject>>> missing = reflect::BuildFile(root_ / "scenes" / "Absent.json");
  ASSERT_FALSE(missing.Ok());
  EXPECT_THAT(missing.GetError().message, HasSubstr("Absent.json: the file cannot be read"));
}

// Each level of these used to be a level of recursion in the builder or in the error message.
TEST_F(ReflectTest, DeeplyNestedFilesFailWithThePlaceOfTheTooDeepLevel) {
  auto repeat = [](const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
  };
  const struct {
    const char* name;
    std::string text;
  } kCases[] = {
      {"children nested 20000 deep",
       "{\"objects\": [" + repeat("{\"children\": [", 20000) + repeat("]}", 20000) + "]}"},
      {"a field value nested 100000 deep",
       R"({"objects": [{"components": [{"type": "EngineTestProbe", "fields": {"label": )" + repeat("[", 100000) +
           repeat("]", 100000) + "}}]}]}"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Result<std::vector<Ref<SceneObject>>> built = reflect::BuildText(c.text, "scenes/Deep.json");
    ASSERT_FALSE(built.Ok());
    EXPECT_THAT(built.GetError().message, HasSubstr("scenes/Deep.json: "));
    EXPECT_THAT(built.GetError().message, HasSubstr("nested deeper than 64 levels at line 1, column "));
  }
  // Real scenes nest far less; 30 objects deep still loads.
  std::string nested =
      "{\"objects\": [" + repeat("{\"children\": [", 30) + "{\"id\": \"leaf\"}" + repeat("]}", 30) + "]}";
  ASSERT_NE(LoadText("Nested", nested), nullptr);
  runner_->Step();
  EXPECT_TRUE(SceneObject::Find("leaf"));
}

TEST_F(ReflectTest, PersistentBindingsCallTheirMethodsWithTheAuthoredArgument) {
  WriteTemplate("Spark", R"({"objects": [{"id": "spark"}]})");
  LoadText("Bindings", R"({"objects": [
    {"id": "source", "components": [{"type": "EngineTestProbe", "fields": {"onToggled": [
      {"target": "#sink", "method": "SetFlag"},
      {"target": "#sink", "method": "SetCount", "argument": 5},
      {"target": "#sink/EngineTestProbe", "method": "SetRatio", "argument": 2},
      {"target": "#sink", "method": "SetLabel", "argument": "olá"},
      {"target": "#sink", "method": "SetTarget", "argument": "#source"},
      {"target": "#sink", "method": "Fire"},
      {"target": "#sink", "method": "Blink"},
      {"target": "#panel", "method": "SetActive", "argument": false},
      {"target": "#spare", "method": "SetTarget", "argument": "@templates/Spark"},
      {"target": "#sink/AssetHolder", "method": "SetEnabled"}]}}]},
    {"id": "sink", "components": [{"type": "EngineTestProbe"}, {"type": "AssetHolder"}]},
    {"id": "panel"}, {"id": "spare", "components": [{"type": "EngineTestProbe"}]}]})");
  Ref<EngineTestProbe> source = ProbeOf("source");
  Ref<EngineTestProbe> sink = ProbeOf("sink");
  ASSERT_TRUE(source);
  ASSERT_TRUE(sink);
  int runtimeCalls = 0;
  source->onToggled.AddListener([&](bool) { ++runtimeCalls; });

  source->onToggled.Invoke(true);
  EXPECT_THAT(sink->calls, ElementsAre("SetFlag(True)", "SetCount(5)", "SetRatio(2)", "SetLabel(olá)",
                                       "SetTarget(source)", "Fire()", "Blink() started"));
  EXPECT_EQ(runtimeCalls, 1);
  EXPECT_TRUE(sink->target == source->gameObject());
  EXPECT_FALSE(SceneObject::Find("panel"));  // hidden by the binding
  EXPECT_TRUE(ProbeOf("spare")->target == Templates::Get("Spark"));
  EXPECT_TRUE(sink->GetComponent<AssetHolder>()->enabled());
  runner_->Step();
  EXPECT_EQ(sink->calls.back(), "Blink() resumed");

  // The same registrations serve routines and delayed calls by name.
  sink->calls.clear();
  EXPECT_TRUE(sink->StartCoroutine("Blink"));
  sink->Invoke("Fire", 0.5f);
  runner_->Advance(0.4f);
  EXPECT_THAT(sink->calls, ElementsAre("Blink() started", "Blink() resumed"));
  runner_->Advance(0.2f);
  EXPECT_EQ(sink->calls.back(), "Fire()");

  sink->calls.clear();
  source->onToggled.Invoke(false);  // the event's own value reaches SetFlag and SetEnabled
  EXPECT_EQ(sink->calls.front(), "SetFlag(False)");
  EXPECT_FALSE(sink->GetComponent<AssetHolder>()->enabled());
}

TEST_F(ReflectTest, AReloadGivesFreshObjects) {
  const char* text = R"({"objects": [{"id": "p", "name": "Probe P", "components": [{"type": "EngineTestProbe",
                         "fields": {"count": 3}}]}]})";
  LoadText("Fresh", text);
  Ref<EngineTestProbe> first = ProbeOf("Probe P");
  ASSERT_TRUE(first);
  EXPECT_TRUE(reflect::AuthoredIds::Find("p") == first->gameObject());
  EXPECT_EQ(reflect::AuthoredIds::Of(*first->gameObject()), "p");
  first->count = 99;
  runner_->LoadScene("Fresh");
  Ref<EngineTestProbe> second = ProbeOf("Probe P");
  ASSERT_TRUE(second);
  EXPECT_TRUE(reflect::AuthoredIds::Find("p") == second->gameObject());  // the id follows the new object
  EXPECT_FALSE(first);                                                   // destroyed with the old scene
  EXPECT_FALSE(second == first);
  EXPECT_EQ(second->count, 3);
}

TEST_F(ReflectTest, ComponentsReferringToEachOtherAreFreedWithTheirScene) {
  LoadText("Cycles", R"({"objects": [
    {"id": "a", "components": [{"type": "EngineTestProbe", "fields": {"peer": "#b", "peers": ["#a"],
       "entry": {"target": "#a"}, "onFired": [{"target": "#a", "method": "Fire"}]}}]},
    {"id": "b", "components": [{"type": "EngineTestProbe", "fields": {"peer": "#a"}}]}]})");
  Ref<EngineTestProbe> a = ProbeOf("a");
  ASSERT_TRUE(a);
  // A listener added in code that holds its own component, as UI handlers do.
  a->onToggled.AddListener([self = a](bool) { self->calls.push_back("listener"); });
  Ref<SceneObject> copy = Instantiate(a->gameObject());
  ASSERT_TRUE(copy);
  std::weak_ptr<EngineTestProbe> watched[] = {a.Shared(), ProbeOf("b").Shared(),
                                              copy->GetComponent<EngineTestProbe>().Shared()};
  a = nullptr;
  copy = nullptr;

  LoadText("Empty", R"({"objects": []})");
  runner_->Step();
  for (const auto& probe : watched) EXPECT_TRUE(probe.expired());
}

TEST_F(ReflectTest, EngineTestSceneLoadsFromTheAssetsAndDescribesItsTree) {
  const std::filesystem::path assets = std::filesystem::path(QUARVEL_SOURCE_DIR) / "assets";
  ASSERT_TRUE(SceneManager::ReadBuildList((assets / "build.json").string()).Ok());
  EXPECT_EQ(SceneManager::BuildIndexOf("Main"), 0);
  ASSERT_GE(SceneManager::BuildIndexOf("EngineTest"), 0);
  reflect::InstallSceneBuilder(assets);
  LogCapture log;
  Scene* scene = SceneManager::LoadScene("EngineTest");
  runner_->Step();
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(scene->isLoaded()) << log.Text();

  std::string tree = DescribeSceneTree(*scene);
  EXPECT_THAT(tree, HasSubstr("Scene \"EngineTest\""));
  EXPECT_THAT(tree, HasSubstr("\n  Probe [active] (Transform, EngineTestProbe)\n"));
  EXPECT_THAT(tree, HasSubstr("\n    Marker [inactive] (Transform, EngineTestProbe [disabled])\n"));

  // Its button-like binding and template work end to end.
  Ref<EngineTestProbe> probe = ProbeOf("Probe");
  ASSERT_TRUE(probe);
  ASSERT_TRUE(probe->spawn);
  probe->onToggled.Invoke(true);
  Ref<EngineTestProbe> marker = ProbeOf("Marker");
  ASSERT_TRUE(marker);
  EXPECT_THAT(marker->calls, ElementsAre("SetCount(3)"));

  // A scene in the build list without a file fails with a clear error.
  std::vector<std::string> list = SceneManager::buildList();
  list.push_back("NoFileForThisScene");
  list.push_back("../templates/EngineTestSpark");
  SceneManager::SetBuildList(list);
  SceneManager::LoadScene("NoFileForThisScene");
  runner_->Step();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "NoFileForThisScene.json: the file cannot be read")) << log.Text();
  SceneManager::LoadScene("../templates/EngineTestSpark");  // a name never reaches outside scenes/
  runner_->Step();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "is not a scene name")) << log.Text();
  EXPECT_TRUE(scene->isLoaded());
}

}  // namespace
}  // namespace quarvel::testing
