// The model viewer modules in the running app, driven by scripts on the replay source of
// targets: `quarvel --headless --script` on the demo settings with a camera index no machine has
// (so the replay stands in for it, as on a desktop without a webcam), each run on a data folder
// seeded on its own, checked through what the run printed and the visits it stored.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/backend/App.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/engine/Application.h"
#include "platform/render/Bitmap.h"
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

// As PlayScript, run from the data folder, where the script's pictures land.
ViewerRun PlayScriptInData(const std::string& name) {
  ViewerRun run;
  run.data = testing::NewTempFolder("quarvel-viewer-e2e-" + name);
  const std::string command = "cd '" + run.data.string() + "' && QUARVEL_DATA='" + run.data.string() + "' '" +
                              QUARVEL_EXECUTABLE + "' --headless --config '" + (kSource / "config/demo.json").string() +
                              "' --script '" + (kSource / "tests/e2e/scripts" / (name + ".txt")).string() + "'";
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
  // "Lista" and "Anatomia" unloaded the gradient's scene: its toggle no longer marks it.
  EXPECT_TRUE(Shows(run.output, "Canvas/ModelToggles/OralGradiente Toggle text=\"Gradiente\" isOn=False"));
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
  // "Lista" unloaded the pressure map's scene: its toggle is off again.
  EXPECT_TRUE(Shows(run.output,
                    "Canvas/ModelToggles/PePressao Toggle text=\"Pressão\" isOn=False active=True interactable=True"));
  EXPECT_TRUE(Shows(run.output, "script: the app quit before tests/e2e/scripts/viewer-pe.txt:"));
  EXPECT_FALSE(Shows(run.output, "[error]")) << run.output;
  EXPECT_EQ(StoredVisitCount(run, "Pe", {before, after}), 1.0) << run.output;
}

TEST(ViewerEndToEnd, CalibrationOpensFromEachARScreenAndSaysItNeedsACamera) {
  ViewerRun run = PlayScript("calibration");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The flow's own buttons: without a camera only closing and starting again can be pressed.
  EXPECT_TRUE(Shows(run.output, "Capturar Button text=\"Capturar\" active=True interactable=False")) << run.output;
  EXPECT_TRUE(Shows(run.output, "Calibrar Button text=\"Calibrar\" active=True interactable=False"));
  EXPECT_TRUE(Shows(run.output, "Camera calibration: no camera (webcam 63"));
  EXPECT_FALSE(Shows(run.output, "[error]")) << run.output;
}

TEST(ViewerEndToEnd, CalibrationOnGeneratedFramesOfTheSheetTakesAViewAndRefusesTooFew) {
#if defined(__SANITIZE_THREAD__)
  // Marker detection on real frames runs in OpenCV's TBB workers, which are not instrumented:
  // ThreadSanitizer reports their reads of the main thread's buffers as races.
  GTEST_SKIP() << "OpenCV's TBB workers are not instrumented for ThreadSanitizer";
#endif
  const std::filesystem::path data = testing::NewTempFolder("quarvel-viewer-e2e-calibration-camera");
  const std::string command = "cd '" + data.string() + "' && QUARVEL_DATA='" + data.string() + "' '" +
                              QUARVEL_EXECUTABLE + "' --headless --size 540x960 --config '" +
                              (kSource / "tests/e2e/fixtures/calibration-camera.json").string() + "' --script '" +
                              (kSource / "tests/e2e/scripts/calibration-camera.txt").string() + "'";
  const testing::ShellRun run = testing::RunShell(command, data / "output.txt");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Shows(run.output, "Camera calibration: refused for generated with 1 views")) << run.output;
  EXPECT_FALSE(std::filesystem::exists(data / "camera-calibrations.json"));
  EXPECT_TRUE(std::filesystem::exists(data / "calibration-refused.png"));
  EXPECT_FALSE(Shows(run.output, "[error]")) << run.output;
}

