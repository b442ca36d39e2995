/*
 * Turns a vertex and a fragment source into one linked program, stopping at the first stage that
 * fails and freeing what was created before it.
 */
#include "platform/render/GlShaders.h"

#include <array>
#include <string>

namespace quarvel {
namespace {

// Returns 0 on failure, with `log` filled; on success `log` stays untouched.
GLuint Compile(GLenum kind, const char* source, std::string& log) {
#ifdef __EMSCRIPTEN__
  // WebGL 2 takes GLSL ES 3.00: the same shaders under that version line, at high precision.
  std::string es(source);
  if (es.starts_with("#version 330 core")) {
    // 17 is the length of "#version 330 core", so the rest of the source follows unchanged. GLSL
    // wants the version line first, hence replacing it.
    es.replace(0, 17, "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;");
  }
  // `es` lives at function scope because this pointer must stay valid until glShaderSource has
  // copied the text.
  source = es.c_str();
#endif
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_FALSE) {
    // Longer logs are cut to 2047 characters plus the terminator.
    std::array<char, 2048> text{};
    glGetShaderInfoLog(shader, static_cast<GLsizei>(text.size()), nullptr, text.data());
    log = text.data();
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

Result<GLuint> LinkShaderProgram(const char* vertexSource, const char* fragmentSource, std::string_view what) {
  const std::string prefix(what);
  std::string log;
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, log);
  if (vs == 0) return Error(errc::kUnknown, prefix + "vertex shader: " + log);
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, log);
  if (fs == 0) {
    glDeleteShader(vs);
    return Error(errc::kUnknown, prefix + "fragment shader: " + log);
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Attached shaders are only marked here; GL frees them when the program goes.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok == GL_FALSE) {
    std::array<char, 2048> text{};
    glGetProgramInfoLog(program, static_cast<GLsizei>(text.size()), nullptr, text.data());
    glDeleteProgram(program);
    return Error(errc::kUnknown, prefix + "shader link: " + text.data());
  }
  return program;
}

}  // namespace quarvel
