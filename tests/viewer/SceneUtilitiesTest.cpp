// The small scene utilities: objects hidden at start, and the on-screen list of the models with
// its back key.
#include <gtest/gtest.h>

#include "ViewerFixture.h"
#include "platform/engine/Application.h"
#include "platform/ui/Gui.h"
#include "viewer/DisableObjects.h"
#include "viewer/ListObjects.h"

namespace quarvel::testing {
namespace {

TEST(DisableObjects, HidesTheListedObjectsAtStartAndLogsEach) {
  ViewerFixture fixture;
  Ref<SceneObject> a, b, kept;
  fixture.Load([&] {
    a = fixture.Plain("Rascunho");
    b = fixture.Plain("Ajuda");
    kept = fixture.Plain("Modelo");
    // The list is filled inside the load callback, before the component starts and goes through
    // it.
    fixture.Plain("Setup")->AddComponent<DisableObjects>()->listObjects = {a, b};
  });
  EXPECT_FALSE(a->activeSelf());
  EXPECT_FALSE(b->activeSelf());
  EXPECT_TRUE(kept->activeSelf());
  const auto lines = fixture.log.Lines();
  std::vector<std::string> disabled;
  for (const auto& line : lines) {
    // Only the lines about disabling are kept, in log order, so the comparison also fixes that
    // objects are handled in list order and that "Modelo" is not mentioned.
    if (line.text.find(" disabled") != std::string::npos) disabled.push_back(line.text);
  }
  EXPECT_EQ(disabled, (std::vector<std::string>{"Rascunho disabled", "Ajuda disabled"}));
}

TEST(ListObjects, DrawsOneGreenBoxPerActiveModelDownTheLeftEdge) {
  ViewerFixture fixture;
  GUI::InstallEngineHooks();  // each frame's GUI starts empty
  fixture.Load([&] {
    for (const char* name : {"Mandibula", "Gengiva", "Dentes"}) fixture.Plain(name, nullptr, "3dObject");
    // It carries the same tag as the three models but is inactive, so it must neither get a box
    // nor leave a gap in the column.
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
    EXPECT_FLOAT_EQ(command.rect.width, command.style.CalcSize(GUIContent(command.text)).x);
    EXPECT_EQ(command.textColor.r, 0.0f);  // tinted green
  }
  // Each box is 64 high with a gap of 2, so the tops start at 10 and advance by 66: 10, 76, 142.
  EXPECT_EQ(tops, (std::vector<float>{10, 76, 142}));
  EXPECT_EQ(names, (std::vector<std::string>{"Mandibula", "Gengiva", "Dentes"}));
  // The green tint has to be undone after drawing, or GUI drawn later would be tinted too.
  EXPECT_EQ(GUI::color, Color(1, 1, 1, 1));
}

TEST(ListObjects, TheBackKeyQuitsTheApp) {
  ViewerFixture fixture;
  fixture.Load([&] { fixture.Plain("List")->AddComponent<ListObjects>(); });
  fixture.runner.Step();
  EXPECT_FALSE(Application::quitRequested() || Application::isQuitting());
  // The tap is queued before the frame that is to read it.
  fixture.runner.input().TapKey(KeyCode::Escape);
  fixture.runner.Step();
  // Either state counts, because the request may already have turned into quitting by the end of
  // the frame.
  EXPECT_TRUE(Application::quitRequested() || Application::isQuitting());
}

}  // namespace
}  // namespace quarvel::testing
