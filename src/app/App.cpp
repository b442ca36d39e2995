#include "app/App.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/ScriptPlayer.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Log.h"
#include "platform/core/ProgramFiles.h"
#include "platform/core/Settings.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Screen.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/render/InputBridge.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "platform/ui/UiDump.h"
#include "session/SessionStartup.h"

namespace quarvel {
namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;

bool ParseSize(const std::string& text, int& width, int& height) {
  const auto x = text.find('x');
  if (x == std::string::npos) return false;
  const char* b = text.data();
  auto [p1, e1] = std::from_chars(b, b + x, width);
  auto [p2, e2] = std::from_chars(b + x + 1, b + text.size(), height);
  return e1 == std::errc() && e2 == std::errc() && p1 == b + x && p2 == b + text.size() && width > 0 && height > 0 &&
         width <= 16384 && height <= 16384;
}

std::filesystem::path FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::filesystem::path(value) : std::filesystem::path();
}

std::filesystem::path DataFolder() {
  if (auto p = FromEnvironment("QUARVEL_DATA"); !p.empty()) return p;
  if (auto p = FromEnvironment("XDG_DATA_HOME"); !p.empty()) return p / "quarvel";
  if (auto p = FromEnvironment("HOME"); !p.empty()) return p / ".local" / "share" / "quarvel";
  return std::filesystem::temp_directory_path() / "quarvel";
}

bool TakesScreenshots(const Result<std::vector<ScriptCommand>>& script) {
  return script && std::any_of(script.Value().begin(), script.Value().end(),
                               [](const ScriptCommand& c) { return c.verb == "screenshot"; });
}

}  // namespace

std::string Usage() {
  return "usage: quarvel [options]\n"
         "  --config FILE          settings file (default: $QUARVEL_CONFIG, else config/demo.json)\n"
         "  --assets DIR           assets folder (default: $QUARVEL_ASSETS, else the installed assets)\n"
         "  --scene NAME           start in that scene instead of build index 0\n"
         "  --headless             no window; virtual clock; pixels only when a screenshot is asked\n"
         "  --script FILE          play a script (see ScriptPlayer.h for its commands)\n"
         "  --screenshot FILE      write a PNG of the last frame\n"
         "  --size WxH             screen size in pixels (default 540x960, or 960x540 in landscape)\n"
         "  --orientation portrait|landscape   the device orientation the desktop reports\n"
         "  --frames N             frames to run, then quit (headless default: 60; window: until closed)\n"
         "  --print-tree           print the start scene's object tree and quit\n"
         "  --help                 this text\n";
}

Result<AppOptions> ParseArguments(const std::vector<std::string>& arguments) {
  AppOptions o;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    const auto value = [&](std::string& out) -> bool {
      if (i + 1 >= arguments.size()) return false;
      out = arguments[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--print-tree") {
      o.printTree = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--config" || a == "--assets" || a == "--scene" || a == "--script" || a == "--screenshot" ||
               a == "--size" || a == "--orientation" || a == "--frames") {
      if (!value(v) || v.empty()) return Error(errc::kInvalidArgument, a + " needs a value");
      if (a == "--config") o.config = v;
      if (a == "--assets") o.assetsRoot = v;
      if (a == "--scene") o.scene = v;
      if (a == "--script") o.script = v;
      if (a == "--screenshot") o.screenshot = v;
      if (a == "--size" && !ParseSize(v, o.width, o.height)) {
        return Error(errc::kInvalidArgument, "--size takes WIDTHxHEIGHT in pixels, e.g. 1080x1920, not " + v);
      }
      if (a == "--orientation") {
        if (v == "portrait") {
          o.orientation = DeviceOrientation::Portrait;
        } else if (v == "landscape") {
          o.orientation = DeviceOrientation::LandscapeLeft;
        } else {
          return Error(errc::kInvalidArgument, "--orientation is portrait or landscape, not " + v);
        }
      }
      if (a == "--frames") {
        auto [p, e] = std::from_chars(v.data(), v.data() + v.size(), o.frames);
        if (e != std::errc() || p != v.data() + v.size() || o.frames < 1) {
          return Error(errc::kInvalidArgument, "--frames takes a positive number, not " + v);
        }
      }
    } else {
      return Error(errc::kInvalidArgument, "unknown argument " + a);
    }
  }
  if (o.width == 0) {
    const bool landscape = o.orientation == DeviceOrientation::LandscapeLeft;
    o.width = landscape ? 960 : 540;
    o.height = landscape ? 540 : 960;
  }
  return o;
}

