// The instruction panel folds to its title when tapped and opens again, giving the models the
// screen under it.
#include <gtest/gtest.h>

#include "WidgetsFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "widgets/FoldingPanel.h"

namespace quarvel::testing {
namespace {

TEST(FoldingPanel, ATapFoldsItToItsTitleAndAnotherOpensIt) {
  // Starting folded matters on its own: the panel is 80 high from the first frame, yet the first
  // tap must bring back the authored 300.
  for (const bool startFolded : {false, true}) {
    SCOPED_TRACE(startFolded ? "authored folded" : "authored open");
    WidgetsFixture w;
    Ref<SceneObject> panel, body, mark;
    w.Load([&] {
      panel = w.Ui("Painel", nullptr, {600, 300});
      panel->AddComponent<Image>();
      body = w.Ui("Corpo", panel, {500, 200});
      body->AddComponent<Text>()->text = "Aponte a câmera";
      mark = w.Ui("Marca", panel, {40, 40});
      mark->AddComponent<Text>();
      auto folding = panel->AddComponent<FoldingPanel>();
      folding->body = body;
      folding->mark = mark;
      folding->foldedHeight = 80.0f;
      folding->startFolded = startFolded;
      // The panel is its own button, so the tap reaches `Toggle` through the event system and not
      // by a direct call.
      panel->AddComponent<Button>()->onClick.AddListener([folding] { folding->Toggle(); });
    });
    w.runner.Step();
    const auto rect = panel->GetComponent<RectTransform>();
    // Body, height and mark have to change together; 300 is the height given to `Ui` and 80 is
    // `foldedHeight`.
    const auto expectOpen = [&](bool open) {
      EXPECT_EQ(body->activeSelf(), open);
      EXPECT_FLOAT_EQ(rect->sizeDelta.y, open ? 300.0f : 80.0f);
      EXPECT_EQ(mark->GetComponent<Text>()->text, open ? "–" : "+");
    };
    // An open start gives open, folded, open; a folded start gives the reverse.
    expectOpen(!startFolded);
    ASSERT_TRUE(w.Tap(panel));
    expectOpen(startFolded);
    ASSERT_TRUE(w.Tap(panel));
    expectOpen(!startFolded);
  }
}

}  // namespace
}  // namespace quarvel::testing
