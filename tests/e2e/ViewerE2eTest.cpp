// The model viewer modules in the running app, driven by scripts on the replay source of
// targets: `quarvel --headless --script` on the demo settings with a camera index no machine has
// (so the replay stands in for it, as on a desktop without a webcam), each run on a data folder
// seeded on its own, checked through what the run printed and the visits it stored.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/backend/App.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/engine/Application.h"
#include "records/UsageText.h"
#include "support/ShellRun.h"
#include "support/TempFolder.h"
#include "support/VisitCounter.h"

namespace quarvel {
namespace {

const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;

struct ViewerRun {
  int exitCode = -1;
  std::string output;
  std::filesystem::path data;
};

ViewerRun PlayScript(const std::string& name) {
  ViewerRun run;
  run.data = testing::NewTempFolder("quarvel-viewer-e2e-" + name);
  std::filesystem::remove_all(run.data);
  std::filesystem::create_directories(run.data);
  const std::string command =
      "cd '" + kSource.string() + "' && QUARVEL_DATA='" + run.data.string() + "' '" + QUARVEL_EXECUTABLE +
      "' --headless --config tests/e2e/fixtures/no-camera.json --script tests/e2e/scripts/" + name + ".txt";
  const testing::ShellRun shell = testing::RunShell(command, run.data / "output.txt");
  run.exitCode = shell.exitCode;
  run.output = shell.output;
  return run;
}

// The stored visit count of the default account for `scene` on one of `dates`, or -1.
double StoredVisitCount(const ViewerRun& run, const std::string& scene, const std::vector<std::string>& dates) {
  auto local = LocalBackend::Create(LocalBackendOptions::InDataFolder(run.data));
  auto documents = local->Services().documents;
  for (const std::string& date : dates) {
    const std::vector<std::string> counter = testing::DefaultAccountVisitCounter(scene, date);
    auto read = DocumentReference(documents, ResourcePath(counter)).Get();
    read.Wait();
    if (read.IsCompletedSuccessfully() && read.Result().Exists()) return read.Result().GetNumber("count").value_or(-1);
  }
  return -1;
}

bool Shows(const std::string& output, const std::string& row) { return output.find(row) != std::string::npos; }

TEST(ViewerEndToEnd, TheOralModuleSwitchesModesDepthFadesAndScenesAndReturnsToTheMenu) {
  using namespace std::chrono;
  const std::string before = usage::FormatDate(system_clock::now());
  ViewerRun run = PlayScript("viewer-oral");
  const std::string after = usage::FormatDate(system_clock::now());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Shows(run.output, "Canvas/ModeButton/Label Text text=\"Rastreamento: Imagem\" active=True"))
      << run.output;
  EXPECT_TRUE(Shows(run.output, "Canvas/DepthGroup/DepthValueBack/DepthValue Text text=\"5.27 cm\" active=True"));
  EXPECT_TRUE(Shows(run.output, "Canvas/FadeMultiSlider Slider text=\"\" value=0 "));
  EXPECT_TRUE(Shows(run.output, "Canvas/ModelToggles/OralGradiente Toggle text=\"Gradiente\" isOn=True"));
  EXPECT_TRUE(Shows(run.output, "mesh.vertices: 315"));  // the molar was coloured from its text
  EXPECT_FALSE(Shows(run.output, "[error]")) << run.output;
  EXPECT_EQ(StoredVisitCount(run, "ManequimOralMenor", {before, after}), 1.0) << run.output;
}

TEST(ViewerEndToEnd, TheListsBackKeyQuitsAsTheModuleReturnsAndOneVisitIsStored) {
  using namespace std::chrono;
  const std::string before = usage::FormatDate(system_clock::now());
  ViewerRun run = PlayScript("viewer-pe");
  const std::string after = usage::FormatDate(system_clock::now());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Shows(run.output, "Canvas/ModelToggles/PePressao Toggle text=\"Pressão\" isOn=True"));
  EXPECT_TRUE(Shows(run.output, "script: the app quit before tests/e2e/scripts/viewer-pe.txt:"));
  EXPECT_FALSE(Shows(run.output, "[error]")) << run.output;
  EXPECT_EQ(StoredVisitCount(run, "Pe", {before, after}), 1.0) << run.output;
}

}  // namespace
}  // namespace quarvel
