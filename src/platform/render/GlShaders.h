// Shader programs of the GL renderer and its passes: compiled and linked from two sources on the
// thread whose GL context is current. The caller owns the program (glDeleteProgram).
#pragma once

#include <epoxy/gl.h>

#include <string_view>

#include "platform/core/Error.h"

namespace quarvel {

// The linked program, or an error that starts with `what` ("x-ray ", or empty) and names the
// stage that failed with the driver's log. Nothing is left allocated on failure.
[[nodiscard]] Result<GLuint> LinkShaderProgram(const char* vertexSource, const char* fragmentSource,
                                               std::string_view what);

}  // namespace quarvel
