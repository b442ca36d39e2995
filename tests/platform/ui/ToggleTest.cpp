#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Toggle.h"

namespace quarvel {
namespace {

using Lines = std::vector<std::string>;

class ToggleTest : public ::testing::Test {
 protected:
  // A toggle at a screen rectangle whose events are written to `log` as "<name>:<value>".
  Ref<Toggle> MakeToggle(const std::string& name, const Rect& screen, bool isOn = false) {
    Ref<SceneObject> object = ui.Place(name, screen);
    object->AddComponent<Image>();
    Ref<Toggle> toggle = object->AddComponent<Toggle>();
    toggle->SetIsOnWithoutNotify(isOn);
    toggle->onValueChanged.AddListener([this, name](bool on) { log.push_back(name + ":" + (on ? "on" : "off")); });
    return toggle;
  }

  // Declared before the UI, so it outlives the events of the UI's teardown.
  Lines log;
  testing::UiFixture ui;
};

TEST_F(ToggleTest, NotifiesOnlyRealChangesAndNeverWhenSilent) {
  Ref<Toggle> toggle = MakeToggle("T", {0, 0, 100, 100});
  toggle->SetIsOn(false);  // the current value
  EXPECT_TRUE(log.empty());
  toggle->SetIsOn(true);
  toggle->SetIsOn(true);
  toggle->SetIsOnWithoutNotify(false);
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(log, (Lines{"T:on"}));
}

TEST_F(ToggleTest, ClicksFlipOnlyWhileInteractableButCodeAlwaysSets) {
  Ref<Toggle> toggle = MakeToggle("T", {100, 100, 200, 100});
  ui.Tap({150, 150});
  EXPECT_TRUE(toggle->isOn());
  toggle->SetInteractable(false);
  ui.Tap({150, 150});
  EXPECT_TRUE(toggle->isOn());
  toggle->SetIsOn(false);
  EXPECT_EQ(log, (Lines{"T:on", "T:off"}));

  // Enter on the selected toggle submits it, under the same rule.
  ui.eventSystem->SetSelectedGameObject(toggle->gameObject());
  ui.Key(KeyCode::Return);
  EXPECT_FALSE(toggle->isOn());
  toggle->SetInteractable(true);
  ui.eventSystem->SetSelectedGameObject(toggle->gameObject());
  ui.Key(KeyCode::Return);
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(log, (Lines{"T:on", "T:off", "T:on"}));
}

TEST_F(ToggleTest, GroupSwitchesTheOthersOffBeforeReportingTheNewOne) {
  Ref<ToggleGroup> group = ui.canvasObject->AddComponent<ToggleGroup>();
  Ref<Toggle> a = MakeToggle("A", {0, 0, 100, 100}, true);
  Ref<Toggle> b = MakeToggle("B", {0, 200, 100, 100});
  Ref<Toggle> c = MakeToggle("C", {0, 400, 100, 100});
  for (const auto& t : {a, b, c}) t->SetGroup(group);

  b->SetIsOn(true);
  EXPECT_EQ(log, (Lines{"A:off", "B:on"}));
  EXPECT_FALSE(a->isOn());

  // Silent: the members switched off are silent too.
  log.clear();
  c->SetIsOnWithoutNotify(true);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(b->isOn());
}

TEST_F(ToggleTest, GroupWithoutSwitchOffRefusesToTurnItsOnlyMemberOffButStillReports) {
  const struct {
    const char* name;
    bool allowSwitchOff;
    bool expectedOn;
    Lines expectedLog;
  } kCases[] = {
      {"switch-off refused: stays on, reports true", false, true, {"A:on"}},
      {"switch-off allowed: goes off", true, false, {"A:off"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    log.clear();
    Ref<ToggleGroup> group = ui.Place(std::string("Group") + c.name, {0, 0, 1, 1})->AddComponent<ToggleGroup>();
    group->allowSwitchOff = c.allowSwitchOff;
    Ref<Toggle> a = MakeToggle("A", {0, 0, 100, 100}, true);
    a->SetGroup(group);
    a->SetIsOn(false);
    EXPECT_EQ(a->isOn(), c.expectedOn);
    EXPECT_EQ(log, c.expectedLog);
  }
}

TEST_F(ToggleTest, GroupRepairsItsStateWhenEnabledAndMembersSwitchSiblingsOffWhenEnabled) {
  Ref<ToggleGroup> group = ui.canvasObject->AddComponent<ToggleGroup>();
  group->SetEnabled(false);  // no group logic while it is off
  Ref<Toggle> a = MakeToggle("A", {0, 0, 100, 100});
  Ref<Toggle> b = MakeToggle("B", {0, 200, 100, 100});
  Ref<Toggle> c = MakeToggle("C", {0, 400, 100, 100});
  for (const auto& t : {a, b, c}) t->SetGroup(group);
  b->SetIsOn(true);
  c->SetIsOn(true);
  log.clear();

  // Several on: all but the first registered "on" member go off, with events.
  group->SetEnabled(true);
  EXPECT_EQ(log, (Lines{"C:off"}));

  // None on: the first member is switched on.
  log.clear();
  group->allowSwitchOff = true;
  b->SetIsOn(false);
  group->allowSwitchOff = false;
  group->EnsureValidState();
  EXPECT_EQ(log, (Lines{"B:off", "A:on"}));

  // A member that comes back enabled and on switches the others off.
  log.clear();
  c->gameObject()->SetActive(false);
  c->SetIsOnWithoutNotify(true);
  c->gameObject()->SetActive(true);
  EXPECT_EQ(log, (Lines{"A:off"}));
  EXPECT_TRUE(c->isOn());

  // Destroying the member that is on puts the first remaining one on.
  log.clear();
  Engine::DestroyImmediate(c->gameObject());
  EXPECT_EQ(log, (Lines{"A:on"}));
}

TEST_F(ToggleTest, CheckMarkShowsOnlyWhileOn) {
  Ref<Toggle> toggle = MakeToggle("T", {0, 0, 100, 100});
  Ref<SceneObject> mark = ui.Place("Checkmark", {10, 10, 20, 20}, toggle->gameObject());
  toggle->graphic = mark->AddComponent<Image>();
  ui.runner.Step();
  toggle->SetIsOn(true);
  EXPECT_GT(toggle->graphic->drawColor().a, 0.0f);
  toggle->SetIsOn(false);
  EXPECT_EQ(toggle->graphic->drawColor().a, 0.0f);
}

}  // namespace
}  // namespace quarvel