namespace {

// Settings first: they register their secrets with the log before anything else logs. False
// (after saying why) when a settings file that was asked for cannot be read.
bool InstallSettings(const AppOptions& o) {
  std::vector<std::string> settingsArguments;
  if (!o.config.empty()) settingsArguments = {"--config", o.config.string()};
  auto settings = LoadSettings(settingsArguments, ProgramFilePath("config/demo.json"),
                               [](const char* name) { return std::getenv(name); });
  if (settings) {
    CurrentSettings::Install(std::move(settings).Value());
  } else if (!o.config.empty() || !FromEnvironment("QUARVEL_CONFIG").empty()) {
    std::cerr << "quarvel: settings: " << settings.GetError().message << "\n";
    return false;
  } else {
    Log::Warning("settings: {}; running with the defaults", settings.GetError().message);
  }
  return true;
}

EngineOptions EngineOptionsFor(const AppOptions& o) {
  EngineOptions engineOptions;
  engineOptions.assetsRoot = !o.assetsRoot.empty() ? o.assetsRoot : FromEnvironment("QUARVEL_ASSETS");
  if (engineOptions.assetsRoot.empty()) engineOptions.assetsRoot = ProgramFilePath("assets");
  if (engineOptions.assetsRoot.empty())
    Log::Warning("no assets folder beside the executable: pass --assets or set QUARVEL_ASSETS");
  engineOptions.dataPath = DataFolder();
  // Scripts run on the virtual clock in a window too, so a script plays the same everywhere.
  engineOptions.virtualClock = o.headless || !o.script.empty();
  engineOptions.screenWidth = o.width;
  engineOptions.screenHeight = o.height;
  return engineOptions;
}

// The engine with the scene loader, and the backend the components take their services from
// (seeded with the demo data on its first run).
void StartServices(const AppOptions& o, const EngineOptions& engineOptions) {
  if (Status started = Engine::Initialise(engineOptions); !started) {
    Log::Warning("engine: {}", started.GetError().message);
  }
  reflect::InstallSceneBuilder(engineOptions.assetsRoot);
  if (Status backend = SessionStartup::Start(CurrentSettings::Get(), Application::persistentDataPath()); !backend) {
    Log::Error("start-up: {}", backend.GetError().message);
  }
  Input::state().SetDeviceOrientation(o.orientation);

  // A scene asked for on the command line may be a development scene outside the build list
  // (the render test scene): list it when its file is there.
  if (!o.scene.empty() && SceneManager::BuildIndexOf(o.scene) < 0) {
    std::error_code ec;
    if (std::filesystem::exists(engineOptions.assetsRoot / "scenes" / (o.scene + ".json"), ec)) {
      std::vector<std::string> list = SceneManager::buildList();
      list.push_back(o.scene);
      SceneManager::SetBuildList(std::move(list));
    }
  }
}

// Queues the start scene for the first frame; false (engine shut down) when there is none.
bool QueueStartScene(const AppOptions& o) {
  Scene* scene = o.scene.empty() ? SceneManager::LoadScene(0) : SceneManager::LoadScene(o.scene);
  if (scene == nullptr) {
    std::cerr << "quarvel: cannot load the start scene " << (o.scene.empty() ? std::string("(build index 0)") : o.scene)
              << "\n";
    Engine::Shutdown();
    return false;
  }
  return true;
}

int PrintTree(const AppOptions& o) {
  if (!QueueStartScene(o)) return 2;
  Engine::Step(kFrameSeconds);
  Scene* scene = SceneManager::GetActiveScene();
  if (scene != nullptr) std::cout << DescribeSceneTree(*scene) << std::flush;
  Engine::Shutdown();
  return scene != nullptr ? 0 : 2;
}

// The window, or offscreen pixels when a screenshot is asked for headless, or no pixels at all;
// offscreen falls back to none when there is no OpenGL for it.
Result<std::unique_ptr<RenderSystem>> StartRenderer(const AppOptions& o, bool wantsPixels) {
  RenderOptions renderOptions;
  renderOptions.width = o.width;
  renderOptions.height = o.height;
  renderOptions.target =
      !o.headless ? RenderTarget::Window : (wantsPixels ? RenderTarget::Offscreen : RenderTarget::Null);
  auto created = RenderSystem::Create(renderOptions);
  if (!created && renderOptions.target == RenderTarget::Offscreen) {
    Log::Warning("render: no offscreen OpenGL ({}); running without pixels", created.GetError().message);
    renderOptions.target = RenderTarget::Null;
    created = RenderSystem::Create(renderOptions);
  }
  if (created) created.Value()->Install();
  return created;
}

// The main loop in its three forms: a script, a number of headless frames, or a window until
// it closes.
class MainLoop {
 public:
  MainLoop(const AppOptions& options, RenderSystem& render) : o_(options), render_(render) {}

