// The radiograph pass of the GL renderer: for one camera it sums, per pixel, the thickness of the
// XRay meshes along the view ray weighted by their attenuation (back faces add their view depth,
// front faces subtract it) into a float target, then adds 1 - exp(-sum) over the camera's image,
// so dense parts show bright on dark. Views of more than about 600 000 pixels sum at half
// resolution and are read back filtered. Owned by the GL renderer; needs its current context; main
// thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/render/RenderFrame.h"

namespace quarvel {

// The float format the sums accumulate in. Desktop GL blends 32-bit float targets; OpenGL ES 3
// renders half floats only with EXT_color_buffer_half_float and blends 32-bit ones only with
// EXT_color_buffer_float and EXT_float_blend. None: the meshes are drawn plainly instead.
enum class XRayTarget { Float32 = 0, Float16 = 1, None = 2 };

[[nodiscard]] XRayTarget ChooseXRayTarget(bool isGles, const std::function<bool(std::string_view)>& hasExtension);

// What the screen shows for an attenuation sum mu·L: 1 - exp(-sum), and 0 for a negative sum (an
// open or inside-out mesh, or rounding at silhouettes).
[[nodiscard]] float XRayIntensity(float attenuationSum);

class XRayPass {
 public:
  // The GPU side of one mesh draw: its vertex array and index range (count 0: nothing to draw),
  // and the box around the mesh's vertices in its own space.
  struct MeshRange {
    unsigned vertexArray = 0;
    std::size_t firstIndex = 0;
    std::size_t indexCount = 0;
    Vector3 boundsMin{0.0f};
    Vector3 boundsMax{0.0f};
  };
  using MeshBinder = std::function<MeshRange(const MeshDraw&)>;

  XRayPass() = default;
  ~XRayPass();
  XRayPass(const XRayPass&) = delete;
  XRayPass& operator=(const XRayPass&) = delete;

  // Compiles the shaders and picks the target format; an error carries the compiler's log.
  [[nodiscard]] Status Init();
  [[nodiscard]] XRayTarget target() const { return target_; }
  [[nodiscard]] bool available() const { return target_ != XRayTarget::None && accumulate_ != 0; }

  // Sums the x-ray meshes of every camera of `frame`, each into a target of its own. Call it
  // before drawing into the frame buffer: switching targets in the middle of a frame makes a
  // tiling rasteriser store and reload the whole frame. Leaves no frame buffer bound that the
  // caller drew into, blending off, depth testing on and no program bound.
  void Accumulate(const RenderFrame& frame, const MeshBinder& bind);
  // Adds the radiograph of camera `cameraIndex` of that frame into the bound frame buffer, inside
  // the viewport and scissor set for the camera. Leaves blending off, depth testing on and no
  // program bound.
  void Composite(std::size_t cameraIndex);

 private:
  // Frame pixels [x0, x1) × [y0, y1).
  struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  // One camera's sums: the on-frame part of its rectangle, at `scale` of the frame's resolution.
  struct Sums {
    unsigned fbo = 0, texture = 0;
    int width = 0, height = 0;
    int originX = 0, originY = 0;  // the frame pixel at the first texel
    float scale = 1.0f;
    bool drawn = false;  // holds this frame's sums
    PixelBox scissor;    // the camera's on-frame rectangle, as the renderer set its scissor
    PixelBox covered;    // the part of it the meshes can reach; the sums are zero elsewhere
  };
  [[nodiscard]] bool PrepareSums(Sums& sums, int width, int height);

  XRayTarget target_ = XRayTarget::None;
  unsigned accumulate_ = 0, composite_ = 0;
  int uMvp_ = -1, uModelView_ = -1, uReferenceDepth_ = -1, uAttenuation_ = -1;
  int uSum_ = -1, uSumScale_ = -1, uOrigin_ = -1;
  bool linearSums_ = false;  // the sums' texture can be read filtered
  unsigned emptyVertexArray_ = 0;
  std::vector<Sums> sums_;  // one per camera of the frame
};

}  // namespace quarvel
