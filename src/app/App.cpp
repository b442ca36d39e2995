#include "app/App.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "admin/MailOutbox.h"
#include "app/FaultInjection.h"
#include "app/ScriptPlayer.h"
#include "platform/backend/faults/Faults.h"
#include "platform/core/CpuTime.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/DataFolder.h"
#include "platform/core/Dispatcher.h"
#include "platform/core/Log.h"
#include "platform/core/ProgramFiles.h"
#include "platform/core/Settings.h"
#include "platform/core/WorkerPool.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FramePacer.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Screen.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/render/InputBridge.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/BrowserCamera.h"
#include "platform/web/BrowserDevice.h"
#include "platform/web/BrowserLoop.h"
#endif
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
         "  --seconds S            a window run: quit after S seconds\n"
         "  --frame-stats S        a window run: at the end, print the frames run and drawn and the CPU used\n"
         "                         per second, counted from S seconds after the start\n"
         "  --frame-log FILE       write each frame's real start (ms since the epoch) and duration (ms) to FILE\n"
         "  --print-tree           print the start scene's object tree and quit\n"
         "  --faults PLAN          backend failures, e.g. GetDocument:1=fault:14;SignIn:2=hold:3 (else "
         "$QUARVEL_FAULTS)\n"
         "  --offline              the device reports no network (else QUARVEL_OFFLINE=1)\n"
         "  --log-level LEVEL      info, warning, error or exception (else $QUARVEL_LOG_LEVEL; default info)\n"
         "  --session FOLDER       play a recorded AR session: its camera frames, faces and targets\n"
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
    } else if (a == "--offline") {
      o.offline = true;
    } else if (a == "--config" || a == "--assets" || a == "--scene" || a == "--script" || a == "--screenshot" ||
               a == "--size" || a == "--orientation" || a == "--frames" || a == "--seconds" || a == "--frame-stats" ||
               a == "--faults" || a == "--log-level" || a == "--frame-log" || a == "--session") {
      if (!value(v) || v.empty()) return Error(errc::kInvalidArgument, a + " needs a value");
      if (a == "--config") o.config = v;
      if (a == "--assets") o.assetsRoot = v;
      if (a == "--scene") o.scene = v;
      if (a == "--script") o.script = v;
      if (a == "--screenshot") o.screenshot = v;
      if (a == "--faults") o.faults = v;
      if (a == "--frame-log") o.frameLog = v;
      if (a == "--session") o.session = v;
      if (a == "--log-level") {
        if (!LogLevelFromName(v)) {
          return Error(errc::kInvalidArgument, "--log-level is info, warning, error or exception, not " + v);
        }
        o.logLevel = v;
      }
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
      if (a == "--seconds" || a == "--frame-stats") {
        double seconds = 0.0;
        auto [p, e] = std::from_chars(v.data(), v.data() + v.size(), seconds);
        if (e != std::errc() || p != v.data() + v.size() || !(seconds >= 0.0) || seconds > 1e6 ||
            (a == "--seconds" && seconds == 0.0)) {
          return Error(errc::kInvalidArgument, a + " takes a number of seconds, not " + v);
        }
        (a == "--seconds" ? o.seconds : o.frameStatsAfter) = seconds;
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
// (after saying why) when a settings file that was asked for cannot be read, or the session to
// play is not one.
bool InstallSettings(const AppOptions& o) {
  if (!o.session.empty() && !std::filesystem::is_regular_file(o.session / "session.json")) {
    std::cerr << "quarvel: --session: " << o.session.string() << " is not a recorded session (no session.json)\n";
    return false;
  }
  std::vector<std::string> settingsArguments;
  if (!o.config.empty()) settingsArguments = {"--config", o.config.string()};
  auto settings = LoadSettings(settingsArguments, ProgramFilePath("config/demo.json"),
                               [](const char* name) { return std::getenv(name); });
  if (settings) {
    if (!o.session.empty()) {
      // The camera, the face and the targets all play the session.
      Settings& s = settings.Value();
      std::error_code ec;
      s.ar.source = "session";
      s.ar.session = std::filesystem::absolute(o.session, ec).lexically_normal().string();
      s.targets.source = "session";
    }
    CurrentSettings::Install(std::move(settings).Value());
  } else if (!o.config.empty() || !FromEnvironment("QUARVEL_CONFIG").empty()) {
    std::cerr << "quarvel: settings: " << settings.GetError().message << "\n";
    return false;
  } else {
    Log::Warning("settings: {}; running with the defaults", settings.GetError().message);
  }
  return true;
}

// The log goes to quarvel.log in the data folder too, rotated at kLogFileBytes with the
// kLogFilesKept before it kept (quarvel.1.log is the newest of those), at the level asked for.
constexpr std::size_t kLogFileBytes = 8u << 20;
constexpr std::size_t kLogFilesKept = 5;

bool StartLogFile(const AppOptions& o, const std::filesystem::path& dataFolder) {
  const std::string levelName = !o.logLevel.empty() ? o.logLevel : FromEnvironment("QUARVEL_LOG_LEVEL").string();
  if (!levelName.empty()) {
    const auto level = LogLevelFromName(levelName);
    if (!level) {
      std::cerr << "quarvel: QUARVEL_LOG_LEVEL is info, warning, error or exception, not " << levelName << "\n";
      return false;
    }
    Log::SetLevel(*level);
  }
  // A support session may want every line, repeats included.
  if (FromEnvironment("QUARVEL_LOG_REPEATS").string() == "all") Log::SetRepeatWindow(std::chrono::milliseconds(0));
  const std::filesystem::path file = dataFolder / "quarvel.log";
  if (!Log::OpenFile(file, kLogFileBytes, kLogFilesKept)) Log::Warning("log: cannot write {}", file.string());
  return true;
}

EngineOptions EngineOptionsFor(const AppOptions& o, const std::filesystem::path& dataFolder) {
  EngineOptions engineOptions;
  engineOptions.assetsRoot = !o.assetsRoot.empty() ? o.assetsRoot : FromEnvironment("QUARVEL_ASSETS");
  if (engineOptions.assetsRoot.empty()) engineOptions.assetsRoot = ProgramFilePath("assets");
  if (engineOptions.assetsRoot.empty())
    Log::Warning("no assets folder beside the executable: pass --assets or set QUARVEL_ASSETS");
  engineOptions.dataPath = dataFolder;
  // Scripts run on the virtual clock in a window too, so a script plays the same everywhere.
  engineOptions.virtualClock = o.headless || !o.script.empty();
  engineOptions.screenWidth = o.width;
  engineOptions.screenHeight = o.height;
  return engineOptions;
}

// The engine with the scene loader, and the backend the components take their services from
// (seeded with the demo data on its first run). False (after saying why, engine shut down) when
// either cannot start: the app would only show screens that cannot work.
bool StartServices(const AppOptions& o, const EngineOptions& engineOptions, std::shared_ptr<FaultPlan> faults) {
  if (Status started = Engine::Initialise(engineOptions); !started) {
    std::cerr << "quarvel: engine: " << started.GetError().message << "\n";
    Engine::Shutdown();
    return false;
  }
  reflect::InstallSceneBuilder(engineOptions.assetsRoot);
  SessionStartup::Decorator decorate;
  if (faults) decorate = [faults](const Backend& services) { return WithFaults(services, faults); };
  if (Status backend = SessionStartup::Start(CurrentSettings::Get(), Application::persistentDataPath(), decorate);
      !backend) {
    std::cerr << "quarvel: start-up: " << backend.GetError().message << "\n";
    Engine::Shutdown();
    SessionStartup::Stop();
    return false;
  }
  // Notices an earlier run could not send go out again from the first frame.
  (void)MailOutbox::Open();
  StartHeldCallClock();
  if (IsOffline(o.offline)) Application::SetInternetReachability(NetworkReachability::NotReachable);
  Input::state().SetDeviceOrientation(o.orientation);
  Application::SetTargetFrameRate(CurrentSettings::Get().display.targetFrameRate);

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
  return true;
}

std::string StartSceneName(const AppOptions& o) { return o.scene.empty() ? std::string("(build index 0)") : o.scene; }

// Queues the start scene for the first frame; none (engine shut down) when there is none.
Scene* QueueStartScene(const AppOptions& o) {
  Scene* scene = o.scene.empty() ? SceneManager::LoadScene(0) : SceneManager::LoadScene(o.scene);
  if (scene == nullptr) {
    std::cerr << "quarvel: cannot load the start scene " << StartSceneName(o) << "\n";
    Engine::Shutdown();
    return nullptr;
  }
  return scene;
}

// After the first frame: whether the start scene was built (the loader logged why not).
bool StartSceneLoaded(const AppOptions& o, const Scene& scene) {
  if (scene.isLoaded()) return true;
  std::cerr << "quarvel: the start scene " << StartSceneName(o) << " did not load\n";
  return false;
}

int PrintTree(const AppOptions& o) {
  Scene* start = QueueStartScene(o);
  if (start == nullptr) return 2;
  Engine::Step(kFrameSeconds);
  const bool loaded = StartSceneLoaded(o, *start);
  if (loaded) std::cout << DescribeSceneTree(*start) << std::flush;
  Engine::Shutdown();
  return loaded ? 0 : 2;
}

// The window, or offscreen pixels when a screenshot is asked for headless, or no pixels at all;
// offscreen falls back to none when there is no OpenGL for it.
Result<std::unique_ptr<RenderSystem>> StartRenderer(const AppOptions& o, bool wantsPixels) {
  RenderOptions renderOptions;
  renderOptions.width = o.width;
  renderOptions.height = o.height;
  renderOptions.target =
      !o.headless ? RenderTarget::Window : (wantsPixels ? RenderTarget::Offscreen : RenderTarget::Null);
  // Without pixels there is nothing to save by leaving a frame undrawn.
  const Settings::Display& display = CurrentSettings::Get().display;
  renderOptions.skipUnchangedFrames =
      display.framePacing && display.skipUnchangedFrames && renderOptions.target != RenderTarget::Null;
  auto created = RenderSystem::Create(renderOptions);
  if (!created && renderOptions.target == RenderTarget::Offscreen) {
    Log::Warning("render: no offscreen OpenGL ({}); running without pixels", created.GetError().message);
    renderOptions.target = RenderTarget::Null;
    created = RenderSystem::Create(renderOptions);
  }
  if (created) created.Value()->Install();
  return created;
}

// Frames run and drawn and the process's CPU time (every thread: the software rasteriser's too)
// over a window run, from a chosen moment to the end; printed at the end for the benchmark.
class FrameStats {
 public:
  using Clock = std::chrono::steady_clock;
  explicit FrameStats(double afterSeconds) : afterSeconds_(afterSeconds), start_(Clock::now()) {}

  void EndFrame(const RenderSystem& render) {
    if (afterSeconds_ < 0.0) return;
    if (!counting_) {
      if (Seconds(Clock::now() - start_) < afterSeconds_) return;
      counting_ = true;
      from_ = {Clock::now(), CpuSeconds(), render.framesRendered()};
      frames_ = 0;
      return;
    }
    ++frames_;
    drawn_ = render.framesRendered() - from_.drawn;
  }

  void Print(std::ostream& out) const {
    if (afterSeconds_ < 0.0) return;
    if (!counting_) {
      out << "frame-stats: the run ended before " << afterSeconds_ << " s\n";
      return;
    }
    const double seconds = Seconds(Clock::now() - from_.time);
    const double cpu = CpuSeconds() - from_.cpu;
    char line[256];
    std::snprintf(line, sizeof line,
                  "frame-stats: %.2f s, %d frames (%.1f a second), %d drawn (%.1f a second), CPU %.2f s (%.1f %% of "
                  "one core)\n",
                  seconds, frames_, frames_ / seconds, drawn_, drawn_ / seconds, cpu, 100.0 * cpu / seconds);
    out << line;
  }

 private:
  struct Mark {
    Clock::time_point time;
    double cpu = 0.0;
    int drawn = 0;
  };
  static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
  static double CpuSeconds() { return ProcessCpuSeconds(); }
  double afterSeconds_;
  Clock::time_point start_;
  bool counting_ = false;
  Mark from_;
  int frames_ = 0;
  int drawn_ = 0;
};

// Each frame's real start and duration on the main thread, written as it ends ("START_MS
// DURATION_MS", the start in milliseconds since the epoch, as the log's times): what a person
// sees of the frames while work runs on other threads, in any of the loops.
class FrameLog {
 public:
  explicit FrameLog(const std::filesystem::path& path) {
    if (!path.empty()) file_ = std::fopen(path.c_str(), "w");
  }
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;
  ~FrameLog() {
    if (file_ != nullptr) std::fclose(file_);
  }

  // Runs one frame, timed.
  template <class Frame>
  void Run(Frame&& frame) {
    if (file_ == nullptr) {
      frame();
      return;
    }
    const auto wall = std::chrono::system_clock::now();
    const auto start = std::chrono::steady_clock::now();
    frame();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto epochMs = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
    std::fprintf(file_, "%lld %.3f\n", static_cast<long long>(epochMs), ms);
  }

 private:
  std::FILE* file_ = nullptr;
};

// The main loop in its three forms: a script, a number of headless frames, or a window until
// it closes. Only the window's loop runs on the real clock, so only it is paced.
class MainLoop {
 public:
  MainLoop(const AppOptions& options, RenderSystem& render, const Scene& start)
      : o_(options), render_(render), start_(start), frameLog_(options.frameLog) {}

  // The exit code of the run (1 when the script failed, 2 when the start scene did not load).
  int Run(const Result<std::vector<ScriptCommand>>& script) {
    if (!o_.script.empty()) return RunScript(script);
    if (o_.headless) {
      const int frames = o_.frames > 0 ? o_.frames : 60;
      for (int i = 0; i < frames && !Application::quitRequested(); ++i) {
        SessionStartup::Settle();
        frameLog_.Run([] { Engine::Step(kFrameSeconds); });
        if (i == 0 && !StartSceneLoaded(o_, start_)) return 2;
      }
    } else {
#ifdef __EMSCRIPTEN__
      // The browser runs the frames from its animation callback, at the display's rate, after
      // every caller's frame is gone: what they use moves to the heap for the page's life.
      auto* options = new AppOptions(o_);
      auto* loop = new MainLoop(*options, render_, start_);
      InstallBrowserCamera();
      RunBrowserFrames([loop, first = true]() mutable {
        loop->PumpWindow();
        PumpBrowserDevice();
        PumpBrowserCamera();
        Engine::Step();
        if (first && !StartSceneLoaded(loop->o_, loop->start_)) return false;
        first = false;
        return !Application::quitRequested();
      });
#endif
      const bool paced = CurrentSettings::Get().display.framePacing;
      FrameStats stats(o_.frameStatsAfter);
      const auto start = std::chrono::steady_clock::now();
      // --frames and --seconds bound a windowed run too (screenshots and benchmarks of the window).
      for (int i = 0; !Application::quitRequested() && (o_.frames == 0 || i < o_.frames); ++i) {
        frameLog_.Run([this] {
          PumpWindow();
          Engine::Step();
        });
        if (i == 0 && !StartSceneLoaded(o_, start_)) return 2;
        if (paced) PaceFrame();
        stats.EndFrame(render_);
        if (o_.seconds > 0.0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= o_.seconds) {
          Application::Quit();
        }
      }
      stats.Print(std::cout);
    }
    return 0;
  }

 private:
  int RunScript(const Result<std::vector<ScriptCommand>>& script) {
    ScriptPlayer::Hooks hooks;
    hooks.step = [this] {
      PumpWindow();
      SessionStartup::Settle();  // the virtual clock waits for the backend's work
      frameLog_.Run([] { Engine::Step(kFrameSeconds); });
    };
    // A frame as a window runs it, beside the backend's work ("until" watches work in flight).
    hooks.liveStep = [this] {
      frameLog_.Run([this] {
        PumpWindow();
        Engine::Step(kFrameSeconds);
      });
    };
    hooks.screenshot = [this](const std::filesystem::path& path) { return render_.SaveScreenshot(path); };
    hooks.dump = [] { return UiDump(); };
    hooks.out = &std::cout;
    hooks.frameSeconds = kFrameSeconds;
    ScriptPlayer player(std::move(hooks));
    // The start scene loads in the first frame.
    PumpWindow();
    Engine::Step(kFrameSeconds);
    if (!StartSceneLoaded(o_, start_)) return 2;
    const Status played = script ? player.Run(script.Value(), o_.script.string()) : Status(script.GetError());
    if (!played) {
      std::cerr << "quarvel: script failed: " << played.GetError().message << "\n";
      return 1;
    }
    return 0;
  }

  // Sleeps to the next frame time, or lets the swap wait for the display where it does.
  void PaceFrame() {
    Window* window = render_.window();
    const bool visible = window == nullptr || window->IsVisible();
    const int rate = FramePacer::RateFor(Application::targetFrameRate(), visible);
    if (window != nullptr && visible && rate != swapConfiguredFor_) ConfigureSwap(*window, rate);
    pacer_.EndFrame(rate, render_.presentedLastFrame());
    if (swapTrusted_ && pacer_.swapRate() == 0) swapTrusted_ = false;  // found out: never again
  }

  // A swap interval of n refreshes when the display's rate is n times the target; otherwise one
  // (no tearing), and the pacer sleeps.
  void ConfigureSwap(Window& window, int rate) {
    swapConfiguredFor_ = rate;
    const int refresh = window.refreshRate();
    int interval = 1;
    int swapRate = 0;
    if (refresh > 0) {
      const int n = std::max(1, static_cast<int>(std::lround(static_cast<double>(refresh) / rate)));
      if (std::abs(refresh / n - rate) <= 1) {
        interval = n;
        swapRate = refresh / n;
      }
    }
    if (!window.SetSwapInterval(interval) || !swapTrusted_) swapRate = 0;
    pacer_.SetSwapRate(swapRate);
    Log::Info("render: {} frames a second, {} (display refresh {})", rate,
              swapRate > 0 ? "waiting for the display's refresh" : "sleeping to the frame time",
              refresh > 0 ? std::to_string(refresh) + " Hz" : std::string("unknown"));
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
  const Scene& start_;  // kept by the scene manager for the engine's life
  FrameLog frameLog_;
  InputBridge bridge_;
  FramePacer pacer_;
  int swapConfiguredFor_ = 0;
  bool swapTrusted_ = true;
};

// The end of a run: the screenshot asked for, the quit path (so an open module visit is still
// recorded), then the engine and the renderer, in that order; RunApp stops the backend after.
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
  return exitCode;
}

// Everything after the services started: the tree, or the renderer, the start scene and the loop.
int RunWithServices(const AppOptions& o) {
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
  Scene* start = QueueStartScene(o);
  if (start == nullptr) return 2;

  const int exitCode = MainLoop(o, *render.Value(), *start).Run(script);
  return Finish(o, std::move(render).Value(), exitCode);
}

}  // namespace

int RunApp(const AppOptions& o) {
  if (!InstallSettings(o)) return 2;
  const Result<std::filesystem::path> dataFolder = UserDataFolder();
  if (!dataFolder) {
    std::cerr << "quarvel: " << dataFolder.GetError().message << "\n";
    return 2;
  }
  if (!StartLogFile(o, dataFolder.Value())) return 2;
  auto faults = FaultPlanFor(o.faults);
  if (!faults) {
    std::cerr << "quarvel: " << faults.GetError().message << "\n";
    return 2;
  }
  if (!StartServices(o, EngineOptionsFor(o, dataFolder.Value()), faults.Value())) return 2;
  const int exitCode = RunWithServices(o);
  // On every path, once the engine is down: the backend's last continuations (the dependency
  // check of a short run) must end before the dispatcher they post to is destroyed at exit.
  // Calls a fault plan still holds go through first: frames, which release them, have stopped.
  ReleaseHeldCalls();
  SessionStartup::Stop();
  // Jobs still on the worker pool (a model import the quit cancelled, a camera being let go)
  // end now, while the log and the dispatcher they post to are still there, and not in the
  // pool's destructor at exit; what they posted is dropped.
  WorkerPool::Shared().WaitIdle();
  MainThreadDispatcher::Clear();
  // The runs of repeated lines still held back are summed up before the file closes.
  Log::CloseFile();
  return exitCode;
}

}  // namespace quarvel
