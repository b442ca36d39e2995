/*
 * Exercises three small components that turn a control's state into something else: a swapped
 * picture, a pair of events, and events on selection. The scenes attach the component to the
 * control itself, then change state by taps, by code, or both. Events go through the fixture's
 * recorder into one list, so a single comparison checks their order and that there are no extra
 * ones. A common rule runs through the tests: setting a state that already holds produces nothing.
 */
#include <gtest/gtest.h>

#include "WidgetsFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Sprite.h"
#include "widgets/ToggleChangeImage.h"
#include "widgets/ToggleEventGroup.h"
#include "widgets/ViewSliderController.h"

namespace quarvel::testing {
namespace {

using Lines = WidgetsFixture::Lines;

TEST(ToggleChangeImage, SwapsThePictureOnEveryChangeButNotBefore) {
  WidgetsFixture w;
  Ref<Toggle> toggle;
  Ref<Image> picture;
  // A third picture, neither the on nor the off one, so that any swap at all is visible.
  const Ref<Sprite> authored = Sprite::FromFile("images/authored.png");
  const Ref<Sprite> on = Sprite::FromFile("images/on.png");
  const Ref<Sprite> off = Sprite::FromFile("images/off.png");
  w.Load([&] {
    // The toggle starts on, so the first tap below switches it off and must bring the off picture.
    toggle = w.MakeToggle("T", true);
    picture = w.Ui("Picture", toggle->gameObject())->AddComponent<Image>();
    picture->sprite = authored;
    auto swapper = toggle->gameObject()->AddComponent<ToggleChangeImage>();
    swapper->image = picture;
    swapper->buttonOn = on;
    swapper->buttonOff = off;
  });
  // Gives the component several frames in which it could wrongly apply the toggle's initial state.
  w.runner.Step(3);
  EXPECT_EQ(picture->sprite, authored);

  EXPECT_TRUE(w.Tap(toggle->gameObject()));
  EXPECT_EQ(picture->sprite, off);
  EXPECT_TRUE(w.Tap(toggle->gameObject()));
  EXPECT_EQ(picture->sprite, on);
  // Setting the state it already has is no change.
  picture->sprite = authored;
  // The toggle is on already. A swap here would replace the authored picture, put back just
  // before, with the on picture.
  toggle->SetIsOn(true);
  EXPECT_EQ(picture->sprite, authored);
}

// Four actions give three events: the tap switches on, setting on again is silent, setting off
// fires, and the last tap switches on once more.
TEST(ToggleEventGroup, FiresOnGroupWhenSwitchedOnAndOffGroupWhenSwitchedOff) {
  WidgetsFixture w;
  Ref<Toggle> toggle;
  w.Load([&] {
    toggle = w.MakeToggle("T");
    auto group = toggle->gameObject()->AddComponent<ToggleEventGroup>();
    group->OnGroup.AddListener(w.Record("on"));
    group->OffGroup.AddListener(w.Record("off"));
  });
  // Loading alone fires neither group, although the toggle does have a state by then.
  EXPECT_TRUE(w.events.empty());

  EXPECT_TRUE(w.Tap(toggle->gameObject()));
  toggle->SetIsOn(true);
  toggle->SetIsOn(false);
  EXPECT_TRUE(w.Tap(toggle->gameObject()));
  EXPECT_EQ(w.events, (Lines{"on", "off", "on"}));
}

// The events mark changes of selection and not presses, so a second tap on the selected button
// adds nothing to the list.
TEST(ViewSliderController, FollowsTheSelectionOfItsElement) {
  WidgetsFixture w;
  Ref<Button> slider, other;
  w.Load([&] {
    Ref<SceneObject> object = w.Ui("Slider");
    object->AddComponent<Image>();
    slider = object->AddComponent<Button>();
    auto controller = object->AddComponent<ViewSliderController>();
    controller->onSelectEvent.AddListener(w.Record("select"));
    controller->onDesselectEvent.AddListener(w.Record("deselect"));
    // This button has no controller, so selecting it shows up solely as the deselect event of the
    // first one.
    Ref<SceneObject> otherObject = w.Ui("Other");
    otherObject->AddComponent<Image>();
    other = otherObject->AddComponent<Button>();
  });
  // Fetched after the load and checked before use, since the last part of the test calls it
  // directly.
  EventSystem* system = EventSystem::current();
  ASSERT_NE(system, nullptr);

  // A press on the button selects it; one on another control moves the selection away.
  EXPECT_TRUE(w.Tap(slider->gameObject()));
  EXPECT_EQ(w.events, (Lines{"select"}));
  EXPECT_TRUE(w.Tap(slider->gameObject()));
  EXPECT_EQ(w.events, (Lines{"select"}));
  EXPECT_TRUE(w.Tap(other->gameObject()));
  EXPECT_EQ(w.events, (Lines{"select", "deselect"}));

  // Selection from code counts the same.
  system->SetSelectedGameObject(slider->gameObject());
  // Passing null clears the selection, which must count as a deselect even though no other control
  // takes over.
  system->SetSelectedGameObject(nullptr);
  EXPECT_EQ(w.events, (Lines{"select", "deselect", "select", "deselect"}));
}

}  // namespace
}  // namespace quarvel::testing