// The band of a 540 x 960 picture between the folded instruction panel and the sliders, where
// the model is drawn.
struct ModelBand {
  static constexpr int kTop = 200;
  static constexpr int kBottom = 580;
  Bitmap image;

  // Pixels that differ from the other picture's by more than a rounding.
  [[nodiscard]] int Differing(const ModelBand& other) const {
    int count = 0;
    for (int y = kTop; y < kBottom; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const Color a = image.PixelAt(x, y);
        const Color b = other.image.PixelAt(x, y);
        if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 0.05f) ++count;
      }
    }
    return count;
  }
  // Pixels that are not the viewer's background.
  [[nodiscard]] int Covered() const {
    const Color background = image.PixelAt(5, kTop);
    int count = 0;
    for (int y = kTop; y < kBottom; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const Color c = image.PixelAt(x, y);
        if (std::abs(c.r - background.r) + std::abs(c.g - background.g) + std::abs(c.b - background.b) > 0.1f) ++count;
      }
    }
    return count;
  }
};

TEST(ViewerEndToEnd, WithoutATrackedTargetADragTurnsTheModelTheWheelZoomsAndADoubleTapResets) {
  ViewerRun run = PlayScriptInData("viewer-orbit");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const auto band = [&](const char* name) {
    Result<Bitmap> image = LoadBitmapFile(run.data / name);
    EXPECT_TRUE(image.Ok()) << name;
    return ModelBand{image.Ok() ? image.Value() : Bitmap()};
  };
  const ModelBand start = band("orbit-start.png");
  const ModelBand turned = band("orbit-turned.png");
  const ModelBand closer = band("orbit-closer.png");
  const ModelBand reset = band("orbit-reset.png");
  const ModelBand tracked = band("orbit-tracked.png");
  ASSERT_EQ(start.image.width, 540);
  EXPECT_GT(start.Covered(), 5000) << "the model is shown while its target is lost";
  EXPECT_GT(turned.Differing(start), 2000);
  EXPECT_GT(closer.Covered(), turned.Covered() * 3 / 2);
  EXPECT_LT(reset.Differing(start), 50);
  EXPECT_GT(tracked.Covered(), 5000);
  // Folded, the panel is one line; opened again, its text is back.
  EXPECT_TRUE(Shows(run.output, "Canvas/InfoPanel/InfoFoldMark Text text=\"–\" active=True")) << run.output;
  EXPECT_FALSE(Shows(run.output, "[error]")) << run.output;
}

// No camera: the replay finds the targets, and the hand still turns and zooms the models of both
// viewers; a double tap gives them back to the replay's pose.
TEST(ViewerEndToEnd, OverSimulatedTrackingTheHandTurnsAndZoomsTheModelsOfBothViewers) {
  ViewerRun run = PlayScriptInData("viewer-hand");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const std::string viewer : {"oral", "pe"}) {
    SCOPED_TRACE(viewer);
    const auto band = [&](const char* step) {
      const std::string name = viewer + "-" + step + ".png";
      Result<Bitmap> image = LoadBitmapFile(run.data / name);
      EXPECT_TRUE(image.Ok()) << name;
      return ModelBand{image.Ok() ? image.Value() : Bitmap()};
    };
    const ModelBand start = band("start");
    const ModelBand turned = band("turned");
    const ModelBand closer = band("closer");
    const ModelBand reset = band("reset");
    ASSERT_EQ(start.image.width, 540);
    EXPECT_GT(start.Covered(), 3000) << "the replay shows the model";
    EXPECT_GT(turned.Differing(start), 2000);
    EXPECT_GT(closer.Covered(), turned.Covered() * 3 / 2);
    EXPECT_LT(reset.Differing(start), 50);
  }
  EXPECT_TRUE(Shows(run.output, "Target tracking: PeModelTarget found")) << run.output;
  EXPECT_FALSE(Shows(run.output, "[error]")) << run.output;
}

}  // namespace
}  // namespace quarvel
