#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetsFixture.h"
#include "widgets/ToggleChangeGroup.h"

namespace quarvel::testing {
namespace {

using Lines = WidgetsFixture::Lines;

// One toggle with a ToggleChangeGroup, an on object and an off object, its events recorded as
// "<name>.on", "<name>.off" and "<name>.start".
struct Member {
  Ref<Toggle> toggle;
  Ref<ToggleChangeGroup> group;
  Ref<SceneObject> onObject;
  Ref<SceneObject> offObject;

  [[nodiscard]] bool ShowsOn() const { return onObject->activeSelf() && !offObject->activeSelf(); }
  [[nodiscard]] bool ShowsOff() const { return !onObject->activeSelf() && offObject->activeSelf(); }
};

Member AddMember(WidgetsFixture& w, const std::string& name, bool authoredOn, bool firstState,
                 bool canDisable = false) {
  Member m;
  m.toggle = w.MakeToggle(name, authoredOn);
  m.onObject = w.Plain(name + "On");
  m.offObject = w.Plain(name + "Off");
  m.group = m.toggle->gameObject()->AddComponent<ToggleChangeGroup>();
  m.group->firstState = firstState;
  m.group->canDisable = canDisable;
  m.group->onGroup = {m.onObject};
  m.group->offGroup = {m.offObject};
  m.group->onEvent.AddListener(w.Record(name + ".on"));
  m.group->offEvent.AddListener(w.Record(name + ".off"));
  m.group->onStartEvent.AddListener(w.Record(name + ".start"));
  return m;
}

// Links members into one radio group: each one's switchGroup lists the others in order.
void MakeRadio(std::vector<Member*> members) {
  for (Member* m : members) {
    for (Member* other : members) {
      if (other != m) m->group->switchGroup.push_back(other->toggle);
    }
  }
}

// Loads three members A, B and C, all authored off, linked into one radio group; A's first state
// is on when `aStartsOn`.
void LoadRadio(WidgetsFixture& w, Member& a, Member& b, Member& c, bool aStartsOn, bool canDisable) {
  w.Load([&] {
    a = AddMember(w, "A", false, aStartsOn, canDisable);
    b = AddMember(w, "B", false, false, canDisable);
    c = AddMember(w, "C", false, false, canDisable);
    MakeRadio({&a, &b, &c});
  });
}

TEST(ToggleChangeGroup, AppliesTheFirstStateBeforeTheFirstFrame) {
  const struct {
    const char* name;
    bool authoredOn;
    bool firstState;
    bool showsOn;
    Lines events;
  } kCases[] = {
      {"on and already on: groups set, no event", true, true, true, {"T.start"}},
      {"off and already off: groups set, no event", false, false, false, {"T.start"}},
      {"off on a toggle authored on: the change runs the handler", true, false, false, {"T.start", "T.off"}},
      {"on on a toggle authored off: the change runs the handler", false, true, true, {"T.start", "T.on"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WidgetsFixture w;
    Member t;
    // Both objects start in the opposite state, so a group left unset shows.
    w.Load([&] {
      t = AddMember(w, "T", c.authoredOn, c.firstState);
      t.onObject->SetActive(!c.showsOn);
      t.offObject->SetActive(c.showsOn);
    });
    EXPECT_EQ(t.toggle->isOn(), c.firstState);
    EXPECT_EQ(t.ShowsOn(), c.showsOn);
    EXPECT_EQ(t.ShowsOff(), !c.showsOn);
    EXPECT_EQ(w.events, c.events);
    // A lone toggle is no radio member: it stays tappable either way.
    EXPECT_TRUE(t.toggle->interactable());
    EXPECT_FALSE(t.group->isSwitch);
  }
}

TEST(ToggleChangeGroup, RadioGroupWithoutSwitchOffKeepsOneMemberOnAndLocked) {
  WidgetsFixture w;
  Member a, b, c;
  LoadRadio(w, a, b, c, /*aStartsOn=*/true, /*canDisable=*/false);
  w.events.clear();

  EXPECT_TRUE(w.Tap(b.toggle->gameObject()));
  // A goes off (its own handler runs inside B's), then B reports; C was off already and is silent.
  EXPECT_EQ(w.events, (Lines{"A.off", "B.on"}));
  EXPECT_TRUE(a.ShowsOff());
  EXPECT_TRUE(b.ShowsOn());
  EXPECT_TRUE(c.ShowsOff());
  EXPECT_FALSE(a.toggle->isOn());
  EXPECT_TRUE(a.toggle->interactable());
  EXPECT_FALSE(b.toggle->interactable());
  EXPECT_TRUE(c.toggle->interactable());

  // The member that is on cannot be tapped off.
  w.events.clear();
  EXPECT_FALSE(w.Tap(b.toggle->gameObject()));
  EXPECT_TRUE(b.toggle->isOn());
  EXPECT_TRUE(w.events.empty());

  // Another member takes over and unlocks B.
  EXPECT_TRUE(w.Tap(c.toggle->gameObject()));
  EXPECT_EQ(w.events, (Lines{"B.off", "C.on"}));
  EXPECT_TRUE(b.toggle->interactable());
  EXPECT_FALSE(c.toggle->interactable());
  EXPECT_TRUE(b.ShowsOff());
  EXPECT_TRUE(c.ShowsOn());
}

TEST(ToggleChangeGroup, RadioMemberThatStartsOnStaysTappableUntilItsStateChanges) {
  WidgetsFixture w;
  Member a, b, c;
  LoadRadio(w, a, b, c, /*aStartsOn=*/true, /*canDisable=*/false);
  ASSERT_TRUE(a.toggle->isOn());
  EXPECT_TRUE(a.group->isSwitch);
  EXPECT_TRUE(a.toggle->interactable());

  w.events.clear();
  EXPECT_TRUE(w.Tap(a.toggle->gameObject()));
  EXPECT_EQ(w.events, (Lines{"A.off"}));
  for (const Member* m : {&a, &b, &c}) {
    EXPECT_FALSE(m->toggle->isOn());
    EXPECT_TRUE(m->ShowsOff());
    EXPECT_TRUE(m->toggle->interactable());
  }
}

TEST(ToggleChangeGroup, RadioMemberThatCanDisableIsTappedOffAlone) {
  WidgetsFixture w;
  Member a, b, c;
  LoadRadio(w, a, b, c, /*aStartsOn=*/false, /*canDisable=*/true);
  EXPECT_TRUE(w.Tap(b.toggle->gameObject()));
  EXPECT_TRUE(b.toggle->interactable());
  w.events.clear();

  EXPECT_TRUE(w.Tap(b.toggle->gameObject()));
  EXPECT_EQ(w.events, (Lines{"B.off"}));
  for (const Member* m : {&a, &b, &c}) {
    EXPECT_FALSE(m->toggle->isOn());
    EXPECT_TRUE(m->ShowsOff());
  }
}

TEST(ToggleChangeGroup, PassesOverEmptyAndDestroyedListEntries) {
  WidgetsFixture w;
  Member t;
  Ref<SceneObject> gone, kept;
  w.Load([&] {
    t = AddMember(w, "T", false, false);
    gone = w.Plain("Gone");
    kept = w.Plain("Kept");
    kept->SetActive(false);
    t.group->onGroup.insert(t.group->onGroup.end(), {nullptr, gone, kept});
    t.group->switchGroup.push_back(nullptr);
  });
  DestroyImmediate(gone);

  t.toggle->SetIsOn(true);
  EXPECT_TRUE(t.ShowsOn());
  EXPECT_TRUE(kept->activeSelf());
  EXPECT_EQ(w.events, (Lines{"T.start", "T.on"}));
  EXPECT_FALSE(w.log.Contains(LogLevel::Error, "")) << w.log.Text();
}

}  // namespace
}  // namespace quarvel::testing
