/*
 * Checks the order, arguments and failure handling of events that have two kinds of receivers:
 * persistent calls, which name a target and a method, and listeners, which are plain functions.
 * Persistent calls are found by name through the type registry, so the test component is
 * registered before any test runs. Every receiver appends to one shared list, and the tests
 * compare that list with the expected order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Event.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/TypeRegistry.h"

namespace quarvel {
namespace {

// Shared by the component and the listeners; SetUp empties it, and tests clear it between steps.
std::vector<std::string> calls;

class Panel : public Component {
 public:
  void Show() { calls.push_back("Show"); }
  // Records which kind of argument arrived, so a test can tell a text, a flag and no argument
  // apart.
  void SetLabel(const Argument& argument) {
    if (const auto* text = std::get_if<std::string>(&argument)) {
      calls.push_back("SetLabel " + *text);
    } else if (const auto* on = std::get_if<bool>(&argument)) {
      calls.push_back(std::string("SetLabel ") + (*on ? "on" : "off"));
    } else {
      calls.push_back("SetLabel none");
    }
  }
};

// Runs during static initialisation; the constant exists only to trigger it.
const bool kPanelRegistered = [] {
  ComponentType type;
  type.name = "Panel";
  type.type = typeid(Panel);
  type.create = [] { return std::make_shared<Panel>(); };
  type.base = TypeRegistry::Find("Component");
  // The cast is unchecked and relies on the registry pairing this entry with Panel objects only.
  MethodInfo show{"Show", ArgumentKind::None, [](Component& c, const Argument&) { static_cast<Panel&>(c).Show(); }, {}};
  // Registered as taking text, yet the toggled event below reaches it with a bool, which arrives
  // unconverted.
  MethodInfo label{"SetLabel",
                   ArgumentKind::String,
                   [](Component& c, const Argument& a) { static_cast<Panel&>(c).SetLabel(a); },
                   {}};
  type.methods = {show, label};
  TypeRegistry::Add(std::move(type));
  return true;
}();

class EventTest : public ::testing::Test {
 protected:
  void SetUp() override { calls.clear(); }
  HeadlessRunner runner;
};

TEST_F(EventTest, PersistentCallsRunFirstThenListenersInTheOrderTheyWereAdded) {
  Event<> click;
  auto panel = SceneObject::Create("Panel")->AddComponent<Panel>();
  click.AddListener([] { calls.push_back("first"); });
  click.AddListener([] { calls.push_back("second"); });
  // Added last but run first. The fields are the target, the method name, a stored argument, and
  // whether that argument replaces the event's own.
  click.persistent.push_back({panel, "Show", {}, false});
  click.Invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"Show", "first", "second"}));

  calls.clear();
  click.RemoveAllListeners();
  click.Invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"Show"})) << "persistent calls stay";
}

TEST_F(EventTest, ListenersChangedDuringAnInvocationTakeEffectNextTime) {
  Event<int> changed;
  ListenerId second = 0;
  // The first listener removes the second and adds another while the event is running. The id is
  // captured by reference because it is only assigned after this listener is added.
  changed.AddListener([&](int v) {
    calls.push_back("first " + std::to_string(v));
    changed.RemoveListener(second);
    changed.AddListener([](int w) { calls.push_back("added " + std::to_string(w)); });
  });
  second = changed.AddListener([](int v) { calls.push_back("second " + std::to_string(v)); });
  changed.Invoke(1);
  // The removed listener still runs and the added one does not, so an invocation works on the
  // listeners present when it began.
  EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "second 1"}));
  calls.clear();
  // Another "added" listener is attached during this call too, but it would only run in a third
  // one.
  changed.Invoke(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"first 2", "added 2"}));
}

TEST_F(EventTest, APersistentCallPassesItsOwnArgumentOrTheEventsOrNothing) {
  auto object = SceneObject::Create("Holder");
  object->AddComponent<Panel>();
  Event<std::string> edited;
  edited.persistent.push_back({object, "SetLabel", std::string("authored"), true});  // on the object: first match
  // With no stored argument the event's value is passed on. Show, registered as taking none, is
  // called in the same way and the value is dropped.
  edited.persistent.push_back({object->GetComponent<Panel>(), "SetLabel", {}, false});
  edited.persistent.push_back({object->GetComponent<Panel>(), "Show", {}, false});
  edited.Invoke("typed");
  EXPECT_EQ(calls, (std::vector<std::string>{"SetLabel authored", "SetLabel typed", "Show"}));

  calls.clear();
  Event<bool> toggled;
  toggled.persistent.push_back({object->GetComponent<Panel>(), "SetLabel", {}, false});
  toggled.Invoke(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"SetLabel on"}));
}

TEST_F(EventTest, DestroyedTargetsAreSkippedAndMissingMethodsLogged) {
  LogCapture log;
  auto panel = SceneObject::Create("Panel")->AddComponent<Panel>();
  Event<> click;
  // Panel has no such method. The failure is logged and must not stop the call to Show after it.
  click.persistent.push_back({panel, "Hide", {}, false});
  click.persistent.push_back({panel, "Show", {}, false});
  click.Invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"Show"}));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Hide"));

  calls.clear();
  // Both persistent calls still refer to the panel, but it now tests as none, so they are passed
  // over instead of running on a destroyed component.
  DestroyImmediate(panel);
  click.Invoke();
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace quarvel
