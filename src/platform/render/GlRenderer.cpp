#include "platform/render/GlRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/type_ptr.hpp>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/render/GlShaders.h"
#include "platform/render/XRayPass.h"

namespace quarvel {
namespace {

// The stride is 48 bytes. PushVertex writes this layout and SetupVertexLayout describes it to GL,
// so a new attribute has to change both and this count.
constexpr int kFloatsPerVertex = 12;  // position 3, normal 3, uv 2, colour 4

const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uMvp;
uniform mat4 uModel;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
void main() {
  gl_Position = uMvp * vec4(aPosition, 1.0);
  vNormal = mat3(uModel) * aNormal;
  vUv = aUv;
  vColor = aColor;
}
)";

// The normal is divided by its length because the model matrix may scale it. A zero normal skips
// the light and keeps the full colour, which is how meshes without normals come out unshaded.
// Otherwise brightness runs from 0.6 facing away from the light to 1.0 facing it.
const char* const kFragmentShader = R"(#version 330 core
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
uniform vec4 uColor;
uniform int uVertexColor;
uniform int uTextured;
uniform int uLit;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  vec4 c = uColor;
  if (uTextured != 0) c *= texture(uTexture, vUv);
  if (uVertexColor != 0) c *= vColor;
  if (uLit != 0) {
    float len = length(vNormal);
    if (len > 0.0) {
      // One fixed light from above, left and behind the viewer, plus ambient.
      vec3 toLight = normalize(vec3(-0.3, 0.8, -0.5));
      float diffuse = max(dot(vNormal / len, toLight), 0.0);
      c.rgb *= 0.6 + 0.4 * diffuse;
    }
  }
  fragColor = c;
}
)";

// The camera image behind a view: one textured quad over the viewport, with nothing to light or
// tint, so the rasteriser runs the least work per pixel on what is often the whole screen.
const char* const kBackgroundVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
uniform vec4 uImageRect;  // origin and size of the part shown, in texture coordinates
out vec2 vUv;
void main() {
  gl_Position = vec4(aCorner * 2.0 - 1.0, 0.0, 1.0);
  vUv = uImageRect.xy + aCorner * uImageRect.zw;
}
)";

const char* const kBackgroundFragmentShader = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uTexelBounds;  // the outermost texel centres of the part shown: x0, y0, x1, y1
uniform bool uBlueFirst;    // camera pixels, stored as they came: blue, green, red
out vec4 fragColor;
void main() {
  // Filtering stops at the part's edge as it stops at a texture's, never taking in its neighbours.
  vec4 c = texture(uTexture, clamp(vUv, uTexelBounds.xy, uTexelBounds.zw));
  fragColor = uBlueFirst ? c.bgra : c;
}
)";

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  std::uint64_t version = 0;
  Vector3 boundsMin{0.0f}, boundsMax{0.0f};                 // around the vertices, in the mesh's space
  std::vector<std::pair<std::size_t, std::size_t>> ranges;  // per sub-mesh: first index, count
  std::weak_ptr<const Object> owner;
  // Zeroing the names makes a second call harmless, and a vao of 0 makes MeshFor upload again.
  void Release() {
    if (ibo) glDeleteBuffers(1, &ibo);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    vao = vbo = ibo = 0;
  }
};

struct GpuTexture {
  GLuint id = 0;
  std::uint64_t version = 0;
  int width = 0;
  int height = 0;
  bool bgr = false;          // the storage the pixels were last given in
  bool topRowFirst = false;  // rows went up as given (shared camera pixels), not flipped
  std::weak_ptr<const Object> owner;
};

// The calls are recorded in the vertex array bound at the time and refer to the bound array
// buffer, so both must be bound before this runs. The byte offsets are 0, 12, 24 and 32.
void SetupVertexLayout() {
  const GLsizei stride = kFloatsPerVertex * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
}

void PushVertex(std::vector<float>& out, Vector3 p, Vector3 n, Vector2 uv, Color c) {
  out.insert(out.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y, c.r, c.g, c.b, c.a});
}

}  // namespace

