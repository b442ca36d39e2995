/*
 * Draws meshes as a radiograph. Accumulate renders each camera's x-ray meshes into a float
 * texture, where front and back faces add signed depths whose sum is the thickness crossed,
 * weighted by attenuation. Composite turns that sum into brightness and adds it to the framebuffer
 * bound by the caller. Init comes first, then in each frame Accumulate once for all cameras and
 * Composite with the same camera index. The sums, their scale and the area the meshes cover are
 * kept per camera between the two steps.
 */
#include "platform/render/XRayPass.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/type_ptr.hpp>
#include <string>

#include "platform/core/Log.h"
#include "platform/render/GlShaders.h"

namespace quarvel {
namespace {

// The factor 100 turns view units of a metre into centimetres, to match an attenuation given per
// centimetre.
const char* const kAccumulateVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uMvp;
uniform mat4 uModelView;
uniform float uReferenceDepth;
out float vDepthCm;
void main() {
  gl_Position = uMvp * vec4(aPosition, 1.0);
  // Relative to the mesh's centre: each closed mesh adds as much as it subtracts, so the offset
  // cancels and half floats keep their precision far from the camera.
  vDepthCm = ((uModelView * vec4(aPosition, 1.0)).z - uReferenceDepth) * 100.0;
}
)";

const char* const kAccumulateFragment = R"(#version 330 core
in float vDepthCm;
uniform float uAttenuation;
out vec4 fragValue;
void main() {
  // A ray enters the body through a front face and leaves through a back face.
  float signedDepth = gl_FrontFacing ? -vDepthCm : vDepthCm;
  fragValue = vec4(signedDepth * uAttenuation, 0.0, 0.0, 0.0);
}
)";

// Vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3) in clip space, made from gl_VertexID
// alone, so no vertex buffer is needed.
const char* const kCompositeVertex = R"(#version 330 core
void main() {
  // One triangle that covers the viewport.
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// A sum of 1.0 becomes 1 - exp(-1), about 0.63. Sums below zero, which rounding or a mesh that is
// not closed can leave, count as nothing.
const char* const kCompositeFragment = R"(#version 330 core
uniform sampler2D uSum;
uniform vec2 uOrigin;    // the frame pixel at the sums' first texel
uniform vec2 uSumScale;  // from frame pixels to the sums' texture coordinates
out vec4 fragColor;
void main() {
  float sum = max(texture(uSum, (gl_FragCoord.xy - uOrigin) * uSumScale).r, 0.0);
  fragColor = vec4(vec3(1.0 - exp(-sum)), 1.0);
}
)";

// Above this many pixels a view sums at half resolution: on such dense screens the radiograph
// stays sharp enough, and the sums are a quarter of the work.
constexpr long kHalfResolutionPixels = 600000;

// Frame pixels around the projected box of a mesh, clamped to `bounds`; the whole of `bounds`
// when part of the box lies behind a perspective camera's eye, where projecting says nothing.
struct Coverage {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  bool empty = true;
  void Add(float x, float y) {
    // The first point sets both corners; otherwise the box would always stretch to (0, 0).
    if (empty) {
      x0 = x1 = x;
      y0 = y1 = y;
      empty = false;
      return;
    }
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
};

// The three bits of `corner` choose between lo and hi: corner 5 takes hi.x, lo.y and hi.z. On
// false some corners may already have been added, so the caller must then ignore the coverage.
bool AddProjectedBox(Coverage& coverage, const Matrix4& mvp, const Rect& viewport, Vector3 lo, Vector3 hi) {
  for (int corner = 0; corner < 8; ++corner) {
    const Vector4 p = mvp * Vector4((corner & 1) != 0 ? hi.x : lo.x, (corner & 2) != 0 ? hi.y : lo.y,
                                    (corner & 4) != 0 ? hi.z : lo.z, 1.0f);
    // Written as a negated comparison so that a NaN is refused too.
    if (!(p.w > 1e-6f)) return false;
    // Maps -1..1 to frame pixels: 0.5 in a viewport at x = 100 and 800 wide gives 100 + 0.75 * 800
    // = 700.
    coverage.Add(viewport.x + (p.x / p.w * 0.5f + 0.5f) * viewport.width,
                 viewport.y + (p.y / p.w * 0.5f + 0.5f) * viewport.height);
  }
  return true;
}

}  // namespace

