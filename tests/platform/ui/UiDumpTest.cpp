/*
 * Builds a small screen and checks the text dump of the UI tree and the lookup of controls by
 * label. Both read the live scene without being handed a root, so each test creates its own
 * fixture, sets up the controls and steps a frame before asking.
 */
#include <gtest/gtest.h>

#include <string>

#include "UiFixture.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiDump.h"

namespace quarvel {
namespace {

TEST(UiDump, ListsTheActiveTreeWithKindTextStateAndVisibility) {
  testing::UiFixture ui;
  Ref<SceneObject> panel = ui.Place("Login", {0, 0, 1080, 1920});
  Ref<Button> enter = ui.MakeButton("Entrar", {100, 100, 300, 100}, panel);
  enter->SetInteractable(false);
  Ref<SceneObject> remember = ui.Place("Lembrar", {100, 300, 300, 100}, panel);
  remember->AddComponent<Image>();
  remember->AddComponent<Toggle>()->SetIsOn(true);
  ui.Label(remember, "Lembrar-me");
  Ref<SceneObject> zoom = ui.Place("Zoom", {100, 500, 300, 50}, panel);
  zoom->AddComponent<Slider>()->SetValue(0.25f);
  ui.MakeButton("Escondido", {100, 700, 300, 100}, panel)->gameObject()->SetActive(false);
  // The screen is 1080 wide, so x 2000 lies beyond its right edge. The button is still listed, but
  // with visible=False.
  ui.MakeButton("Fora", {2000, 700, 300, 100}, panel);  // off screen
  Ref<Button> faded = ui.MakeButton("Transparente", {100, 900, 300, 100}, panel);
  // Only the button's own image becomes transparent; that is enough for the button to be reported
  // as not visible while it stays active and interactable.
  faded->GetComponent<Image>()->color.a = 0.0f;
  ui.runner.Step();

  const std::string dump = UiDump();
  // A control's line carries the text of its label child. The trailing newline pins the end of
  // each line, so an extra field after visible would fail.
  for (const char* line : {
           "Canvas/Login/Entrar Button text=\"Entrar\" active=True interactable=False visible=True\n",
           "Canvas/Login/Entrar/Label Text text=\"Entrar\" active=True interactable=False visible=True\n",
           "Canvas/Login/Lembrar Toggle text=\"Lembrar-me\" isOn=True active=True interactable=True visible=True\n",
           "Canvas/Login/Zoom Slider text=\"\" value=0.25 active=True interactable=True visible=True\n",
           "Canvas/Login/Fora Button text=\"Fora\" active=True interactable=True visible=False\n",
           "Canvas/Login/Transparente Button text=\"Transparente\" active=True interactable=True visible=False\n",
       }) {
    EXPECT_NE(dump.find(line), std::string::npos) << line << "in\n" << dump;
  }
  // Searching for the bare name also covers the label below the inactive button, which must be
  // left out with it.
  EXPECT_EQ(dump.find("Escondido"), std::string::npos) << dump;
  EXPECT_NE(UiDump({.includeInactive = true}).find("Canvas/Login/Escondido Button text=\"Escondido\" active=False"),
            std::string::npos)
      << UiDump({.includeInactive = true});
}

TEST(UiDump, FindsVisibleControlsByTheirLabel) {
  testing::UiFixture ui;
  Ref<Button> visible = ui.MakeButton("Coluna", {100, 100, 300, 100});
  // The label now differs from the object's name, so the search for "Coluna" below fails only if
  // neither the name nor part of a label counts as a match.
  visible->GetComponentInChildren<Text>()->text = "Coluna Lombar";
  Ref<Button> hidden = ui.MakeButton("Pe", {100, 300, 300, 100});
  hidden->GetComponentInChildren<Text>()->text = "Pé";
  hidden->gameObject()->SetActive(false);
  Ref<SceneObject> caption = ui.Place("Caption", {100, 500, 300, 100});
  caption->AddComponent<Text>()->text = "Título";
  ui.runner.Step();

  // The result is the button's object, not the child that holds the text.
  EXPECT_EQ(FindControlByLabel("Coluna Lombar"), visible->gameObject());
  EXPECT_TRUE(FindControlByLabel("Pé").IsNone());
  EXPECT_EQ(FindControlByLabel("Título"), caption) << "a plain label stands for itself";
  EXPECT_TRUE(FindControlByLabel("Coluna").IsNone()) << "labels match whole";
}

}  // namespace
}  // namespace quarvel