struct GlRenderer::State {
  GLuint program = 0;
  GLint uMvp = -1, uModel = -1, uColor = -1, uVertexColor = -1, uTextured = -1, uLit = -1, uTexture = -1;
  GLuint fbo = 0, colorRb = 0, depthRb = 0;
  int width = 0, height = 0;
  GLuint background = 0;
  GLint uImageRect = -1, uBackgroundTexture = -1, uTexelBounds = -1, uBlueFirst = -1;
  GLuint backgroundVao = 0, backgroundVbo = 0;  // the unit square the background quad is made of
  GLuint dynamicVao = 0, dynamicVbo = 0;        // lines, rebuilt each draw
  std::vector<float> dynamicData;               // their vertices, kept to reuse the memory each frame
  std::unordered_map<std::uint64_t, GpuMesh> meshes;
  std::unordered_map<std::uint64_t, GpuTexture> textures;
  GpuMesh transientMesh;  // for meshes not owned by a shared_ptr: uploaded per draw
  XRayPass xray;

  // The GL names are created once and kept; a new size replaces the storage behind them. Sizes
  // below 1 are raised to 1, so a minimised window still gets a valid buffer.
  void Resize(int w, int h) {
    if (w == width && h == height && fbo != 0) return;
    width = std::max(w, 1);
    height = std::max(h, 1);
    if (fbo == 0) {
      glGenFramebuffers(1, &fbo);
      glGenRenderbuffers(1, &colorRb);
      glGenRenderbuffers(1, &depthRb);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, colorRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRb);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      Log::Error("render: the frame buffer of {}x{} is incomplete", width, height);
    }
  }

  // Vertices and indices go to the buffers a slice at a time through one small scratch array,
  // so that a large model is not copied whole once more on its way (its interleaved vertices
  // alone would be four times its positions).
  void Upload(const Mesh& mesh, GpuMesh& gpu) {
    if (gpu.vao == 0) {
      glGenVertexArrays(1, &gpu.vao);
      glGenBuffers(1, &gpu.vbo);
      glGenBuffers(1, &gpu.ibo);
    }
    const auto& v = mesh.vertices();
    const auto& n = mesh.normals();
    const auto& uv = mesh.uv();
    const auto& c = mesh.colors();
    constexpr std::size_t kSlice = std::size_t{1} << 15;  // vertices, or triangles, a slice
    glBindVertexArray(gpu.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * kFloatsPerVertex * sizeof(float)), nullptr,
                 GL_STATIC_DRAW);
    std::vector<float> data;
    data.reserve(std::min(v.size(), kSlice) * kFloatsPerVertex);
    gpu.boundsMin = v.empty() ? Vector3(0.0f) : v[0];
    gpu.boundsMax = gpu.boundsMin;
    for (std::size_t from = 0; from < v.size(); from += kSlice) {
      data.clear();
      const std::size_t to = std::min(v.size(), from + kSlice);
      for (std::size_t i = from; i < to; ++i) {
        gpu.boundsMin = glm::min(gpu.boundsMin, v[i]);
        gpu.boundsMax = glm::max(gpu.boundsMax, v[i]);
        PushVertex(data, v[i], n.size() == v.size() ? n[i] : Vector3(0.0f),
                   uv.size() == v.size() ? uv[i] : Vector2(0.0f), c.size() == v.size() ? c[i] : colors::kWhite);
      }
      glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(from * kFloatsPerVertex * sizeof(float)),
                      static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data());
    }
    // A triangle naming a vertex that is not there is skipped, not drawn from stray memory.
    const auto whole = [&](const std::vector<std::uint32_t>& tris, std::size_t i) {
      return tris[i] < v.size() && tris[i + 1] < v.size() && tris[i + 2] < v.size();
    };
    gpu.ranges.clear();
    std::vector<std::size_t> kept(static_cast<std::size_t>(mesh.subMeshCount()), 0);  // triangles each
    std::size_t total = 0;
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
      const auto& tris = mesh.GetTriangles(s);
      std::size_t count = 0;
      for (std::size_t i = 0; i + 2 < tris.size(); i += 3) count += whole(tris, i) ? 1 : 0;
      kept[static_cast<std::size_t>(s)] = count;
      gpu.ranges.emplace_back(total * 3, count * 3);
      total += count;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(total * 3 * sizeof(std::uint32_t)), nullptr,
                 GL_STATIC_DRAW);
    std::vector<std::uint32_t> indices;
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
      const auto& tris = mesh.GetTriangles(s);
      const std::size_t count = kept[static_cast<std::size_t>(s)];
      auto at = static_cast<GLintptr>(gpu.ranges[static_cast<std::size_t>(s)].first * sizeof(std::uint32_t));
      if (count * 3 == tris.size() - tris.size() % 3) {
        // Every triangle whole: straight from the mesh.
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, at, static_cast<GLsizeiptr>(count * 3 * sizeof(std::uint32_t)),
                        tris.data());
        continue;
      }
      for (std::size_t i = 0; i + 2 < tris.size();) {
        indices.clear();
        for (; i + 2 < tris.size() && indices.size() < kSlice * 3; i += 3) {
          if (whole(tris, i)) indices.insert(indices.end(), {tris[i], tris[i + 1], tris[i + 2]});
        }
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, at, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                        indices.data());
        at += static_cast<GLintptr>(indices.size() * sizeof(std::uint32_t));
      }
    }
    SetupVertexLayout();
    gpu.version = mesh.version();
  }

  // Returns an up-to-date GL copy. A mesh that no shared_ptr owns cannot be watched for its end,
  // so it goes through transientMesh, which the next such mesh overwrites; use the result before
  // asking for another.
  GpuMesh& MeshFor(const Mesh& mesh) {
    auto owner = mesh.weak_from_this();
    if (owner.expired()) {
      Upload(mesh, transientMesh);
      return transientMesh;
    }
    auto& gpu = meshes[mesh.InstanceId()];
    // The vao test catches a new entry whose version of 0 happens to equal the mesh's.
    if (gpu.version != mesh.version() || gpu.vao == 0) {
      gpu.owner = owner;
      Upload(mesh, gpu);
    }
    return gpu;
  }

  // The texture's GL name, uploaded first when it changed; 0 for an empty texture. `topRowFirst`
  // is set for shared camera pixels, whose rows run top first in GL's texture coordinates and
  // whose channels are blue first.
  unsigned TextureFor(const Texture2D& texture, bool* topRowFirst = nullptr) {
    const BgrPixels& bgr = texture.bgrPixels();
    if (texture.image().empty() && bgr.empty()) return 0;
    auto& gpu = textures[texture.InstanceId()];
    if (topRowFirst != nullptr) *topRowFirst = !bgr.empty();
    if (gpu.id != 0 && gpu.version == texture.version()) return gpu.id;
    if (gpu.id == 0) glGenTextures(1, &gpu.id);
    gpu.owner = texture.weak_from_this();
    gpu.version = texture.version();
    glBindTexture(GL_TEXTURE_2D, gpu.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!bgr.empty()) {
      // Camera pixels go up as they are, top row first and blue first (OpenGL ES and WebGL take
      // no blue-first format), and the quad that shows them reads them that way round: no copy
      // is made on our side.
      if (gpu.bgr && gpu.width == bgr.width && gpu.height == bgr.height) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, bgr.width, bgr.height, GL_RGB, GL_UNSIGNED_BYTE, bgr.pixels.get());
        return gpu.id;
      }
      gpu.bgr = true;
      gpu.width = bgr.width;
      gpu.height = bgr.height;
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, bgr.width, bgr.height, 0, GL_RGB, GL_UNSIGNED_BYTE, bgr.pixels.get());
      SetSampling();
      return gpu.id;
    }
    // Bitmap rows run top to bottom; GL's first row is the bottom one, so upload flipped.
    const auto& image = texture.image();
    std::vector<std::uint8_t> flipped(image.pixels.size());
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y) {
      std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                  flipped.begin() + static_cast<std::ptrdiff_t>((image.height - 1 - y) * row));
    }
    // A texture that changes every frame at the same size is updated in place.
    if (!gpu.bgr && gpu.width == image.width && gpu.height == image.height) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
      return gpu.id;
    }
    gpu.bgr = false;
    gpu.width = image.width;
    gpu.height = image.height;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    SetSampling();
    return gpu.id;
  }

  static void SetSampling() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  // Needs the renderer's program in use. Every uniform is set on each call, so nothing carries
  // over from the previous draw. Materials that draw vertex colours are left unlit even when the
  // caller asks for light.
  void SetMaterial(const Material* material, bool lit) {
    const Color color = material ? material->color : Color(1.0f, 0.0f, 1.0f, 1.0f);  // missing: magenta
    glUniform4fv(uColor, 1, glm::value_ptr(color));
    const bool vertexColor = material && material->DrawsVertexColors();
    glUniform1i(uVertexColor, vertexColor ? 1 : 0);
    glUniform1i(uLit, lit && !vertexColor ? 1 : 0);
    unsigned texture = 0;
    if (material && material->mainTexture) texture = TextureFor(*material->mainTexture);
    glUniform1i(uTextured, texture != 0 ? 1 : 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
  }

  void DrawMesh(const CameraView& camera, const MeshDraw& draw) {
    if (draw.mesh == nullptr || draw.mesh->vertexCount() == 0) return;
    GpuMesh& gpu = MeshFor(*draw.mesh);
    if (draw.subMesh < 0 || static_cast<std::size_t>(draw.subMesh) >= gpu.ranges.size()) return;
    const auto [first, count] = gpu.ranges[static_cast<std::size_t>(draw.subMesh)];
    if (count == 0) return;
    // Applied right to left: model to world, world to camera, camera to clip space.
    const Matrix4 mvp = camera.projection * camera.view * draw.model;
    glUniformMatrix4fv(uMvp, 1, GL_FALSE, glm::value_ptr(mvp));
    glUniformMatrix4fv(uModel, 1, GL_FALSE, glm::value_ptr(draw.model));
    SetMaterial(draw.material, true);
    glBindVertexArray(gpu.vao);
    // GL wants the start as a byte offset into the index buffer: first = 6 becomes 24.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(first * sizeof(std::uint32_t)));
  }

  XRayPass::MeshRange RangeFor(const MeshDraw& draw) {
    if (draw.mesh == nullptr || draw.mesh->vertexCount() == 0) return {};
    GpuMesh& gpu = MeshFor(*draw.mesh);
    if (draw.subMesh < 0 || static_cast<std::size_t>(draw.subMesh) >= gpu.ranges.size()) return {};
    const auto [first, count] = gpu.ranges[static_cast<std::size_t>(draw.subMesh)];
    return {gpu.vao, first, count, gpu.boundsMin, gpu.boundsMax};
  }

  // Draws vertices whose positions mvp alone takes to clip space. The caller sets the colour,
  // texture and light uniforms first.
  void DrawDynamic(const std::vector<float>& data, const Matrix4& mvp) {
    if (data.empty()) return;
    if (dynamicVao == 0) {
      glGenVertexArrays(1, &dynamicVao);
      glGenBuffers(1, &dynamicVbo);
      glBindVertexArray(dynamicVao);
      glBindBuffer(GL_ARRAY_BUFFER, dynamicVbo);
      // Once is enough: the buffer keeps its name, and glBufferData below only replaces its
      // contents.
      SetupVertexLayout();
    }
    glBindVertexArray(dynamicVao);
    glBindBuffer(GL_ARRAY_BUFFER, dynamicVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STREAM_DRAW);
    const Matrix4 identity(1.0f);
    glUniformMatrix4fv(uMvp, 1, GL_FALSE, glm::value_ptr(mvp));
    glUniformMatrix4fv(uModel, 1, GL_FALSE, glm::value_ptr(identity));
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(data.size() / kFloatsPerVertex));
  }

  void DrawBackground(const Texture2D& image, const Rect& imageRect) {
    bool topRowFirst = false;
    const unsigned id = TextureFor(image, &topRowFirst);
    if (id == 0) return;
    if (backgroundVao == 0) {
      // Corners of the unit square as two triangles, (0, 0) at the viewport's bottom left.
      const float corners[] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
      glGenVertexArrays(1, &backgroundVao);
      glGenBuffers(1, &backgroundVbo);
      glBindVertexArray(backgroundVao);
      glBindBuffer(GL_ARRAY_BUFFER, backgroundVbo);
      glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    }
    // The rectangle counts from the image's top left; the viewport's bottom edge shows its
    // bottom. Rows that went up flipped put the image's top at texture coordinate 1.
    const float bottom = imageRect.y + imageRect.height;
    const float top = imageRect.y;
    const float v0 = topRowFirst ? bottom : 1.0f - bottom;
    const float v1 = topRowFirst ? top : 1.0f - top;
    // The outermost texel centres inside the part, the middle of it when it is under a texel.
    const auto bounds = [](float a, float b, int texels) {
      const float half = 0.5f / static_cast<float>(std::max(texels, 1));
      const float lo = std::min(a, b) + half, hi = std::max(a, b) - half;
      return lo <= hi ? std::pair(lo, hi) : std::pair((lo + hi) * 0.5f, (lo + hi) * 0.5f);
    };
    const auto [u0, u1] = bounds(imageRect.x, imageRect.x + imageRect.width, image.width());
    const auto [t0, t1] = bounds(v0, v1, image.height());
    glUseProgram(background);
    glUniform4f(uImageRect, imageRect.x, v0, imageRect.width, v1 - v0);
    glUniform4f(uTexelBounds, u0, t0, u1, t1);
    glUniform1i(uBlueFirst, topRowFirst ? 1 : 0);
    glUniform1i(uBackgroundTexture, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, id);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(backgroundVao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glEnable(GL_DEPTH_TEST);
    glUseProgram(program);
  }

  // Lines become flat ribbons facing the camera, as wide as the renderer's widths in world units.
  void DrawLines(const CameraView& camera) {
    std::vector<float>& data = dynamicData;
    data.clear();
    for (const auto& line : camera.lines) {
      const std::size_t n = line.points.size();
      if (n < 2) continue;
      // A loop has one more segment, which joins the last point to the first: 4 points give 4
      // segments closed and 3 open.
      const std::size_t segments = line.loop ? n : n - 1;
      for (std::size_t i = 0; i < segments; ++i) {
        const Vector3 a = line.points[i], b = line.points[(i + 1) % n];
        // Width and colour advance by segment number, not by length. From width 0.2 to 0.4 over 4
        // segments, segment 1 runs from 0.25 to 0.3, which is 0.125 to 0.15 on either side.
        const float ta = static_cast<float>(i) / static_cast<float>(segments);
        const float tb = static_cast<float>(i + 1) / static_cast<float>(segments);
        const Vector3 dir = b - a;
        const Vector3 toCamera = camera.position - (a + b) * 0.5f;
        Vector3 side = glm::cross(dir, toCamera);
        const float len = glm::length(side);
        // The cross product vanishes for coincident points and for a segment pointing straight at
        // the camera; neither has a sideways direction, and dividing by the length would spoil the
        // vertices.
        if (len < 1e-9f) continue;
        side /= len;
        const Vector3 sa = side * (glm::mix(line.startWidth, line.endWidth, ta) * 0.5f);
        const Vector3 sb = side * (glm::mix(line.startWidth, line.endWidth, tb) * 0.5f);
        const Color ca = glm::mix(line.startColor, line.endColor, ta);
        const Color cb = glm::mix(line.startColor, line.endColor, tb);
        const Vector3 normal(0.0f);
        const Vector2 uv(0.0f);
        // Two triangles per segment, sharing the diagonal from a - sa to b + sb.
        PushVertex(data, a - sa, normal, uv, ca);
        PushVertex(data, a + sa, normal, uv, ca);
        PushVertex(data, b + sb, normal, uv, cb);
        PushVertex(data, a - sa, normal, uv, ca);
        PushVertex(data, b + sb, normal, uv, cb);
        PushVertex(data, b - sb, normal, uv, cb);
      }
    }
    if (data.empty()) return;
    glUniform4f(uColor, 1.0f, 1.0f, 1.0f, 1.0f);
    glUniform1i(uVertexColor, 1);
    glUniform1i(uLit, 0);
    glUniform1i(uTextured, 0);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // This replaces the separate alpha blending Draw set for transparent meshes, and Draw sets
    // that again for the next camera.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawDynamic(data, camera.projection * camera.view);
  }
};