// The sums need a target that can be both rendered to and blended. On GLES 32-bit floats need a
// separate extension for each, so having only one of them falls through to half floats.
XRayTarget ChooseXRayTarget(bool isGles, const std::function<bool(std::string_view)>& hasExtension) {
  if (!isGles) return XRayTarget::Float32;
  if (hasExtension("GL_EXT_color_buffer_float") && hasExtension("GL_EXT_float_blend")) return XRayTarget::Float32;
  if (hasExtension("GL_EXT_color_buffer_half_float")) return XRayTarget::Float16;
  return XRayTarget::None;
}

// The same curve as the composite shader, on the CPU. The negated test also sends NaN to 0.
float XRayIntensity(float attenuationSum) {
  if (!(attenuationSum > 0.0f)) return 0.0f;
  return 1.0f - std::exp(-attenuationSum);
}

// Needs the GL context that owns these objects to be current. Names still 0 were never created, as
// after an Init that stopped early.
XRayPass::~XRayPass() {
  for (auto& sums : sums_) {
    if (sums.fbo) glDeleteFramebuffers(1, &sums.fbo);
    if (sums.texture) glDeleteTextures(1, &sums.texture);
  }
  if (emptyVertexArray_) glDeleteVertexArrays(1, &emptyVertexArray_);
  if (accumulate_) glDeleteProgram(accumulate_);
  if (composite_) glDeleteProgram(composite_);
}

Status XRayPass::Init() {
  target_ = ChooseXRayTarget(!epoxy_is_desktop_gl(),
                             [](std::string_view name) { return epoxy_has_gl_extension(std::string(name).c_str()); });
  if (target_ == XRayTarget::None) {
    // Not an error: the renderer can go on without this pass, so the status is still OK and no
    // programs are made.
    Log::Warning("render: no blendable float target; x-ray materials are drawn as plain surfaces");
    return OkStatus();
  }
  auto accumulate = LinkShaderProgram(kAccumulateVertex, kAccumulateFragment, "x-ray ");
  if (!accumulate) return accumulate.GetError();
  // Stored before the second program is linked, so the destructor frees it if that link fails.
  accumulate_ = accumulate.Value();
  auto composite = LinkShaderProgram(kCompositeVertex, kCompositeFragment, "x-ray ");
  if (!composite) return composite.GetError();
  composite_ = composite.Value();
  uMvp_ = glGetUniformLocation(accumulate_, "uMvp");
  uModelView_ = glGetUniformLocation(accumulate_, "uModelView");
  uReferenceDepth_ = glGetUniformLocation(accumulate_, "uReferenceDepth");
  uAttenuation_ = glGetUniformLocation(accumulate_, "uAttenuation");
  uSum_ = glGetUniformLocation(composite_, "uSum");
  uSumScale_ = glGetUniformLocation(composite_, "uSumScale");
  uOrigin_ = glGetUniformLocation(composite_, "uOrigin");
  // Half-resolution sums are read back filtered; 32-bit float filtering is optional on GLES.
  linearSums_ =
      epoxy_is_desktop_gl() || target_ == XRayTarget::Float16 || epoxy_has_gl_extension("GL_OES_texture_float_linear");
  // A core profile refuses to draw without a vertex array bound, even when no attributes are read.
  glGenVertexArrays(1, &emptyVertexArray_);
  return OkStatus();
}

