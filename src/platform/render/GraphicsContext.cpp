/*
 * Opens an OpenGL 3.3 core context that needs no window or display server. The EGL display is
 * opened once and its outcome, good or bad, is kept in static members that later calls reuse. Each
 * call then creates a context of its own on that display and leaves it current on the calling
 * thread.
 */
#include "platform/render/GraphicsContext.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <string>

namespace quarvel {
namespace {

// Opens the surfaceless EGL display; EGL_NO_DISPLAY with the reason when there is none.
EGLDisplay OpenSurfacelessDisplay(std::string& failure) {
  // EGL_NO_DISPLAY asks for the client extensions, which can be read before a display is open.
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless") &&
      !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base")) {
    failure = "EGL has no surfaceless platform";
    return EGL_NO_DISPLAY;
  }
  EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (d == EGL_NO_DISPLAY || eglInitialize(d, &major, &minor) == EGL_FALSE) {
    failure = "EGL surfaceless display cannot be initialised";
    return EGL_NO_DISPLAY;
  }
  return d;
}

// Owns its context but only borrows the display, which other offscreen contexts share.
class OffscreenContext final : public GraphicsContext {
 public:
  OffscreenContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
  ~OffscreenContext() override {
    // Unbinding comes first because EGL puts off destroying a context for as long as it is
    // current.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }
  // With no surface bound there is no default framebuffer to draw to, so rendering needs a
  // framebuffer object.
  bool MakeCurrent() override { return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE; }
  void Present(unsigned, int, int) override { glFinish(); }
  [[nodiscard]] bool IsOffscreen() const override { return true; }

 private:
  EGLDisplay display_;
  EGLContext context_;
};

}  // namespace

std::string GraphicsContext::DescribeCurrent() {
  // glGetString gives null when no context is current; each missing string then becomes "?".
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return std::string(renderer ? renderer : "?") + " | OpenGL " + (version ? version : "?");
}

void* GraphicsContext::offscreenDisplay_ = nullptr;
bool GraphicsContext::offscreenDisplayTried_ = false;
std::string GraphicsContext::offscreenDisplayFailure_;

Result<std::unique_ptr<GraphicsContext>> CreateOffscreenContext() {
  if (!GraphicsContext::offscreenDisplayTried_) {
    // Set before the attempt, so a failed open is not repeated: later calls return the stored
    // reason.
    GraphicsContext::offscreenDisplayTried_ = true;
    GraphicsContext::offscreenDisplay_ = OpenSurfacelessDisplay(GraphicsContext::offscreenDisplayFailure_);
  }
  EGLDisplay display = static_cast<EGLDisplay>(GraphicsContext::offscreenDisplay_);
  if (display == EGL_NO_DISPLAY) return Error(errc::kNotFound, GraphicsContext::offscreenDisplayFailure_);
  // The bound API is per thread and starts as OpenGL ES; without this the context request would
  // not be for desktop OpenGL.
  if (eglBindAPI(EGL_OPENGL_API) == EGL_FALSE) return Error(errc::kNotFound, "EGL cannot bind OpenGL");
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // When nothing matches, `count` is 0 and the context is requested without a config.
  eglChooseConfig(display, configAttributes, &config, 1, &count);
  const EGLint contextAttributes[] = {
      EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext context =
      eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    // The EGL error is printed in decimal: EGL_BAD_MATCH, 0x3009, reads 12297.
    return Error(errc::kNotFound,
                 "EGL cannot create an OpenGL 3.3 core context (error " + std::to_string(eglGetError()) + ")");
  }
  // Wrapped before the first use, so a failing MakeCurrent still destroys the context on return.
  auto result = std::make_unique<OffscreenContext>(display, context);
  if (!result->MakeCurrent()) return Error(errc::kNotFound, "EGL context cannot be made current");
  return std::unique_ptr<GraphicsContext>(std::move(result));
}

}  // namespace quarvel
