// The authored scenes of the session: every file builds with its references resolved, and the
// main scene, started the real way on the seeded demo backend, gives the default account's menu,
// opens a module and comes back without splash, with the visit recorded.
#include <gtest/gtest.h>

#include <chrono>

#include "SessionFixture.h"
#include "platform/core/CurrentSettings.h"
#include "platform/engine/Application.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "records/DemoSeed.h"
#include "session/SplashScreen.h"
#include "session/UserAccessManager.h"
#include "support/TempFolder.h"

namespace quarvel::testing {
namespace {

// Set by the build, so assets and settings are found whatever directory the tests are started
// from.
const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;

TEST(AuthoredScenes, EverySessionSceneAndTemplateBuilds) {
  EngineOptions options;
  options.assetsRoot = kSource / "assets";  // the module scenes name materials
  HeadlessRunner runner(options);
  // Installed after the runner exists and before the first file is built.
  reflect::InstallSceneBuilder(kSource / "assets");
  for (const char* name : {"Main", "ColunaLombar"}) {
    SCOPED_TRACE(name);
    auto built = reflect::BuildFile(kSource / "assets" / "scenes" / (std::string(name) + ".json"));
    ASSERT_TRUE(built.Ok()) << built.GetError().message;
    // Objects built from a file belong to no scene, so the test must discard them itself; loading
    // or leaving a scene would not.
    reflect::DiscardDetached(built.Value());
  }
  auto button = reflect::BuildFile(kSource / "assets" / "templates" / "ModuleButton.json", "ModuleButton");
  ASSERT_TRUE(button.Ok()) << button.GetError().message;
  // DemoApp::Buttons looks up this child by name to read a button's caption, so renaming it in the
  // template breaks more than this check.
  EXPECT_TRUE(button.Value().front()->transform()->Find("Label"));
  reflect::DiscardDetached(button.Value());
}

// Starts the application on a temporary folder, leaving the scene to the caller. The order in the
// constructor counts: engine and scene builder, settings, backend, demo data made from those
// settings, and the default backend last, so a scene loaded afterwards finds it all in place.
class DemoApp {
 public:
  DemoApp() : folder(testing::NewTempFolder("quarvel-demo")) {
    EngineOptions options;
    options.assetsRoot = kSource / "assets";
    options.dataPath = folder / "data";
    runner = std::make_unique<HeadlessRunner>(options);
    reflect::InstallSceneBuilder(options.assetsRoot);
    auto settings = LoadSettingsFile(kSource / "config" / "demo.json");
    EXPECT_TRUE(settings.Ok()) << settings.GetError().message;
    CurrentSettings::Install(settings.Value());
    LocalBackendOptions backendOptions = LocalBackendOptions::InDataFolder(folder);
    backendOptions.hashCost = LocalBackendOptions::HashCost::Minimum;
    local = LocalBackend::Create(backendOptions);
    auto seeded = SeedDemoData(local->Services(), settings.Value());
    EXPECT_TRUE(seeded.Ok()) << seeded.GetError().message;
    Backend::SetDefault(local->Services());
    // Fixed values in place of those of the machine running the test, since the system's name
    // becomes part of the path under which the visit is recorded.
    SystemInfo::SetOperatingSystem("Linux 6.1.0 Debian GNU/Linux 12 (bookworm) 64bit");
    SystemInfo::SetDeviceModel("Standard PC (i440FX + PIIX, 1996) (QEMU)");
  }
  // Unwinds in order: the visit's writes are waited for while engine and backend both exist, the
  // engine goes next, and the backend is flushed and released before its folder is deleted.
  ~DemoApp() {
    (void)UserAccessManager::Pending().WaitFor(std::chrono::seconds(5));
    runner.reset();  // the engine's shutdown resets the session's statics
    Backend::ResetDefault();
    (void)local->Flush().WaitFor(std::chrono::seconds(5));
    local.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // The limit is in engine time, which moves on with the frames stepped here, not in real time.
  // The condition is checked before the limit, so one that comes true in the last frame still
  // counts.
  bool Until(const std::function<bool()>& condition, float seconds = 5.0f) {
    const double end = Time::timeAsDouble() + seconds;
    while (!condition()) {
      if (Time::timeAsDouble() >= end) return false;
      (void)local->Flush().WaitFor(std::chrono::seconds(5));
      runner->Step();
    }
    return true;
  }
  [[nodiscard]] Ref<MenuController> Menu() const { return Engine::FindObjectOfType<MenuController>(); }
  // Gives each button's caption and height in child order. The menu must already exist and each
  // child must have a Label and a RectTransform, as nothing is checked here.
  [[nodiscard]] std::vector<std::pair<std::string, float>> Buttons() const {
    std::vector<std::pair<std::string, float>> found;
    Ref<Transform> container = Menu()->conteudo->transform();
    for (int i = 0; i < container->childCount(); ++i) {
      Ref<Transform> button = container->GetChild(i);
      auto label = button->Find("Label")->GetComponent<Text>();
      found.emplace_back(label->text, dynamic_cast<RectTransform*>(button.Get())->anchoredPosition.y);
    }
    return found;
  }

  std::filesystem::path folder;
  std::unique_ptr<HeadlessRunner> runner;
  std::shared_ptr<LocalBackend> local;
};

TEST(AuthoredScenes, MainSceneShowsTheDefaultAccountsMenuAndComesBackFromAModule) {
  DemoApp app;
  app.runner->LoadScene("Main");
  ASSERT_TRUE(app.Until([&] { return app.Menu() && app.Menu()->menuPanel->activeSelf(); }));
  auto buttons = app.Buttons();
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].first, "Coluna Lombar");
  EXPECT_EQ(buttons[1].first, "Manequim Oral Menor");
  EXPECT_EQ(buttons[2].first, "Pé");
  // Heights grow upwards, so the first button has the largest value.
  EXPECT_GT(buttons[0].second, buttons[1].second);  // stacked top to bottom
  EXPECT_GT(buttons[1].second, buttons[2].second);
  EXPECT_FALSE(app.Menu()->addUserButton->activeSelf());  // the default account is a Client_User
  EXPECT_EQ(MenuController::client, "OrtoSul");
  auto splash = app.Menu()->splashScreen->GetComponent<SplashScreen>();
  // -1 means that no splash image matches the client.
  EXPECT_NE(splash->GetImageIndex(MenuController::client), -1);