GlRenderer::GlRenderer() : state_(std::make_unique<State>()) {}

GlRenderer::~GlRenderer() {
  auto& s = *state_;
  for (auto& [id, gpu] : s.meshes) gpu.Release();
  s.transientMesh.Release();
  for (auto& [id, gpu] : s.textures) glDeleteTextures(1, &gpu.id);
  if (s.dynamicVbo) glDeleteBuffers(1, &s.dynamicVbo);
  if (s.backgroundVbo) glDeleteBuffers(1, &s.backgroundVbo);
  if (s.backgroundVao) glDeleteVertexArrays(1, &s.backgroundVao);
  if (s.background) glDeleteProgram(s.background);
  if (s.dynamicVao) glDeleteVertexArrays(1, &s.dynamicVao);
  if (s.fbo) {
    glDeleteFramebuffers(1, &s.fbo);
    glDeleteRenderbuffers(1, &s.colorRb);
    glDeleteRenderbuffers(1, &s.depthRb);
  }
  if (s.program) glDeleteProgram(s.program);
}

Result<std::unique_ptr<GlRenderer>> GlRenderer::Create() {
  std::unique_ptr<GlRenderer> renderer(new GlRenderer());
  auto& s = *renderer->state_;
  auto program = LinkShaderProgram(kVertexShader, kFragmentShader, "");
  if (!program) return program.GetError();
  s.program = program.Value();
  s.uMvp = glGetUniformLocation(s.program, "uMvp");
  s.uModel = glGetUniformLocation(s.program, "uModel");
  s.uColor = glGetUniformLocation(s.program, "uColor");
  s.uVertexColor = glGetUniformLocation(s.program, "uVertexColor");
  s.uTextured = glGetUniformLocation(s.program, "uTextured");
  s.uLit = glGetUniformLocation(s.program, "uLit");
  s.uTexture = glGetUniformLocation(s.program, "uTexture");
  auto background = LinkShaderProgram(kBackgroundVertexShader, kBackgroundFragmentShader, "background ");
  if (!background) return background.GetError();
  s.background = background.Value();
  s.uImageRect = glGetUniformLocation(s.background, "uImageRect");
  s.uBackgroundTexture = glGetUniformLocation(s.background, "uTexture");
  s.uTexelBounds = glGetUniformLocation(s.background, "uTexelBounds");
  s.uBlueFirst = glGetUniformLocation(s.background, "uBlueFirst");
  if (Status xray = s.xray.Init(); !xray) return xray.GetError();
  return renderer;
}

