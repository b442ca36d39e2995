/*
 * Drives an image switcher through real button taps and reads back which groups are active.
 * MakeCycler builds the button, the groups and the switcher inside a scene's build step, and the
 * returned Cycler keeps references for use after the load. On start the switcher hides the groups
 * other than the active one; a tap then moves the index on by one, with wrapping, and shows that
 * group. The later tests cover the edges: a hidden active group, an empty list and a start index
 * outside the list.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "WidgetsFixture.h"
#include "platform/ui/Button.h"
#include "widgets/SwitchImages.h"

namespace quarvel::testing {
namespace {

// A button cycling `count` groups, all authored active unless listed in `authoredInactive`.
struct Cycler {
  Ref<Button> button;
  Ref<SwitchImages> switcher;
  std::vector<Ref<SceneObject>> groups;

  // Returns one flag per group in list order, so a single comparison covers both the group that
  // shows and those that must not.
  [[nodiscard]] std::vector<bool> Shown() const {
    std::vector<bool> shown;
    for (const auto& g : groups) shown.push_back(g->activeSelf());
    return shown;
  }
};

// Call it from the build step, because it creates scene objects. The start index is passed on
// unchecked, which lets tests use values outside the list, while entries of authoredInactive must
// be valid group positions.
Cycler MakeCycler(WidgetsFixture& w, int count, std::int32_t activeGroup, std::vector<int> authoredInactive = {}) {
  Cycler c;
  Ref<SceneObject> object = w.Ui("Swap");
  object->AddComponent<Image>();
  c.button = object->AddComponent<Button>();
  for (int i = 0; i < count; ++i) c.groups.push_back(w.Plain("Group" + std::to_string(i)));
  for (int i : authoredInactive) c.groups[static_cast<std::size_t>(i)]->SetActive(false);
  c.switcher = w.Plain("Switcher")->AddComponent<SwitchImages>();
  c.switcher->button = c.button;
  c.switcher->imageGroups = c.groups;
  c.switcher->activeGroup = activeGroup;
  return c;
}

// Starting on the last of three groups makes the first tap wrap, 2 to 0. Two more taps go through
// 1 and back to 2.
TEST(SwitchImages, ShowsOneGroupAtATimeAndWrapsFromTheLastToTheFirst) {
  WidgetsFixture w;
  Cycler c;
  w.Load([&] { c = MakeCycler(w, 3, 2); });
  EXPECT_EQ(c.Shown(), (std::vector<bool>{false, false, true}));

  EXPECT_TRUE(w.Tap(c.button->gameObject()));
  EXPECT_EQ(c.Shown(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(c.switcher->activeGroup, 0);
  EXPECT_TRUE(w.Tap(c.button->gameObject()));
  EXPECT_TRUE(w.Tap(c.button->gameObject()));
  EXPECT_EQ(c.Shown(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(c.switcher->activeGroup, 2);
}

// Start-up hides the other groups but does not switch the active one on, so with group 1 authored
// inactive nothing shows. The tap still counts from index 1 and shows group 2.
TEST(SwitchImages, LeavesTheActiveGroupAsAuthored) {
  WidgetsFixture w;
  Cycler c;
  w.Load([&] { c = MakeCycler(w, 3, 1, {1}); });
  EXPECT_EQ(c.Shown(), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(w.Tap(c.button->gameObject()));
  EXPECT_EQ(c.Shown(), (std::vector<bool>{false, false, true}));
}

// With a count of 0 there is nothing to wrap around, so a tap must leave the index at 0.
TEST(SwitchImages, DoesNothingWithoutGroups) {
  WidgetsFixture w;
  Cycler c;
  w.Load([&] { c = MakeCycler(w, 0, 0); });
  EXPECT_TRUE(w.Tap(c.button->gameObject()));
  EXPECT_EQ(c.switcher->activeGroup, 0);
  EXPECT_FALSE(w.log.Contains(LogLevel::Error, "")) << w.log.Text();
}

// The results agree with adding one and wrapping modulo 3. From 5 that is 6, which wraps to 0.
// From -5 it is -4, which wraps to 2, whereas the plain C++ remainder of -4 by 3 is -1 and no
// valid index.
TEST(SwitchImages, AnIndexOutsideTheListStillLandsOnAGroup) {
  const struct {
    const char* name;
    std::int32_t activeGroup;
    std::int32_t afterClick;
  } kCases[] = {
      {"past the end", 5, 0},
      {"below zero", -5, 2},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    WidgetsFixture w;
    Cycler c;
    w.Load([&] { c = MakeCycler(w, 3, k.activeGroup); });
    // Every group differs from the index, so all start hidden.
    EXPECT_EQ(c.Shown(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(w.Tap(c.button->gameObject()));
    EXPECT_EQ(c.switcher->activeGroup, k.afterClick);
    std::vector<bool> expected(3, false);
    expected[static_cast<std::size_t>(k.afterClick)] = true;
    EXPECT_EQ(c.Shown(), expected);
  }
}

}  // namespace
}  // namespace quarvel::testing
