// Every screen a person reaches, on the demo backend with the default account signed in, at two
// phone sizes, a large phone and a desktop window: no two controls a person can press overlap
// while both are shown, and no label is cut without an ellipsis. Each row of the table is a
// scene and the state it is brought to (a panel folded, a content scene loaded, a popup open) by
// clicking controls by their labels, as a person would.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/backend/App.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/core/CurrentSettings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Gui.h"
#include "platform/ui/UiDump.h"
#include "records/DemoSeed.h"
#include "session/MenuController.h"
#include "session/UserAccessManager.h"
#include "support/TempFolder.h"
#include "support/UiLayout.h"

namespace quarvel {
namespace {

const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;

// One screen: the scene loaded in place of the last one, then the controls clicked, in order,
// each followed by a second of frames. WidgetsDemo, EngineTest and RenderTest are left out: only
// a start option reaches them.
// A click names a control by its label, or by its object's name after "#"; `shows` is a text the
// state must show, so the row checks the screen it means.
struct Screen {
  const char* scene;
  const char* state;
  std::vector<std::string> clicks;
  const char* shows = "";
};

const Screen kScreens[] = {
    {"Main", "menu of the default account", {}, "Posicionamento da bobina"},
    {"Bobina", "coil positioning", {}, "Salvar posição"},
    {"ColunaLombar", "spine viewer", {}, "Tara"},
    {"ColunaLombar", "spine 3D view", {"Vista 3D"}, "L3"},
    {"ManequimOralMenor", "oral viewer, anatomy", {}, "Gengiva"},
    {"ManequimOralMenor", "oral viewer, panel folded", {"Mandíbula e arcada inferior"}},
    {"ManequimOralMenor", "oral viewer, molar", {"Molar"}, "Molar"},
    {"ManequimOralMenor", "oral viewer, gradient", {"Gradiente"}},
    {"ManequimOralMenor", "oral viewer, list", {"Lista"}},
    {"ManequimOralMenor", "oral viewer, image mode", {"Rastreamento: Modelo"}},
    {"Pe", "foot viewer, anatomy", {}, "Músculos"},
    {"Pe", "foot viewer, panel folded", {"Ossos e músculos do pé"}},
    {"Pe", "foot viewer, pressure map", {"Pressão"}},
    {"Pe", "foot viewer, skeleton", {"Esqueleto"}},
    {"Pe", "foot viewer, list", {"Lista"}},
    {"Pe", "foot viewer, image mode", {"Rastreamento: Modelo"}},
    {"CloudProjects", "project list", {}, "Voltar ao menu"},
    {"CloudProjects", "project list, opened before downloading", {"#Main"}, "Baixar"},
    {"Test QR Scene", "Test QR Scene", {}, "Mostrar modelos"},
    {"Test QR Scene", "Test QR Scene, models shown", {"Mostrar modelos"}},
    {"CloudProjects", "project list under the scene switch", {}},
    {"UserAdmin", "user administration of a client user", {}},
    {"Cadastro", "registration kiosk", {}, "Salvar"},
    {"Main", "login panel", {"Sair da conta"}, "Entrar"},
};

// The administration as an administrator sees it.
const Screen kAdminScreens[] = {
    {"Main", "menu of an administrator", {}, "Administrar usuários"},
    {"UserAdmin", "user list", {}, "Administração de usuários"},
    {"UserAdmin", "user editor", {"#PanelButton"}, "Salvar"},
    {"UserAdmin", "delete confirmation", {"#DeleteButton"}, "Excluir este usuário?"},
    {"UserAdmin", "usage report", {"Relatórios"}, "Relatórios de uso"},
};

Ref<SceneObject> Find(const std::string& click) {
  if (click.empty() || click[0] != '#') return FindControlByLabel(click);
  for (const UiElementInfo& element : CollectUiElements()) {
    if (element.visible && element.object && element.object->name == click.substr(1)) return element.object;
  }
  return nullptr;
}

class DemoApp {
 public:
  // Signed in at the start as `email` with `password` (empty: the demo's default account).
  DemoApp(int width, int height, const std::string& email = {}, const std::string& password = {})
      : folder(testing::NewTempFolder("quarvel-layout")) {
    EngineOptions options;
    options.assetsRoot = kSource / "assets";
    options.dataPath = folder / "data";
    options.screenWidth = width;
    options.screenHeight = height;
    runner = std::make_unique<HeadlessRunner>(options);
    reflect::InstallSceneBuilder(options.assetsRoot);
    GUI::InstallEngineHooks();
    auto settings = LoadSettingsFile(kSource / "config" / "demo.json");
    EXPECT_TRUE(settings.Ok()) << settings.GetError().message;
    Settings installed = settings.Value();
    installed.targets.source = "replay";  // no camera on a test machine: the replay, as a desktop has it
    if (!email.empty()) installed.defaultAccount = {email, password};
    CurrentSettings::Install(installed);
    LocalBackendOptions backendOptions = LocalBackendOptions::InDataFolder(folder);
    backendOptions.hashCost = LocalBackendOptions::HashCost::Minimum;
    local = LocalBackend::Create(backendOptions);
    auto seeded = SeedDemoData(local->Services(), settings.Value());
    EXPECT_TRUE(seeded.Ok()) << seeded.GetError().message;
    Backend::SetDefault(local->Services());
  }
  ~DemoApp() {
    (void)UserAccessManager::Pending().WaitFor(std::chrono::seconds(5));
    runner.reset();
    Backend::ResetDefault();
    (void)local->Flush().WaitFor(std::chrono::seconds(5));
    local.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  void Frames(float seconds) {
    const double end = Time::timeAsDouble() + seconds;
    while (Time::timeAsDouble() < end) {
      (void)local->Flush().WaitFor(std::chrono::seconds(5));
      runner->SettleWorkers();
      runner->Step();
    }
  }
  bool SignIn() {
    runner->LoadScene("Main");
    const double end = Time::timeAsDouble() + 15.0;
    while (Time::timeAsDouble() < end) {
      Ref<MenuController> menu = Engine::FindObjectOfType<MenuController>();
      if (menu && menu->menuPanel && menu->menuPanel->activeSelf()) return true;
      Frames(0.1f);
    }
    return false;
  }

  std::filesystem::path folder;
  std::unique_ptr<HeadlessRunner> runner;
  std::shared_ptr<LocalBackend> local;
};

void CheckScreens(DemoApp& app, const Screen* begin, const Screen* end, int width, int height) {
  const std::string sizeName = std::to_string(width) + "x" + std::to_string(height);
  for (const Screen* screen = begin; screen != end; ++screen) {
    SCOPED_TRACE(std::string(screen->state) + " at " + sizeName);
    if (std::string(screen->scene) == "Main") {
      ASSERT_TRUE(app.SignIn());
    } else {
      app.runner->LoadScene(screen->scene);
    }
    app.Frames(2.0f);
    for (const std::string& click : screen->clicks) {
      Ref<SceneObject> control = Find(click);
      ASSERT_TRUE(control) << "nothing shows \"" << click << "\"\n" << UiDump();
      EXPECT_TRUE(EventSystem::Click(control)) << click;
      app.Frames(1.0f);
    }
    if (*screen->shows != '\0') {
      const std::vector<UiElementInfo> elements = CollectUiElements();
      EXPECT_TRUE(std::any_of(elements.begin(), elements.end(),
                              [&](const UiElementInfo& e) { return e.visible && e.text == screen->shows; }))
          << "no \"" << screen->shows << "\" on the screen\n"
          << UiDump();
    }
    for (const std::string& fault : testing::LayoutFaults(static_cast<float>(width), static_cast<float>(height))) {
      ADD_FAILURE() << fault;
    }
  }
}

const struct { int width, height; } kSizes[] = {{360, 640}, {540, 960}, {1080, 1920}, {1280, 720}};

TEST(SceneLayout, NoShownControlsOverlapAndNoLabelIsCutOnAnyScreen) {
  for (const auto& size : kSizes) {
    DemoApp app(size.width, size.height);
    CheckScreens(app, std::begin(kScreens), std::end(kScreens), size.width, size.height);
  }
}

TEST(SceneLayout, NoShownControlsOverlapAndNoLabelIsCutInTheAdministration) {
  auto settings = LoadSettingsFile(kSource / "config" / "demo.json");
  ASSERT_TRUE(settings.Ok());
  for (const auto& size : kSizes) {
    DemoApp app(size.width, size.height, "admin@quarvel.example", settings.Value().companyPassword);
    CheckScreens(app, std::begin(kAdminScreens), std::end(kAdminScreens), size.width, size.height);
  }
}

}  // namespace
}  // namespace quarvel
