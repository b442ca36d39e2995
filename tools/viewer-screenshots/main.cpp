// quarvel-viewer-screenshots: the README's pictures of the model viewer. Runs both viewer modules
// offscreen (540 x 960) on the demo backend with the OpenCV target tracking, over camera frames
// rendered of the printed boards (the model board in model mode, the multi board in image mode),
// and saves one PNG per module and mode.
//   quarvel-viewer-screenshots OUT_FOLDER
#include <filesystem>
#include <iostream>

#include "platform/ar/CameraFrames.h"
#include "platform/ar/OpenCvTargetSource.h"
#include "platform/ar/TargetPictures.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Log.h"
#include "platform/core/ProgramFiles.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Button.h"
#include "session/SessionStartup.h"

namespace {

using namespace quarvel;

constexpr int kWidth = 540;
constexpr int kHeight = 960;
// A portrait camera frame with the field of view of the scenes' camera (60 degrees vertically).
constexpr int kFrameWidth = 720;
constexpr int kFrameHeight = 1280;

// Focal length in pixels for 60 degrees over 1280 rows: 640 / tan(30°) = 1108.5. It has to change
// with the frame height or the camera's angle, or the rendered boards no longer match the 3D view.
constexpr double kFrameFocal = 1108.5;

// One still frame, handed out as the shared camera frame.
class StillFrame final : public CameraFrameSource {
 public:
  // Numbers the frame itself, starting at 1 and replacing any number it came with, so two shown
  // frames never share one. Readers that still hold the previous frame keep it intact, because a
  // new shared object takes its place.
  void Show(CameraFrame frame) {
    frame.sequence = ++sequence_;
    latest_ = std::make_shared<const CameraFrame>(std::move(frame));
  }
  [[nodiscard]] std::shared_ptr<const CameraFrame> Latest() const override { return latest_; }
  [[nodiscard]] CameraSourceState state() const override { return CameraSourceState::Running; }
  [[nodiscard]] std::string description() const override { return "rendered frame"; }