void GlRenderer::BeginFrame(int width, int height) {
  state_->Resize(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, state_->fbo);
  // glClear obeys the scissor, so one left on would clear just a part of the frame.
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, state_->width, state_->height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlRenderer::Draw(const RenderFrame& frame) {
  auto& s = *state_;
  if (s.fbo == 0 || frame.width != s.width || frame.height != s.height) BeginFrame(frame.width, frame.height);
  // The x-ray sums of every camera first, before the frame buffer is drawn into.
  s.xray.Accumulate(frame, [&s](const MeshDraw& d) { return s.RangeFor(d); });
  glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
  glUseProgram(s.program);
  glUniform1i(s.uTexture, 0);
  std::size_t nextCamera = 0;
  for (const auto& camera : frame.cameras) {
    const std::size_t cameraIndex = nextCamera++;
    // The viewport keeps the camera's whole rectangle (so its image is not squeezed); the
    // scissor keeps drawing and clearing to the part that lies on the frame.
    const auto round = [](float v) { return static_cast<GLint>(std::lround(v)); };
    const GLint w = round(camera.viewport.width);
    const GLint h = round(camera.viewport.height);
    const GLint sx = std::max(round(camera.scissor.x), 0);
    const GLint sy = std::max(round(camera.scissor.y), 0);
    const GLint sw = std::min(round(camera.scissor.xMax()), s.width) - sx;
    const GLint sh = std::min(round(camera.scissor.yMax()), s.height) - sy;
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) continue;
    glViewport(round(camera.viewport.x), round(camera.viewport.y), w, h);
    glScissor(sx, sy, sw, sh);
    glEnable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    if (camera.clearFlags == CameraClearFlags::SolidColor || camera.clearFlags == CameraClearFlags::Skybox) {
      glClearColor(camera.background.r, camera.background.g, camera.background.b, camera.background.a);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (camera.clearFlags == CameraClearFlags::Depth) {
      glClear(GL_DEPTH_BUFFER_BIT);
    }
    glDisable(GL_BLEND);
    if (camera.backgroundImage != nullptr) s.DrawBackground(*camera.backgroundImage, camera.backgroundImageRect);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Meshes are drawn from both sides: authored planes and imported models vary in winding.
    glDisable(GL_CULL_FACE);
    for (const auto& draw : camera.opaque) s.DrawMesh(camera, draw);
    if (s.xray.available()) {
      s.xray.Composite(cameraIndex);
      glUseProgram(s.program);
    } else {
      for (const auto& draw : camera.xray) s.DrawMesh(camera, draw);  // no float target: plain surfaces
    }
    std::vector<const MeshDraw*> transparent;
    transparent.reserve(camera.transparent.size());
    for (const auto& d : camera.transparent) transparent.push_back(&d);
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const MeshDraw* a, const MeshDraw* b) { return a->viewDepth > b->viewDepth; });
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // Far to near, and within each mesh its far side first: the faces turned away, then those
    // turned towards the camera, so a see-through closed mesh shows its near side over its far
    // side. Every face is drawn once, in one of the two passes, so open meshes keep both sides.
    glEnable(GL_CULL_FACE);
    for (const auto* draw : transparent) {
      // A mirroring model matrix turns the winding, and with it which faces are turned away.
      const bool mirrored = glm::determinant(glm::mat3(draw->model)) < 0.0f;
      glCullFace(mirrored ? GL_BACK : GL_FRONT);
      s.DrawMesh(camera, *draw);
      glCullFace(mirrored ? GL_FRONT : GL_BACK);
      s.DrawMesh(camera, *draw);
    }
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    s.DrawLines(camera);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glViewport(0, 0, s.width, s.height);
  glBindVertexArray(0);
  glUseProgram(0);
}

