// 2D drawing for the UI controls and the immediate-mode GUI, over Dear ImGui's draw lists and
// font atlas (DejaVu Sans: Latin-1, Latin Extended-A and Greek, so "ã", "ç" and "α" show). Building a
// frame's lists is CPU only (headless runs and benchmarks do it without a GPU); Render() submits
// them through ImGui's OpenGL 3 backend into the bound framebuffer. Coordinates are screen pixels
// with the origin at the top left. One painter at a time; main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/core/Math.h"
#include "platform/render/Texture.h"

namespace quarvel {

class FrameSignature;

enum class TextAlign { Start = 0, Middle = 1, End = 2 };

class UiPainter {
 public:
  // The two layers: controls of the canvases first, the immediate-mode GUI over them.
  enum class Layer { Controls, Gui };

  // `fontPath` empty means DejaVu Sans from the system fonts.
  explicit UiPainter(std::string_view fontPath = {});
  ~UiPainter();
  UiPainter(const UiPainter&) = delete;
  UiPainter& operator=(const UiPainter&) = delete;

  [[nodiscard]] bool fontLoaded() const;

  void BeginFrame(int width, int height);
  void SetLayer(Layer layer);
  void FillRect(const Rect& r, Color color, float rounding = 0.0f);
  void StrokeRect(const Rect& r, Color color, float thickness = 1.0f, float rounding = 0.0f);
  void FillCircle(Vector2 center, float radius, Color color);
  void Line(Vector2 from, Vector2 to, Color color, float thickness = 1.0f);
  // Text inside a box, aligned on both axes, wrapped at the box width when `wrap`.
  void Text(const Rect& box, std::string_view text, float size, Color color, TextAlign horizontal = TextAlign::Start,
            TextAlign vertical = TextAlign::Middle, bool wrap = false);
  // uv = (u0, v0, u1, v1) with v upwards, as Sprite::UvRect gives.
  void DrawTexture(const Texture2D& texture, const Rect& r, Color tint, Vector4 uv = {0.0f, 0.0f, 1.0f, 1.0f});
  void PushClip(const Rect& r);
  void PopClip();
  // Whether the baked font draws that character itself (not the fallback box).
  [[nodiscard]] bool HasGlyph(std::uint32_t codepoint) const;
  [[nodiscard]] Vector2 MeasureText(std::string_view text, float size, float wrapWidth = 0.0f) const;
  // Closes the frame's lists (CPU side); counts what they hold.
  void EndFrame();
  [[nodiscard]] int vertexCount() const;
  // Adds the closed frame's lists (vertices, indices, clip rectangles, textures with their
  // change counters) to a frame's digest; the same drawing gives the same bytes.
  void AddTo(FrameSignature& signature) const;

  // GPU side, in a current GL context: the first call uploads the font atlas.
  bool InitGpu();
  void Render();
  // Maps textures to GL names for DrawTexture(); without it textures are skipped.
  void SetTextureResolver(std::function<unsigned(const Texture2D&)> resolver);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quarvel