 private:
  std::shared_ptr<const CameraFrame> latest_;
  std::uint64_t sequence_ = 0;
};

// The frame as the camera image behind the 3D view (RGBA, rows top to bottom).
Ref<Texture2D> BackgroundOf(const CameraFrame& frame) {
  Bitmap image(frame.width, frame.height);
  // i moves over 3 bytes of BGR while o moves over 4 bytes of RGBA, and red and blue change
  // places. The limit i + 2 stops before an incomplete pixel. The frame must not hold more pixels
  // than width times height, which sizes the bitmap.
  for (std::size_t i = 0, o = 0; i + 2 < frame.bgr.size(); i += 3, o += 4) {
    image.pixels[o] = frame.bgr[i + 2];
    image.pixels[o + 1] = frame.bgr[i + 1];
    image.pixels[o + 2] = frame.bgr[i];
    image.pixels[o + 3] = 255;
  }
  return Ref<Texture2D>(std::make_shared<Texture2D>(std::move(image)));
}

// Advances the engine in fixed steps of 1/60 second, so 30 frames are half a second of engine time
// however long they take to compute.
void Frames(int count) {
  for (int i = 0; i < count; ++i) {
    SessionStartup::Settle();
    Engine::Step(1.0f / 60.0f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: quarvel-viewer-screenshots OUT_FOLDER\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::filesystem::path config = ProgramFilePath("config/demo.json");
  const std::filesystem::path assets = ProgramFilePath("assets");
  if (config.empty() || assets.empty()) {
    std::cerr << "quarvel-viewer-screenshots: no assets and config folders found for this program\n";
    return 1;
  }
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "quarvel-viewer-screenshots";
  std::filesystem::create_directories(out);
  // Clears what an earlier run stored, so each run starts from the demo data and not from old
  // sessions.
  std::filesystem::remove_all(data);
  auto settings = LoadSettingsFile(config);
  if (!settings) {
    std::cerr << settings.GetError().message << "\n";
    return 1;
  }
  // A copy, so that the target source can be switched to OpenCV. Installation, session start,
  // board rendering and the tracker all use this copy and therefore agree on the targets.
  Settings s = settings.Value();
  s.targets.source = "opencv";
  CurrentSettings::Install(s);
  EngineOptions options;
  options.assetsRoot = assets;
  options.dataPath = data;
  options.virtualClock = true;
  options.screenWidth = kWidth;
  options.screenHeight = kHeight;
  (void)Engine::Initialise(options);
  reflect::InstallSceneBuilder(options.assetsRoot);
  if (Status started = SessionStartup::Start(s, data); !started) {
    std::cerr << started.GetError().message << "\n";
    return 1;
  }
  RenderOptions renderOptions;
  renderOptions.target = RenderTarget::Offscreen;
  renderOptions.width = kWidth;
  renderOptions.height = kHeight;
  auto render = RenderSystem::Create(renderOptions);
  if (!render) {
    std::cerr << render.GetError().message << "\n";
    return 1;
  }
  render.Value()->Install();
  auto frames = std::make_shared<StillFrame>();
  // The installed source and the local pointer are the same object, so Show below changes what the
  // tracker sees without another installation.
  CameraFrames::Install(frames);
  TargetTracker::Install(std::make_shared<OpenCvTargetSource>(s.targets));

  // The distance is how far the model board lies from the camera; the multi board is placed 0.03
  // further away. The file name is the common start of the two pictures.
  const struct {
    const char* scene;
    const char* file;
    float distance;
  } kModules[] = {{"ManequimOralMenor", "viewer-oral", 0.3f}, {"Pe", "viewer-pe", 0.55f}};
  int failures = 0;
  for (const auto& module : kModules) {
    const CameraFrame modelFrame = RenderBoardFrame(s.targets, TargetKind::Model, {0.0f, 0.0f, module.distance},
                                                    {-48.0f, 8.0f, 0.0f}, kFrameFocal, kFrameWidth, kFrameHeight);
    const CameraFrame multiFrame =
        RenderBoardFrame(s.targets, TargetKind::Multi, {0.0f, 0.01f, module.distance + 0.03f}, {-58.0f, -12.0f, 0.0f},
                         kFrameFocal, kFrameWidth, kFrameHeight);
    // Shown before the scene loads, so that a frame is already there when the scene first asks for
    // one.
    frames->Show(modelFrame);
    (void)SceneManager::LoadScene(module.scene);
    Frames(2);
    Ref<Camera> camera = Camera::main();
    if (!camera) {
      std::cerr << module.scene << ": no main camera\n";
      return 1;
    }
    // Must be the frame handed to the tracker, or the model would be drawn in a place that does
    // not fit the board in the picture behind it.
    camera->backgroundTexture = BackgroundOf(modelFrame);
    Frames(30);
    // A picture that fails to save is counted and the run goes on with the others; the exit code
    // tells of it at the end.
    failures += render.Value()->SaveScreenshot(out / (std::string(module.file) + "-modelo.png")) ? 0 : 1;
    frames->Show(multiFrame);
    camera->backgroundTexture = BackgroundOf(multiFrame);
    // Switches the viewer from model to image mode. The multi board is already in place, so the
    // new mode does not begin on the model board.
    if (Ref<SceneObject> button = SceneObject::Find("ModeButton")) button->GetComponent<Button>()->Press();
    Frames(30);
    failures += render.Value()->SaveScreenshot(out / (std::string(module.file) + "-imagem.png")) ? 0 : 1;
  }
  // The render system stays alive until the engine has shut down, and the session is stopped last.
  Engine::Shutdown();
  render.Value().reset();
  SessionStartup::Stop();
  std::cout << "wrote the viewer screenshots to " << out << "\n";
  return failures == 0 ? 0 : 1;
}
