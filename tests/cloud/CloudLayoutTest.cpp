// The authored project list and "Test QR Scene" on phone and desktop screens: no two controls
// a person can press overlap, the scene-switch button (drawn by the immediate-mode GUI, its place
// on the screen fixed) among them, so the footers move up out of its way.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/backend/App.h"
#include "platform/backend/Documents.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneManager.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/ui/Gui.h"
#include "session/FirebaseAuthenticator.h"
#include "support/TempFolder.h"
#include "support/UiLayout.h"
#include "viewer/SelectorClearance.h"

namespace quarvel {
namespace {

// Checks the clearance calculation by itself on fixed rectangles, then lays out two authored
// scenes at four screen sizes and reports what the layout helper finds wrong. The fixture stores
// four projects in a local backend under one email, and the test signs in an account with that
// same email, which is what gives the list its rows. Each size gets its own engine, started and
// shut down inside the loop, and the scene order within it matters.
const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;
constexpr const char* kEmail = "ana@vitta.example";

// With the margin of 12 a raised control ends at 195 + 12 = 207. The phone footer starts at 30, so
// it rises 177. On the 1280 wide desktop the button begins at 1280 - 390 = 890: a right edge of
// exactly 890 stays put, while 891 is lifted the full 207.
TEST(SelectorClearance, RaisesOnlyWhatWouldReachIntoTheSceneSwitchButton) {
  // The button covers x >= width - 390 and the bottom 195 pixels (screen space, origin bottom left).
  const struct {
    const char* name;
    Rect rect;
    int width, height;
    float lift;
  } kCases[] = {
      {"a full-width footer at the bottom of a phone", {30, 30, 480, 70}, 540, 960, 195 + 12 - 30},
      {"already above the button", {30, 300, 480, 70}, 540, 960, 0},
      {"left of the button on a desktop", {460, 30, 360, 50}, 1280, 720, 0},
      {"touching its left edge only", {0, 0, 890, 50}, 1280, 720, 0},
      {"one pixel into it", {0, 0, 891, 50}, 1280, 720, 207},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(SelectorClearanceLift(c.rect, c.width, c.height, 12.0f), c.lift);
  }
}

class CloudLayout : public ::testing::Test {
 protected:
  CloudLayout() : folder_(testing::NewTempFolder("quarvel-cloud-layout")) {
    local_ = LocalBackend::Create(LocalBackendOptions::InDataFolder(folder_ / "backend"));
    Backend::SetDefault(local_->Services());
    FieldMap projects;
    for (const char* name : {"Coluna.L4", "Cranio", "Pelve", "Um projeto de nome bem comprido"}) {
      projects.emplace(name, Value(FieldMap{{"a", Value("modelo.obj")}}));
    }
    DocumentReference document(local_->Services().documents, ResourcePath({"user_projects", kEmail}));
    // EXPECT, since a gtest ASSERT returns from the function and cannot be used in a constructor.
    EXPECT_TRUE(document.Set(projects).WaitFor(std::chrono::seconds(5)));
  }
  ~CloudLayout() override {
    // The folder goes last, after the fixture has let go of the backend that keeps its data there.
    Backend::ResetDefault();
    (void)local_->Flush().WaitFor(std::chrono::seconds(5));
    local_.reset();
    // With an error code a failed removal is ignored; an exception leaving a destructor would end
    // the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::filesystem::path folder_;
  std::shared_ptr<LocalBackend> local_;
};

TEST_F(CloudLayout, NoControlCoversAnotherOrLiesUnderTheSceneSwitchButton) {
  const struct { int width, height; } kSizes[] = {{360, 640}, {540, 960}, {1080, 1920}, {1280, 720}};
  for (const auto& size : kSizes) {
    EngineOptions options;
    options.assetsRoot = kSource / "assets";
    options.dataPath = folder_ / "data";
    options.screenWidth = size.width;
    options.screenHeight = size.height;
    HeadlessRunner runner(options);
    reflect::InstallSceneBuilder(kSource / "assets");
    GUI::InstallEngineHooks();
    auto session = std::make_shared<FirebaseAuthenticator>();
    session->User = MakeRef<Account>("uid-ana", kEmail, "Ana", false);
    FirebaseAuthenticator::instance = Ref<FirebaseAuthenticator>(session);
    // "Test QR Scene" first: it brings the scene-switch button, which then stays for the list.
    for (const char* scene : {"Test QR Scene", "CloudProjects"}) {
      SCOPED_TRACE(std::string(scene) + " at " + std::to_string(size.width) + "x" + std::to_string(size.height));
      runner.LoadScene(scene);
      // Every round drains the backend and the workers before stepping, so the frame can act on
      // results that have already arrived.
      for (int frame = 0; frame < 30; ++frame) {
        (void)local_->Flush().WaitFor(std::chrono::seconds(5));
        runner.SettleWorkers();
        runner.Step();
      }
      const std::vector<testing::LaidOutControl> controls = testing::ShownControls(static_cast<float>(size.height));
      // The immediate-mode button has no scene object behind it, so a null object is what
      // identifies it among the controls.
      const bool switchShown = std::any_of(controls.begin(), controls.end(),
                                           [](const testing::LaidOutControl& c) { return c.object == nullptr; });
      EXPECT_TRUE(switchShown) << "the scene switch button is drawn";
      if (std::string(scene) == "CloudProjects") {
        // A lower bound: it catches a list that came up empty, which would otherwise pass the
        // overlap check.
        EXPECT_GE(controls.size(), 10u) << "four rows, the way back and the scene switch";
      }
      // Each fault becomes a failure of its own, labelled with scene and size by the trace above,
      // and the remaining combinations still run.
      for (const std::string& fault :
           testing::LayoutFaults(static_cast<float>(size.width), static_cast<float>(size.height))) {
        ADD_FAILURE() << fault;
      }
    }
    // The session is static and would carry over into the next size, so it is cleared before this
    // engine shuts down.
    FirebaseAuthenticator::instance = nullptr;
    runner.SettleWorkers();
    Engine::Shutdown();
  }
}

}  // namespace
}  // namespace quarvel
