/*
 * Drives the event system with simulated mouse, touch and wheel input and checks which control
 * reacts, what is selected and in what order listeners run. Input set on the fixture's runner is
 * worked off as frames are stepped; hits go to the topmost raycast target, and the resulting
 * clicks and selection calls are noted as lines of text that the tests compare. The fixture
 * collects button names in one list, while ClickRecorder and SelectionListener write to logs of
 * their own. The later tests cover scrolling, a control destroyed during its own click, and clicks
 * sent from code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/reflect/Register.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"

namespace quarvel {
namespace {

using Lines = std::vector<std::string>;

// A target for authored bindings.
class ClickRecorder : public Component {
 public:
  // The log is static and so shared by all recorders and kept between tests; a test that uses it
  // clears it first.
  static Lines log;
  void Record() { log.push_back("authored"); }
};
Lines ClickRecorder::log;
// Initialising this constant performs the registration before a test runs. It ties the text Record
// to the member function, which is how a PersistentCall names its method.
const bool kClickRecorderRegistered =
    reflect::Register<ClickRecorder>("UiTestClickRecorder").Method("Record", &ClickRecorder::Record);

// A plain component that hears selection but is no Selectable; it may try to move the selection
// from inside its handler.
class SelectionListener : public Component, public ISelectHandler, public IDeselectHandler {
 public:
  // Both handlers use this pointer without a check, so a test sets it before anything can select
  // the object.
  Lines* log = nullptr;
  Ref<SceneObject> redirectTo;
  void OnSelect(BaseEventData& data) override {
    log->push_back(gameObject()->name + ".select");
    // This call arrives while the selection of this very object is still in progress, which is the
    // reentrant case the event system refuses with an error.
    if (redirectTo) data.eventSystem()->SetSelectedGameObject(redirectTo);
  }
  void OnDeselect(BaseEventData&) override { log->push_back(gameObject()->name + ".deselect"); }
};

class EventSystemTest : public ::testing::Test {
 protected:
  // Makes a button whose clicks append its name to the shared list. The listener copies the name,
  // since the parameter is gone by the time a click arrives, and it reaches the list through the
  // fixture.
  Ref<Button> Recorded(const std::string& name, const Rect& screen, Ref<SceneObject> parent = nullptr) {
    Ref<Button> button = ui.MakeButton(name, screen, std::move(parent));
    button->onClick.AddListener([this, name] { clicks.push_back(name); });
    return button;
  }

  // Declared before the UI, so it outlives the events of the UI's teardown.
  Lines clicks;
  testing::UiFixture ui;
};

TEST_F(EventSystemTest, ClickListenersRunAuthoredFirstThenInAddOrderWithChangesTakingEffectNextTime) {
  ClickRecorder::log.clear();
  Ref<Button> button = ui.MakeButton("B", {100, 100, 200, 100});
  Ref<ClickRecorder> recorder = ui.canvasObject->AddComponent<ClickRecorder>();
  // Pushing into persistent stands in for a binding loaded from a scene: the call holds its target
  // and a method name, not a lambda.
  button->onClick.persistent.push_back(PersistentCall{recorder, "Record", {}, false});
  Lines& log = ClickRecorder::log;
  // Declared ahead of the first listener, which captures it by reference; the real id is filled in
  // once the second listener has been added, before the first tap.
  ListenerId second = 0;
  // Limits the change to the first click. Without it, each further click would add one more third
  // listener.
  bool changed = false;
  button->onClick.AddListener([&] {
    log.push_back("first");
    if (changed) return;
    changed = true;
    button->onClick.RemoveListener(second);
    button->onClick.AddListener([&] { log.push_back("third"); });
  });
  second = button->onClick.AddListener([&] { log.push_back("second"); });

  ui.Tap({150, 150});
  // The second listener still runs although the first removed it during this same click, and the
  // newly added third stays silent until the next one.
  EXPECT_EQ(log, (Lines{"authored", "first", "second"}));
  log.clear();
  ui.Tap({150, 150});
  EXPECT_EQ(log, (Lines{"authored", "first", "third"}));

  // Clearing runtime listeners keeps the authored one.
  log.clear();
  button->onClick.RemoveAllListeners();
  ui.Tap({150, 150});
  EXPECT_EQ(log, (Lines{"authored"}));
}

TEST_F(EventSystemTest, PointerClicksReachOnlyTheTopmostRaycastTarget) {
  Recorded("Below", {100, 100, 300, 300});
  Ref<Button> above = Recorded("Above", {200, 200, 300, 300});
  // Both buttons cover this point, as they overlap from 200 to 400 on each axis.
  ui.Tap({250, 250});
  EXPECT_EQ(clicks, (Lines{"Above"}));

  above->gameObject()->transform()->SetAsFirstSibling();  // now drawn first, so below
  ui.Tap({250, 250});
  EXPECT_EQ(clicks, (Lines{"Above", "Below"}));

  // A canvas with a higher sorting order is on top of the first one, whatever its siblings.
  Ref<SceneObject> popup = SceneObject::CreateWith<RectTransform>("Popup");
  popup->AddComponent<Canvas>()->sortingOrder = 5;
  ui.runner.Step();
  Recorded("OnPopup", {240, 240, 40, 40}, popup);
  // Neither a non-target image, an inactive button nor a disabled image takes the hit.
  ui.Place("Decoration", {0, 0, 1080, 1920}, popup)->AddComponent<Image>()->raycastTarget = false;
  Recorded("Hidden", {0, 0, 1080, 1920}, popup)->gameObject()->SetActive(false);
  Ref<SceneObject> off = ui.Place("DisabledImage", {0, 0, 1080, 1920}, popup);
  off->AddComponent<Image>()->SetEnabled(false);
  // The three objects added after OnPopup cover the whole screen and come later among the
  // siblings, so one of them would take this hit if it counted as a target.
  ui.Tap({250, 250});
  EXPECT_EQ(clicks, (Lines{"Above", "Below", "OnPopup"}));

  // A press that ends elsewhere is no click.
  ui.Drag({250, 250}, {900, 900}, 1);
  EXPECT_EQ(clicks.size(), 3u);
}

TEST_F(EventSystemTest, KnowsWhetherEachPointerIsOverTheUi) {
  ui.MakeButton("B", {100, 100, 200, 200});
  ui.runner.input().SetMousePosition({150, 150});
  ui.runner.Step();
  EXPECT_TRUE(ui.eventSystem->IsPointerOverGameObject());
  ui.runner.input().SetMousePosition({700, 700});
  ui.runner.Step();
  // The explicit id -1 means the mouse, the same pointer the call without an argument asks about.
  EXPECT_FALSE(ui.eventSystem->IsPointerOverGameObject(-1));

  ui.runner.input().BeginTouch(3, {150, 150});
  ui.runner.input().BeginTouch(4, {800, 800});
  ui.runner.Step();
  EXPECT_TRUE(ui.eventSystem->IsPointerOverGameObject(3));
  EXPECT_FALSE(ui.eventSystem->IsPointerOverGameObject(4));
  ui.runner.input().EndTouch(3);
  ui.runner.Step();
  EXPECT_FALSE(ui.eventSystem->IsPointerOverGameObject(3)) << "touch data goes in the frame the touch ends";
}

TEST_F(EventSystemTest, PressesSelectInteractableNavigableControlsAndClearOtherwise) {
  Ref<Button> a = Recorded("A", {100, 100, 200, 100});
  Ref<Button> unnavigable = Recorded("N", {100, 300, 200, 100});
  // Without navigation the button still receives clicks but cannot become the selection, so
  // pressing it counts as a press elsewhere.
  unnavigable->navigation = NavigationMode::None;
  ui.Tap({150, 150});
  EXPECT_EQ(ui.eventSystem->currentSelectedGameObject(), a->gameObject());
  ui.Tap({150, 350});
  EXPECT_TRUE(ui.eventSystem->currentSelectedGameObject().IsNone()) << "a press elsewhere clears the selection";
  EXPECT_EQ(clicks, (Lines{"A", "N"}));

  ui.Tap({150, 150});
  a->SetInteractable(false);
  // No Step is run after SetInteractable, so the selection has to be dropped within that call.
  EXPECT_TRUE(ui.eventSystem->currentSelectedGameObject().IsNone());
  EXPECT_FALSE(a->isSelected());
}

TEST_F(EventSystemTest, PlainSelectHandlersAreSelectedOnlyByCodeAndReentrantSelectionIsRefused) {
  Lines log;
  Ref<SceneObject> panel = ui.Place("Panel", {500, 500, 200, 200});
  // The image makes the panel a raycast target, so the tap below does hit it and is not ignored
  // for lack of a hit.
  panel->AddComponent<Image>();
  Ref<SelectionListener> listener = panel->AddComponent<SelectionListener>();
  listener->log = &log;
  Ref<Button> a = Recorded("A", {100, 100, 200, 100});

  ui.Tap({550, 550});
  EXPECT_TRUE(log.empty()) << "a click never selects a non-Selectable";
  ui.eventSystem->SetSelectedGameObject(panel);
  ui.Tap({550, 550});
  EXPECT_EQ(ui.eventSystem->currentSelectedGameObject(), panel) << "pressing the current selection keeps it";
  ui.Tap({150, 150});
  // One select and one deselect: the second tap on the already selected panel must not repeat the
  // notice.
  EXPECT_EQ(log, (Lines{"Panel.select", "Panel.deselect"}));
  EXPECT_EQ(ui.eventSystem->currentSelectedGameObject(), a->gameObject());

  LogCapture capture;
  listener->redirectTo = a->gameObject();
  ui.eventSystem->SetSelectedGameObject(panel);
  // The listener tried to move the selection to A from inside OnSelect; the outer call wins and
  // the panel stays selected.
  EXPECT_EQ(ui.eventSystem->currentSelectedGameObject(), panel);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "while already selecting"));
}

TEST_F(EventSystemTest, ScrollViewsMoveTheirContentAndDragsCancelTheClicksInside) {
  Ref<SceneObject> view = ui.Place("View", {100, 100, 400, 400});
  view->AddComponent<Image>();
  view->AddComponent<RectMask2D>();
  Ref<ScrollRect> scroll = view->AddComponent<ScrollRect>();
  // The content is 1000 tall in a view of 400, which leaves 600 to scroll, from y -500 to y 100.
  Ref<SceneObject> content = ui.Place("Content", {100, -500, 400, 1000}, view);  // top edge at the view's top
  scroll->content = content->transform().As<RectTransform>();
  Recorded("Row", {100, 400, 400, 100}, content);
  Recorded("Below", {100, -400, 400, 100}, content);  // scrolled out of the view
  ui.runner.Step();

  ui.Tap({300, 50});  // under the view: the clipped row is not hit
  ui.Tap({300, 450});
  EXPECT_EQ(clicks, (Lines{"Row"}));

  ui.Drag({300, 450}, {300, 650});
  EXPECT_EQ(clicks, (Lines{"Row"})) << "the drag took the press";
  // The content starts at -500 - 100 = -600 relative to the view, and the pointer travels 650 -
  // 450 = 200 upwards, so it moves to -400.
  EXPECT_FLOAT_EQ(scroll->content->anchoredPosition.y - (-600.0f), 200.0f);

  // Clamped at the end: content bottom meets the view bottom after 600 px.
  ui.Drag({300, 300}, {300, 1200});
  // After the first drag only 400 of the 600 remain, so a drag of 900 has to stop with the
  // content's bottom at 100, where the normalized position is 0.
  EXPECT_FLOAT_EQ(content->transform().As<RectTransform>()->ScreenRect().y, 100.0f);
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0.0f);

  // The wheel scrolls back up; a disabled scroll view stays put.
  scroll->scrollSensitivity = 50.0f;
  ui.runner.input().SetMousePosition({300, 300});
  ui.runner.input().Scroll(2.0f);
  ui.runner.Step();
  // Two wheel notches at sensitivity 50 move the content by 100, from y 100 down to 0.
  EXPECT_FLOAT_EQ(content->transform().As<RectTransform>()->ScreenRect().y, 0.0f);
  scroll->SetEnabled(false);
  ui.Drag({300, 300}, {300, 100});
  // An enabled view would follow this downward drag of 200, as y -200 is within its range.
  EXPECT_FLOAT_EQ(content->transform().As<RectTransform>()->ScreenRect().y, 0.0f);
}

TEST_F(EventSystemTest, AControlMayDestroyItselfInItsOwnClick) {
  Ref<Button> closing = Recorded("Fechar", {100, 100, 200, 100});
  // The listener recorded by the fixture was added first, so the name is noted before this one
  // destroys the button in the middle of its own event.
  closing->onClick.AddListener([closing] { Engine::DestroyImmediate(closing->gameObject()); });
  ui.Tap({150, 150});
  // Further frames make the event system work on with a button that was pressed and hovered and no
  // longer exists.
  ui.runner.Step(2);
  EXPECT_EQ(clicks, (Lines{"Fechar"}));
  EXPECT_FALSE(closing);
  EXPECT_FALSE(ui.eventSystem->IsPointerOverGameObject());
}

TEST_F(EventSystemTest, ClickFromCodeBehavesLikeAPressAndRelease) {
  Ref<Button> a = Recorded("A", {100, 100, 200, 100});
  Ref<Button> b = Recorded("B", {100, 300, 200, 100});
  // The click is aimed at the label, a child without a Button, and has to find its way up to the
  // button that owns it.
  EXPECT_TRUE(EventSystem::Click(a->gameObject()->transform()->Find("Label")->gameObject()));
  EXPECT_EQ(ui.eventSystem->currentSelectedGameObject(), a->gameObject());
  b->SetInteractable(false);
  LogCapture capture;
  EXPECT_FALSE(EventSystem::Click(b->gameObject()));
  // An inactive button is refused as well; neither refusal adds to the clicks.
  b->gameObject()->SetActive(false);
  EXPECT_FALSE(EventSystem::Click(b->gameObject()));
  EXPECT_EQ(clicks, (Lines{"A"}));
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "not interactable"));
}

}  // namespace
}  // namespace quarvel
