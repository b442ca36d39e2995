// The small scene utilities: objects hidden at start, and the on-screen list of the models with
// its back key.
#include <gtest/gtest.h>

#include "ViewerFixture.h"
#include "platform/engine/Application.h"
#include "platform/ui/Gui.h"
#include "viewer/DisableObjects.h"
#include "viewer/ListColumnClearance.h"
#include "viewer/ListObjects.h"

namespace quarvel::testing {
namespace {

// `kept` is left off the list as the control: without it, code that hid the whole scene would pass
// too.
TEST(DisableObjects, HidesTheListedObjectsAtStartAndLogsEach) {
  ViewerFixture fixture;
  Ref<SceneObject> a, b, kept;
  fixture.Load([&] {
    a = fixture.Plain("Rascunho");
    b = fixture.Plain("Ajuda");
    kept = fixture.Plain("Modelo");
    // The list is filled inside the build step, so the component already holds both objects when
    // the scene starts.
    fixture.Plain("Setup")->AddComponent<DisableObjects>()->listObjects = {a, b};
  });
  EXPECT_FALSE(a->activeSelf());
  EXPECT_FALSE(b->activeSelf());
  EXPECT_TRUE(kept->activeSelf());
  const auto lines = fixture.log.Lines();
  std::vector<std::string> disabled;
  for (const auto& line : lines) {
    // Picking lines by the text " disabled" keeps other log output out of the exact comparison
    // below, which also fixes the order and allows one line per object.
    if (line.text.find(" disabled") != std::string::npos) disabled.push_back(line.text);
  }
  EXPECT_EQ(disabled, (std::vector<std::string>{"Rascunho disabled", "Ajuda disabled"}));
}

TEST(ListObjects, DrawsOneBoxPerActiveModelDownTheLeftEdgeInTheSkinsColours) {
  ViewerFixture fixture;
  GUI::InstallEngineHooks();  // each frame's GUI starts empty
  fixture.Load([&] {
    for (const char* name : {"Mandíbula", "Gengiva", "Dentes"}) fixture.Plain(name, nullptr, "3dObject");
    // Made with the same arguments as the three models, so its inactive state is what must keep it
    // off the list.
    fixture.Plain("Hidden", nullptr, "3dObject")->SetActive(false);
    fixture.Plain("List")->AddComponent<ListObjects>();
  });
  fixture.runner.Step();
  std::vector<float> tops;
  std::vector<std::string> names;
  for (const auto& command : GUI::drawList().commands()) {
    if (command.kind != GuiDrawKind::Box) continue;
    tops.push_back(command.rect.y);
    names.push_back(command.text);
    EXPECT_EQ(command.rect.x, 2.0f);
    EXPECT_EQ(command.rect.height, 64.0f);
    EXPECT_EQ(command.style.fontSize, 32);
    // The expected width is measured from the drawn text with the command's own style, so a box is
    // exactly as wide as its name needs.
    EXPECT_FLOAT_EQ(command.rect.width, command.style.CalcSize(GUIContent(command.text)).x);
    // The skin's own colours, as the rest of the GUI: no debug green.
    EXPECT_EQ(command.textColor, GUI::skin().box.normal.textColor);
    EXPECT_EQ(command.background, GUI::skin().box.normal.background);
  }
  // The first box starts at 10 and the next ones follow in steps of 66, the 64 of a box plus a gap
  // of 2: 10, 76, 142.
  EXPECT_EQ(tops, (std::vector<float>{10, 76, 142}));
  EXPECT_EQ(names, (std::vector<std::string>{"Mandíbula", "Gengiva", "Dentes"}));
  // `GUI::color` is shared by the whole GUI, so a tint left behind here would colour whatever is
  // drawn next.
  EXPECT_EQ(GUI::color, Color(1, 1, 1, 1));
}

TEST(ListColumnClearance, ControlsLeaveTheListsColumnWhileAListIsShown) {
  ViewerFixture fixture;
  Ref<SceneObject> button, list;
  fixture.Load([&] {
    for (const char* name : {"Mandíbula", "Gengiva", "Dentes"}) fixture.Plain(name, nullptr, "3dObject");
    list = fixture.Plain("List");
    list->AddComponent<ListObjects>();
    // The tracking-mode button: top middle, 760 x 120 on the 1080 x 1920 screen.
    button = fixture.Ui("ModeButton");
    auto rect = button->GetComponent<RectTransform>();
    // Anchors and pivot at the top middle make the button span 540 - 380 = 160 to 540 + 380 = 920
    // across the screen.
    rect->anchorMin = rect->anchorMax = Vector2(0.5f, 1.0f);
    rect->pivot = Vector2(0.5f, 1.0f);
    rect->anchoredPosition = Vector2(0.0f, -50.0f);
    rect->sizeDelta = Vector2(760.0f, 120.0f);
    button->AddComponent<Button>();
    button->AddComponent<ListColumnClearance>();
  });
  fixture.runner.Step();
  const Rect column = ListObjects::ColumnRect();
  ASSERT_GT(column.width, 100.0f);
  // Three boxes: two steps of 66 and the last box of 64 give 196.
  EXPECT_FLOAT_EQ(column.height, 66.0f * 2 + 64.0f);
  const Rect shown = button->GetComponent<RectTransform>()->ScreenRect();
  // The left edge moves to 12 past the column while the right edge stays at 920, so the button
  // gets narrower and is not shifted.
  EXPECT_FLOAT_EQ(shown.x, column.xMax() + 12.0f);
  EXPECT_FLOAT_EQ(shown.xMax(), 540.0f + 380.0f) << "its right edge stays";

  Destroy(list);
  fixture.runner.Step(2);
  const Rect authored = button->GetComponent<RectTransform>()->ScreenRect();
  EXPECT_FLOAT_EQ(authored.x, 540.0f - 380.0f);
  EXPECT_FLOAT_EQ(authored.width, 760.0f);

  // Too wide to keep its right edge on the screen: it narrows inside it.
  const Rect wide = ClearOfColumn({0, 1700, 1080, 120}, {2, 1720, 200, 200}, 1080.0f, 12.0f);
  // The column ends at 2 + 200 = 202, and the gap of 12 puts the left edge at 214. The right edge
  // stops 12 short of the screen, at 1068.
  EXPECT_FLOAT_EQ(wide.x, 214.0f);
  EXPECT_FLOAT_EQ(wide.xMax(), 1068.0f);
  // This control covers 100 to 220 in y and the column 1720 to 1920, so they do not meet and the
  // rectangle comes back unchanged.
  const Rect below = ClearOfColumn({0, 100, 1080, 120}, {2, 1720, 200, 200}, 1080.0f, 12.0f);
  EXPECT_FLOAT_EQ(below.x, 0.0f);
}

TEST(ListObjects, TheBackKeyQuitsTheApp) {
  ViewerFixture fixture;
  fixture.Load([&] { fixture.Plain("List")->AddComponent<ListObjects>(); });
  fixture.runner.Step();
  // Checked before the key is tapped, because the flags are static and could otherwise be set
  // already.
  EXPECT_FALSE(Application::quitRequested() || Application::isQuitting());
  fixture.runner.input().TapKey(KeyCode::Escape);
  fixture.runner.Step();
  EXPECT_TRUE(Application::quitRequested() || Application::isQuitting());
}

}  // namespace
}  // namespace quarvel::testing
