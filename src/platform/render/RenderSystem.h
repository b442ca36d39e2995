// The render pass of the running app: each frame it gathers the enabled cameras and renderers
// into a RenderFrame, draws it (OpenGL, or the null renderer of headless runs), draws the UI
// canvases and then the immediate-mode GUI over them, and shows the frame in the window. It
// installs itself as the engine's render and GUI hooks, and keeps the last frame for
// screenshots. Owns the window or offscreen context, the renderer and the UI painter. Main thread.
#pragma once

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
  [[nodiscard]] int framesRendered() const { return framesRendered_; }
  // The last frame drawn; an error for the null renderer or before the first frame.
  [[nodiscard]] Result<Bitmap> Capture() const;
  [[nodiscard]] Status SaveScreenshot(const std::filesystem::path& path) const;
  [[nodiscard]] const NullRenderer& nullRenderer() const { return null_; }

 private:
  RenderSystem() = default;
  RenderTarget target_ = RenderTarget::Null;
  std::unique_ptr<GraphicsContext> context_;  // the Window when target_ is Window
  std::unique_ptr<GlRenderer> gl_;
  std::unique_ptr<UiPainter> painter_;
  std::unique_ptr<SpriteTextures> sprites_;
  NullRenderer null_;
  int framesRendered_ = 0;
  bool installed_ = false;
};

}  // namespace quarvel
