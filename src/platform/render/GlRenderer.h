// The OpenGL 3.3 core renderer: draws a RenderFrame into its own framebuffer (opaque meshes, the x-ray pass,
// then transparent ones back to front, then lines, per camera in its viewport), keeps GPU copies
// of meshes and textures until their owners are gone, and reads frames back for screenshots.
// Needs a current GraphicsContext; main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/core/Error.h"
#include "platform/render/Bitmap.h"
#include "platform/render/RenderFrame.h"

namespace quarvel {

class GlRenderer final : public FrameRenderer {
 public:
  ~GlRenderer() override;
  // Compiles the shaders in the current context; fails with the compiler's log.
  [[nodiscard]] static Result<std::unique_ptr<GlRenderer>> Create();

  // Binds the frame's framebuffer (resized to width × height) and clears it to black.
  void BeginFrame(int width, int height);
  void Draw(const RenderFrame& frame) override;
  [[nodiscard]] bool IsNull() const override { return false; }

  // The finished frame, rows top to bottom.
  [[nodiscard]] Bitmap ReadPixels() const;
  [[nodiscard]] unsigned framebuffer() const;
  [[nodiscard]] int width() const;
  [[nodiscard]] int height() const;
  // The GL texture name for a texture, uploaded (again) when needed; 0 for none.
  [[nodiscard]] unsigned TextureId(const Texture2D& texture);
  // Drops GPU copies whose meshes and textures are gone.
  void CollectGarbage();

 private:
  GlRenderer();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quarvel