// Waits for GL to finish the drawing, then copies the rows in reverse, since GL returns the bottom
// row first and Bitmap starts at the top. The frame buffer stays bound for reading.
Bitmap GlRenderer::ReadPixels() const {
  const auto& s = *state_;
  Bitmap image(s.width, s.height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s.fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<std::uint8_t> rows(image.pixels.size());
  glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  const std::size_t row = static_cast<std::size_t>(s.width) * 4;
  for (int y = 0; y < s.height; ++y) {
    std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                image.pixels.begin() + static_cast<std::ptrdiff_t>((s.height - 1 - y) * row));
  }
  // The frame is opaque on screen whatever alpha the blending left behind.
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  return image;
}

// 0 until the first BeginFrame or Draw creates the buffer.
unsigned GlRenderer::framebuffer() const { return state_->fbo; }
int GlRenderer::width() const { return state_->width; }
int GlRenderer::height() const { return state_->height; }
// Uploads the texture if it is new or changed. The cache owns the name, which stays valid until
// CollectGarbage or the destructor deletes it.
unsigned GlRenderer::TextureId(const Texture2D& texture) { return state_->TextureFor(texture); }

// Frees the GL copies of meshes and textures whose last shared owner is gone. Entries still owned
// stay, however long they have gone undrawn, and transientMesh is kept for reuse.
void GlRenderer::CollectGarbage() {
  auto& s = *state_;
  for (auto it = s.meshes.begin(); it != s.meshes.end();) {
    if (it->second.owner.expired()) {
      it->second.Release();
      // erase returns the next entry, so the iterator moves on in just one of the two branches.
      it = s.meshes.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = s.textures.begin(); it != s.textures.end();) {
    if (it->second.owner.expired()) {
      glDeleteTextures(1, &it->second.id);
      it = s.textures.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace quarvel