  // The exit code of the run (1 when the script failed).
  int Run(const Result<std::vector<ScriptCommand>>& script) {
    if (!o_.script.empty()) return RunScript(script);
    if (o_.headless) {
      const int frames = o_.frames > 0 ? o_.frames : 60;
      for (int i = 0; i < frames && !Application::quitRequested(); ++i) {
        SessionStartup::Settle();
        Engine::Step(kFrameSeconds);
      }
    } else {
      // --frames bounds a windowed run too (screenshots of the window from tests).
      for (int i = 0; !Application::quitRequested() && (o_.frames == 0 || i < o_.frames); ++i) {
        PumpWindow();
        Engine::Step();
      }
    }
    return 0;
  }

 private:
  int RunScript(const Result<std::vector<ScriptCommand>>& script) {
    ScriptPlayer::Hooks hooks;
    hooks.step = [this] {
      PumpWindow();
      SessionStartup::Settle();  // the virtual clock waits for the backend's work
      Engine::Step(kFrameSeconds);
    };
    hooks.screenshot = [this](const std::filesystem::path& path) { return render_.SaveScreenshot(path); };
    hooks.dump = [] { return UiDump(); };
    hooks.out = &std::cout;
    hooks.frameSeconds = kFrameSeconds;
    ScriptPlayer player(std::move(hooks));
    // The start scene loads in the first frame.
    PumpWindow();
    Engine::Step(kFrameSeconds);
    const Status played = script ? player.Run(script.Value(), o_.script.string()) : Status(script.GetError());
    if (!played) {
      std::cerr << "quarvel: script failed: " << played.GetError().message << "\n";
      return 1;
    }
    return 0;
  }

  void PumpWindow() {
    Window* window = render_.window();
    if (window == nullptr) return;
    const auto events = window->PollEvents();
    for (const auto& e : events) {
      if (e.kind == WindowEvent::Kind::Resized) Screen::SetResolution(static_cast<int>(e.x), static_cast<int>(e.y));
    }
    if (bridge_.Feed(events, Input::state(), static_cast<float>(Screen::height()))) Application::Quit();
    // Typed text is asked of the window only while an input field is being edited, as a phone
    // shows its keyboard only then.
    EventSystem* eventSystem = EventSystem::current();
    Ref<SceneObject> selected = eventSystem != nullptr ? eventSystem->currentSelectedGameObject() : Ref<SceneObject>();
    Ref<InputField> field = selected ? selected->GetComponent<InputField>() : Ref<InputField>();
    window->SetTextInput(field && field->isFocused());
  }

  const AppOptions& o_;
  RenderSystem& render_;
  InputBridge bridge_;
};

// The end of a run: the screenshot asked for, the quit path (so an open module visit is still
// recorded), then the engine, the renderer and the backend, in that order.
int Finish(const AppOptions& o, std::unique_ptr<RenderSystem> render, int exitCode) {
  if (!o.screenshot.empty()) {
    if (Status saved = render->SaveScreenshot(o.screenshot); !saved) {
      std::cerr << "quarvel: " << saved.GetError().message << "\n";
      if (exitCode == 0) exitCode = 1;
    }
  }
  if (!Application::quitRequested()) Application::Quit();
  Engine::Shutdown();
  render.reset();
  SessionStartup::Stop();
  return exitCode;
}

}  // namespace

int RunApp(const AppOptions& o) {
  if (!InstallSettings(o)) return 2;
  StartServices(o, EngineOptionsFor(o));
  if (o.printTree) return PrintTree(o);

  // The script is read once, here: whether it takes screenshots decides the render target.
  const Result<std::vector<ScriptCommand>> script =
      o.script.empty() ? Result<std::vector<ScriptCommand>>(std::vector<ScriptCommand>{}) : ReadScript(o.script);
  auto render = StartRenderer(o, !o.screenshot.empty() || TakesScreenshots(script));
  if (!render) {
    std::cerr << "quarvel: " << render.GetError().message << "\n";
    Engine::Shutdown();
    return 2;
  }
  if (!QueueStartScene(o)) return 2;

  const int exitCode = MainLoop(o, *render.Value()).Run(script);
  return Finish(o, std::move(render).Value(), exitCode);
}

}  // namespace quarvel