  // The first button is Coluna Lombar, as checked above, so its scene is the one awaited next.
  app.Menu()->conteudo->transform()->GetChild(0)->GetComponent<Button>()->Press();
  ASSERT_TRUE(app.Until([] { return SceneManager::GetActiveScene()->name() == "ColunaLombar"; }));
  app.runner->input().TapKey(KeyCode::Escape);
  ASSERT_TRUE(app.Until([] { return SceneManager::GetActiveScene()->name() == "Main"; }));
  // The return loads Main anew, so the menu is looked up again instead of being kept from before;
  // the active scene's name alone does not say that the menu is ready.
  ASSERT_TRUE(app.Until([&] { return app.Menu() && app.Menu()->menuPanel->activeSelf(); }));
  EXPECT_FALSE(app.Menu()->splashScreen->GetComponent<SplashScreen>()->rend->enabled());

  // The visit is written in the background; reading the counter before those writes end could miss
  // it.
  ASSERT_TRUE(UserAccessManager::Pending().WaitFor(std::chrono::seconds(5)));
  auto counter = UserAccessManager::docref.Get();
  counter.Wait();
  ASSERT_TRUE(counter.IsCompletedSuccessfully());
  EXPECT_EQ(counter.Result().GetNumber("count"), 1.0);
  // The Linux name set by DemoApp belongs to no family the recorder knows, so the visit goes under
  // the one for unknown systems. The segment before it is the account.
  EXPECT_EQ(UserAccessManager::docref.GetPath().Segments()[2], "Sistema Operacional Desconhecido");
  EXPECT_EQ(UserAccessManager::docref.GetPath().Segments()[1], "padrao@quarvel.example");
}

}  // namespace
}  // namespace quarvel::testing
