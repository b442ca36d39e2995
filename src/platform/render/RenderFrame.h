// What one frame draws, gathered from the scene by the render system and handed to a renderer:
// per camera its viewport, matrices, background and draw lists. Pointers stay valid for the one
// call that draws the frame. Plain values; main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace quarvel {

// The reference engine's values.
enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

struct MeshDraw {
  const Mesh* mesh = nullptr;
  int subMesh = 0;
  const Material* material = nullptr;
  Matrix4 model{1.0f};
  float viewDepth = 0.0f;  // distance along the camera's forward axis, for transparent sorting
};

struct LineDraw {
  std::vector<Vector3> points;  // world space
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  Color startColor = colors::kWhite;
  Color endColor = colors::kWhite;
  bool loop = false;
};

struct CameraView {
  Rect viewport;  // pixels, origin bottom left; may reach off the frame
  Rect scissor;   // the on-frame part of the viewport
  Matrix4 view{1.0f};
  Matrix4 projection{1.0f};
  Vector3 position{0.0f};
  CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
  Color background{0.19f, 0.3f, 0.47f, 1.0f};
  const Texture2D* backgroundImage = nullptr;        // drawn over the whole viewport before the scene
  Rect backgroundImageRect{0.0f, 0.0f, 1.0f, 1.0f};  // its part shown, as Camera::backgroundImageRect
  std::vector<MeshDraw> opaque;
  std::vector<MeshDraw> transparent;
  std::vector<MeshDraw> xray;  // radiograph materials, drawn after the opaque ones
  std::vector<LineDraw> lines;
};

struct RenderFrame {
  int width = 0;
  int height = 0;
  std::vector<CameraView> cameras;  // in depth order, lowest first
};

// Draws frames; the GL renderer, or the null renderer of headless runs and tests.
class FrameRenderer {
 public:
  virtual ~FrameRenderer() = default;
  virtual void Draw(const RenderFrame& frame) = 0;
  [[nodiscard]] virtual bool IsNull() const = 0;
};

// Draws nothing but counts what it was given, so tests can see what the scene handed over.
class NullRenderer final : public FrameRenderer {
 public:
  void Draw(const RenderFrame& frame) override {
    ++framesDrawn;
    lastCameraCount = static_cast<int>(frame.cameras.size());
  }
  [[nodiscard]] bool IsNull() const override { return true; }
  int framesDrawn = 0;
  int lastCameraCount = 0;
};

}  // namespace quarvel