// Reuses the texture while the size stays the same and otherwise gives it new storage under the
// same name. The new storage is undefined until Accumulate clears it.
bool XRayPass::PrepareSums(Sums& sums, int width, int height) {
  if (sums.fbo != 0 && sums.width == width && sums.height == height) return true;
  sums.width = width;
  sums.height = height;
  if (sums.fbo == 0) {
    glGenFramebuffers(1, &sums.fbo);
    glGenTextures(1, &sums.texture);
  }
  glBindTexture(GL_TEXTURE_2D, sums.texture);
  const bool full = target_ == XRayTarget::Float32;
  glTexImage2D(GL_TEXTURE_2D, 0, full ? GL_R32F : GL_R16F, width, height, 0, GL_RED, full ? GL_FLOAT : GL_HALF_FLOAT,
               nullptr);
  // Filtering a texture that does not support it would make it incomplete and read as black, so
  // nearest is used there.
  const GLint filter = linearSums_ ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, sums.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sums.texture, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    Log::Error("render: the x-ray target of {}x{} is incomplete; x-ray materials are drawn as plain surfaces", width,
               height);
    // Turns the pass off for all cameras, not only for this one.
    target_ = XRayTarget::None;
    return false;
  }
  return true;
}

// Entry i of sums_ belongs to camera i of the frame, and the list grows but never shrinks.
// Afterwards the last sums framebuffer and its viewport may still be set, so the caller must bind
// its own before Composite.
void XRayPass::Accumulate(const RenderFrame& frame, const MeshBinder& bind) {
  if (!available()) return;
  if (sums_.size() < frame.cameras.size()) sums_.resize(frame.cameras.size());
  // Without this reset, a camera that has no x-ray meshes this frame would show its old sums
  // again.
  for (auto& sums : sums_) sums.drawn = false;
  const auto round = [](float v) { return static_cast<GLint>(std::lround(v)); };
  // Every fragment adds, none hides another, both sides count.
  glUseProgram(accumulate_);
  // glClear obeys the scissor and the colour sums must not depend on depth, so both tests are off.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  // Our meshes wind counter-clockwise on screen as seen from outside.
  glFrontFace(GL_CCW);
  // Parts in front of the near plane still count instead of opening the mesh there.
  const bool clamp = epoxy_is_desktop_gl();
  // Depth clamping is part of desktop GL but not of core GLES.
  if (clamp) glEnable(GL_DEPTH_CLAMP);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  for (std::size_t i = 0; i < frame.cameras.size(); ++i) {
    const CameraView& camera = frame.cameras[i];
    if (camera.xray.empty()) continue;
    // The on-frame part of the camera's rectangle, rounded as the renderer rounds it.
    const GLint x = std::max(round(camera.scissor.x), 0);
    const GLint y = std::max(round(camera.scissor.y), 0);
    const GLint w = std::min(round(camera.scissor.xMax()), frame.width) - x;
    const GLint h = std::min(round(camera.scissor.yMax()), frame.height) - y;
    if (w <= 0 || h <= 0) continue;
    Sums& sums = sums_[i];
    // A 1200x800 view has 960000 pixels and sums at 600x400; one of 1000x600 is exactly at the
    // limit and stays at full size. Without filtering the sums also stay full size, since
    // enlarging them would show blocks.
    sums.scale = linearSums_ && static_cast<long>(w) * h > kHalfResolutionPixels ? 0.5f : 1.0f;
    sums.originX = x;
    sums.originY = y;
    const auto scaled = [&sums](float v) { return static_cast<GLint>(std::lround(v * sums.scale)); };
    if (!PrepareSums(sums, std::max(scaled(static_cast<float>(w)), 1), std::max(scaled(static_cast<float>(h)), 1))) {
      // Leaves the loop instead of returning, so the GL state below is still restored.
      break;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, sums.fbo);
    glViewport(0, 0, sums.width, sums.height);
    glClear(GL_COLOR_BUFFER_BIT);
    sums.scissor = {x, y, x + w, y + h};
    Coverage coverage;
    bool bounded = true;
    // The camera's whole rectangle, placed so that its on-frame part covers the target.
    glViewport(scaled(static_cast<float>(round(camera.viewport.x) - x)),
               scaled(static_cast<float>(round(camera.viewport.y) - y)),
               scaled(static_cast<float>(round(camera.viewport.width))),
               scaled(static_cast<float>(round(camera.viewport.height))));
    for (const MeshDraw& draw : camera.xray) {
      const MeshRange range = bind(draw);
      if (range.indexCount == 0 || draw.material == nullptr) continue;
      const Matrix4 modelView = camera.view * draw.model;
      const Matrix4 mvp = camera.projection * modelView;
      // One box that cannot be projected makes the whole camera unbounded, and later boxes are no
      // longer measured. The coverage is in frame pixels, not in texels of the sums.
      if (bounded) bounded = AddProjectedBox(coverage, mvp, camera.viewport, range.boundsMin, range.boundsMax);
      glUniformMatrix4fv(uMvp_, 1, GL_FALSE, glm::value_ptr(mvp));
      glUniformMatrix4fv(uModelView_, 1, GL_FALSE, glm::value_ptr(modelView));
      glUniform1f(uReferenceDepth_, draw.viewDepth);
      glUniform1f(uAttenuation_, draw.material->attenuationPerCm);
      glBindVertexArray(range.vertexArray);
      // The offset is in bytes: firstIndex 300 starts at byte 1200.
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(range.indexCount), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(range.firstIndex * sizeof(std::uint32_t)));
    }
    sums.drawn = true;
    // The composite reads the sums filtered, so a frame pixel takes in texels up to two frame
    // pixels (at half resolution) beyond the meshes' edges: keep a margin of four.
    constexpr float kMargin = 4.0f;
    sums.covered = sums.scissor;
    // A box from 100.3 to 200.6 becomes 96 to 205, cut to the scissor. A box wholly outside the
    // frame ends up with x1 <= x0 or y1 <= y0, which Composite skips.
    if (bounded && !coverage.empty) {
      sums.covered.x0 = std::max(sums.scissor.x0, static_cast<GLint>(std::floor(coverage.x0 - kMargin)));
      sums.covered.y0 = std::max(sums.scissor.y0, static_cast<GLint>(std::floor(coverage.y0 - kMargin)));
      sums.covered.x1 = std::min(sums.scissor.x1, static_cast<GLint>(std::ceil(coverage.x1 + kMargin)));
      sums.covered.y1 = std::min(sums.scissor.y1, static_cast<GLint>(std::ceil(coverage.y1 + kMargin)));
    } else if (bounded) {
      sums.covered = {};  // nothing drawn
    }
  }
  if (clamp) glDisable(GL_DEPTH_CLAMP);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glUseProgram(0);
}

