// The render pass of the running app: each frame it gathers the enabled cameras and renderers
// into a RenderFrame, draws it (OpenGL, or the null renderer of headless runs), draws the UI
// canvases and then the immediate-mode GUI over them, and shows the frame in the window. A frame
// whose digest (cameras, meshes, materials, camera images and the UI's recorded draw lists)
// equals the previous one's is not drawn: the image on screen already shows it. A window nobody
// can see draws nothing. It installs itself as the engine's render and GUI hooks, and keeps the
// last frame for screenshots. Owns the window or offscreen context, the renderer and the UI
// painter. Main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/Error.h"
#include "platform/render/Bitmap.h"
#include "platform/render/GraphicsContext.h"
#include "platform/render/RenderFrame.h"

namespace quarvel {

class GlRenderer;
class UiPainter;
class Window;
class SpriteTextures;

enum class RenderTarget { Null = 0, Offscreen = 1, Window = 2 };

struct RenderOptions {
  RenderTarget target = RenderTarget::Null;
  int width = 1080;
  int height = 1920;
  std::string title = "Quarvel AR";
  // Leave an unchanged frame undrawn, and draw nothing while the window is hidden.
  bool skipUnchangedFrames = true;
};

class RenderSystem {
 public:
  // Opens the window or the offscreen context; an error (with the reason) when it cannot.
  [[nodiscard]] static Result<std::unique_ptr<RenderSystem>> Create(const RenderOptions& options);
  ~RenderSystem();
  RenderSystem(const RenderSystem&) = delete;
  RenderSystem& operator=(const RenderSystem&) = delete;

  // Becomes the engine's render hook (and sets the GUI's hooks); the destructor removes it.
  void Install();
  // One frame's drawing (what the render hook runs).
  void RenderNow();

  // The frame the scene describes now, for a screen of that size.
  [[nodiscard]] static RenderFrame BuildFrame(int width, int height);

  [[nodiscard]] RenderTarget target() const { return target_; }
  [[nodiscard]] bool drawsPixels() const { return target_ != RenderTarget::Null; }
  [[nodiscard]] Window* window() const;
  // Frames drawn, and frames left undrawn because they showed nothing new.
  [[nodiscard]] int framesRendered() const { return framesRendered_; }
  [[nodiscard]] int framesSkipped() const { return framesSkipped_; }
  // Whether the last frame went to the window (its swap ran).
  [[nodiscard]] bool presentedLastFrame() const { return presented_; }
  void SetSkipUnchangedFrames(bool skip);
  // The next frame is drawn even when its digest is unchanged: for changes the digest cannot
  // see, such as a new camera image written into the texture it already drew. Main thread.
  static void RequestRedraw() { redrawRequested_ = true; }
  // The last frame drawn; an error for the null renderer or before the first frame.
  [[nodiscard]] Result<Bitmap> Capture() const;
  [[nodiscard]] Status SaveScreenshot(const std::filesystem::path& path) const;
  [[nodiscard]] const NullRenderer& nullRenderer() const { return null_; }

 private:
  RenderSystem() = default;
  // Records the frame's UI into the painter's lists (CPU only).
  void RecordUi(int width, int height);
  // Whether the frame and the recorded UI match the previous frame's digest; keeps the new one.
  [[nodiscard]] bool Unchanged(const RenderFrame& frame, bool mustDraw);

  RenderTarget target_ = RenderTarget::Null;
  std::unique_ptr<GraphicsContext> context_;  // the Window when target_ is Window
  std::unique_ptr<GlRenderer> gl_;
  std::unique_ptr<UiPainter> painter_;
  std::unique_ptr<SpriteTextures> sprites_;
  NullRenderer null_;
  int framesRendered_ = 0;
  int framesSkipped_ = 0;
  bool presented_ = false;
  bool skipUnchanged_ = true;
  bool hasSignature_ = false;
  std::uint64_t lastSignature_ = 0;
  bool installed_ = false;
  static bool redrawRequested_;
  // Registers the reset of that static with the engine's shutdown (FrameSystems).
  static const bool resetRegistered_;
};

}  // namespace quarvel
