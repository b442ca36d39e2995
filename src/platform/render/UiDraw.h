// Draws the UI with a UiPainter: every enabled screen-space canvas (lowest sorting order first,
// each tree depth first in sibling order, so later siblings cover earlier ones) and the frame's
// immediate-mode GUI commands over them. Sprites are decoded once into textures the GPU side
// uploads. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "platform/core/Math.h"
#include "platform/render/Texture.h"
#include "platform/render/UiPainter.h"
#include "platform/ui/Gui.h"
#include "platform/ui/Sprite.h"

namespace quarvel {

// Sprite pictures as textures: read from the sprite's file (relative to the assets root) or its
// in-memory pixels on first use. A sprite that cannot be read logs one error and draws as its
// plain colour.
class SpriteTextures {
 public:
  explicit SpriteTextures(std::filesystem::path assetsRoot) : assetsRoot_(std::move(assetsRoot)) {}
  // None when the sprite has no readable picture.
  [[nodiscard]] const Texture2D* For(const Sprite& sprite);
  // Forgets textures whose sprites are gone.
  void Collect();

 private:
  struct Entry {
    std::weak_ptr<Object> sprite;
    std::shared_ptr<Texture2D> texture;  // none: reading failed
    const void* pixels = nullptr;        // the in-memory pixels it was made from
  };
  std::filesystem::path assetsRoot_;
  std::unordered_map<std::uint64_t, Entry> entries_;
};

// Font size in pixels per em, as the UI measures text, to the painter's size.
[[nodiscard]] float PainterFontSize(float emPixels);

// Draws the canvases into the painter's current frame (controls layer); `textures` may be null
// (pictures then draw as plain rectangles of their colour).
void DrawCanvases(UiPainter& painter, SpriteTextures* textures, Vector2 screenSize);
// Draws the GUI commands (GUI space: origin top left) on the painter's GUI layer.
void DrawGuiCommands(UiPainter& painter, const GuiDrawList& commands);

}  // namespace quarvel