// The caller binds the target framebuffer and sets the camera's viewport, with the scissor test
// on, since only the scissor limits the triangle to the covered part.
void XRayPass::Composite(std::size_t cameraIndex) {
  if (!available() || cameraIndex >= sums_.size() || !sums_[cameraIndex].drawn) return;
  const Sums& sums = sums_[cameraIndex];
  // Outside the meshes' reach the sums are zero and adding 1 - exp(0) changes nothing: only the
  // covered part is drawn, which on llvmpipe is most of the pass's cost.
  const PixelBox& c = sums.covered;
  if (c.x1 <= c.x0 || c.y1 <= c.y0) return;
  glScissor(c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
  // Added over what the camera drew so far, inside the viewport and scissor set for it.
  glUseProgram(composite_);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, sums.texture);
  glUniform1i(uSum_, 0);
  glUniform2f(uOrigin_, static_cast<float>(sums.originX), static_cast<float>(sums.originY));
  // Pixels become texels and then 0..1: for an 800 pixel view summed at 400 texels this is 0.5 /
  // 400 = 1 / 800.
  glUniform2f(uSumScale_, sums.scale / static_cast<float>(sums.width), sums.scale / static_cast<float>(sums.height));
  glBindVertexArray(emptyVertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // Gives the camera its full on-frame scissor back, so later draws are not cut to the meshes'
  // area.
  glScissor(sums.scissor.x0, sums.scissor.y0, sums.scissor.x1 - sums.scissor.x0, sums.scissor.y1 - sums.scissor.y0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glUseProgram(0);
}

}  // namespace quarvel
