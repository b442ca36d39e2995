// The web build's OpenGL header: WebGL 2 is OpenGL ES 3.0, whose functions emscripten links
// directly, so the renderer's includes of the desktop loader's header land here, with the two
// loader queries the renderer asks.
#pragma once

#include <GLES3/gl3.h>
// The extensions' names, after the core header.
#include <GLES2/gl2ext.h>
#include <emscripten/html5_webgl.h>

#include <cstring>

// Only enabled where the context is desktop OpenGL, which a page never has.
#ifndef GL_DEPTH_CLAMP
#define GL_DEPTH_CLAMP 0x864F
#endif

inline bool epoxy_is_desktop_gl() { return false; }

// WebGL names its extensions without the "GL_" prefix, and each must be enabled to be used.
inline bool epoxy_has_gl_extension(const char* name) {
  if (std::strncmp(name, "GL_", 3) == 0) name += 3;
  return emscripten_webgl_enable_extension(emscripten_webgl_get_current_context(), name) != 0;
}
