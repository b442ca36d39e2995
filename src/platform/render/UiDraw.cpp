/*
 * Translates the UI into painter calls. DrawCanvases brings the layout up to date and sends a
 * CanvasWalk down each canvas's object tree, which emits text, pictures, clips and carets;
 * DrawGuiCommands replays the immediate-mode list on a layer of its own. Canvas rectangles count
 * from the bottom left and pass through ToPainter, while GUI ones are used as they are. Both paths
 * convert font sizes with PainterFontSize. SpriteTextures is the state that lasts between frames:
 * a cache of pictures keyed by sprite instance.
 */
#include "platform/render/UiDraw.h"

#include <algorithm>
#include <vector>

#include "platform/core/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace quarvel {
namespace {

// The first `count` code points of a UTF-8 text.
std::string Utf8Prefix(const std::string& text, int count) {
  // Bytes of the form 10xxxxxx continue a character, so they are swallowed with its first byte and
  // no character is split. "aéb" with count 2 ends at byte 3, since é takes two. A count of zero
  // or less gives an empty string, one past the end the whole text.
  std::size_t i = 0;
  for (int n = 0; n < count && i < text.size(); ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

TextAlign HorizontalOf(TextAnchor a) {
  switch (a) {
    case TextAnchor::UpperCenter:
    case TextAnchor::MiddleCenter:
    case TextAnchor::LowerCenter:
      return TextAlign::Middle;
    case TextAnchor::UpperRight:
    case TextAnchor::MiddleRight:
    case TextAnchor::LowerRight:
      return TextAlign::End;
    default:
      return TextAlign::Start;
  }
}

// Start means the top here, because painter space counts downwards; the lower anchors fall to the
// default.
TextAlign VerticalOf(TextAnchor a) {
  switch (a) {
    case TextAnchor::UpperLeft:
    case TextAnchor::UpperCenter:
    case TextAnchor::UpperRight:
      return TextAlign::Start;
    case TextAnchor::MiddleLeft:
    case TextAnchor::MiddleCenter:
    case TextAnchor::MiddleRight:
      return TextAlign::Middle;
    default:
      return TextAlign::End;
  }
}

struct CanvasWalk {
  UiPainter& painter;
  SpriteTextures* textures;
  // Has to equal the height of the painter's frame, or the flip shifts everything. At 1920, a
  // rectangle with y = 100 and height 50 gets y = 1920 - 150 = 1770.
  float screenHeight;

  // Screen rectangle (origin bottom left) to painter space (origin top left).
  [[nodiscard]] Rect ToPainter(const Rect& r) const { return {r.x, screenHeight - r.yMax(), r.width, r.height}; }

  void DrawGraphic(Graphic& graphic, RectTransform& rt) {
    const Rect bounds = rt.ScreenRect(false);  // the canvases were just laid out
    const Color color = graphic.drawColor();
    if (color.a <= 0.0f) return;
    if (auto* text = dynamic_cast<Text*>(&graphic)) {
      if (text->text.empty()) return;
      // The absolute value keeps mirrored text at a positive size, and a zero scale falls back to
      // 1. Font size 20 at scale 1.5 gives 30 pixels per em.
      const float scale = std::abs(rt.lossyScale().y);
      const float size = PainterFontSize(static_cast<float>(text->fontSize) * (scale > 0.0f ? scale : 1.0f));
      painter.Text(ToPainter(bounds), text->text, size, color, HorizontalOf(text->alignment),
                   VerticalOf(text->alignment), text->wordWrap);
      return;
    }
    if (auto* image = dynamic_cast<Image*>(&graphic)) {
      const Rect r = ToPainter(image->DrawRect(bounds));
      const Texture2D* texture = image->sprite && textures ? textures->For(*image->sprite) : nullptr;
      if (texture != nullptr) {
        painter.DrawTexture(*texture, r, color);
      } else {
        painter.FillRect(r, color);
      }
    }
  }

  // The caret of the input field being edited, a thin bar after the character it stands at, and
  // its selection as a tinted band behind the label's characters. Both are measured in the part
  // of the text the label shows, which scrolls sideways along a long text.
  void DrawCaret(InputField& field) {
    if (!field.isFocused() || !field.textComponent) return;
    Text& text = *field.textComponent;
    RectTransform* rt = text.rectTransform();
    if (rt == nullptr || !text.isActiveAndEnabled()) return;
    const Rect box = ToPainter(rt->ScreenRect());
    const float scale = std::abs(rt->lossyScale().y);
    const float em = static_cast<float>(text.fontSize) * (scale > 0.0f ? scale : 1.0f);
    const float size = PainterFontSize(em);
    const std::string& shown = text.text;
    // Caret and selection positions count from the start of the whole text, but the label holds
    // only a part. With first = 10, caret 12 stands after two shown characters, and positions
    // before 10 clamp to the left edge.
    const int first = field.firstShownCharacter();
    const float full = painter.MeasureText(shown, size).x;
    float left = box.x;
    const TextAlign align = HorizontalOf(text.alignment);
    if (align == TextAlign::Middle) left += (box.width - full) * 0.5f;
    if (align == TextAlign::End) left += box.width - full;
    const auto xAt = [&](int character) {
      return left + painter.MeasureText(Utf8Prefix(shown, std::max(0, character - first)), size).x;
    };
    const float top = box.y + (box.height - size) * 0.5f;
    if (field.selectionStart() != field.selectionEnd()) {
      const float from = xAt(field.selectionStart());
      // The band stops at the box's right edge; a selection wholly beyond it gets zero width.
      const float to = std::min(xAt(field.selectionEnd()), box.x + box.width);
      painter.FillRect({from, top, std::max(0.0f, to - from), size}, Color(0.25f, 0.5f, 0.95f, 0.35f));
    }
    if (field.readOnly) return;
    // The bar is 8% of the em but at least one pixel: 2.4 at em 30, 1 at em 10.
    painter.FillRect({xAt(field.caretPosition()), top, std::max(1.0f, em * 0.08f), size}, text.drawColor());
  }

  // An inactive object prunes its whole subtree. One without a RectTransform draws nothing itself,
  // yet its children are still visited.
  void Walk(SceneObject& object) {
    if (!object.activeInHierarchy()) return;
    auto* rt = dynamic_cast<RectTransform*>(object.transformPtr());
    bool clipped = false;
    InputField* caret = nullptr;
    for (const auto& component : object.components()) {
      if (!component->isActiveAndEnabled()) continue;
      if (rt != nullptr) {
        if (auto* graphic = dynamic_cast<Graphic*>(component.get())) DrawGraphic(*graphic, *rt);
        if (auto* field = dynamic_cast<InputField*>(component.get())) caret = field;
        // Only the first enabled mask pushes a clip, matching the single pop below. Graphics
        // listed before it on the same object are drawn unclipped; later ones, the children and
        // the caret are clipped.
        if (!clipped && dynamic_cast<RectMask2D*>(component.get()) != nullptr) {
          painter.PushClip(ToPainter(rt->ScreenRect(false)));
          clipped = true;
        }
      }
    }
    if (Transform* t = object.transformPtr()) {
      for (const auto& child : t->childObjects()) {
        if (child) Walk(*child);
      }
    }
    // Over the field's own label, which is one of its children.
    if (caret != nullptr) DrawCaret(*caret);
    if (clipped) painter.PopClip();
  }
};

}  // namespace

float PainterFontSize(float emPixels) {
  // The painter sizes fonts by ascent-to-descent height; the UI measures in pixels per em.
  const FontMetrics& metrics = FontMetrics::Default();
  return metrics.IsApproximate() ? emPixels : metrics.LineHeight(emPixels);
}

const Texture2D* SpriteTextures::For(const Sprite& sprite) {
  auto& entry = entries_[sprite.InstanceId()];
  const void* pixels = sprite.pixels ? static_cast<const void*>(sprite.pixels.get()) : nullptr;
  // A new entry's weak pointer counts as expired, so the first call always loads. A failed load is
  // remembered as a null texture and not retried until the sprite's pixel buffer is a different
  // one.
  if (!entry.sprite.expired() && entry.pixels == pixels) return entry.texture.get();
  entry.sprite = std::const_pointer_cast<Object>(sprite.shared_from_this());
  entry.pixels = pixels;
  entry.texture.reset();
  // Four bytes a pixel: 64 by 32 needs 8192. A shorter buffer is not read, and the sprite's file
  // is tried instead.
  if (sprite.pixels && sprite.width > 0 && sprite.height > 0 &&
      sprite.pixels->size() >= static_cast<std::size_t>(sprite.width) * static_cast<std::size_t>(sprite.height) * 4) {
    Bitmap bitmap;
    bitmap.width = sprite.width;
    bitmap.height = sprite.height;
    bitmap.pixels.assign(sprite.pixels->begin(),
                         sprite.pixels->begin() + static_cast<std::ptrdiff_t>(sprite.width * sprite.height * 4));
    entry.texture = std::make_shared<Texture2D>(std::move(bitmap));
  } else if (!sprite.texturePath.empty()) {
    std::filesystem::path path = assetsRoot_ / sprite.texturePath;
    std::error_code ec;
    // "icons/ok" becomes "icons/ok.png" only when no file has the bare name.
    if (!std::filesystem::exists(path, ec) && !path.has_extension()) path += ".png";
    auto loaded = Texture2D::Load(path);
    if (loaded) {
      entry.texture = std::move(loaded).Value();
    } else {
      Log::Error("ui: sprite {} cannot be drawn: {}", sprite.name, loaded.GetError().message);
    }
  }
  return entry.texture.get();
}

// Frees the textures For handed out as bare pointers, so call it only when no recorded draw still
// needs them.
void SpriteTextures::Collect() {
  std::erase_if(entries_, [](const auto& item) { return item.second.sprite.expired(); });
}

void DrawCanvases(UiPainter& painter, SpriteTextures* textures, Vector2 screenSize) {
  painter.SetLayer(UiPainter::Layer::Controls);
  // Must precede the walk, which reads rectangles with ScreenRect(false) and relies on a finished
  // layout.
  Canvas::ForceUpdateCanvases();
  std::vector<Canvas*> canvases = Canvas::ScreenCanvasesTopmostFirst();
  std::reverse(canvases.begin(), canvases.end());  // paint bottom-most first
  CanvasWalk walk{painter, textures, screenSize.y};
  for (Canvas* canvas : canvases) {
    if (canvas == nullptr || canvas->owner() == nullptr) continue;
    walk.Walk(*canvas->owner());
  }
}

void DrawGuiCommands(UiPainter& painter, const GuiDrawList& commands) {
  painter.SetLayer(UiPainter::Layer::Gui);
  for (const GuiDrawCommand& c : commands.commands()) {
    if (c.background.a > 0.0f) painter.FillRect(c.rect, c.background, c.kind == GuiDrawKind::Button ? 3.0f : 0.0f);
    if (c.text.empty()) continue;
    // Padding shrinks the text area only; the background fills the whole rectangle. Left padding 4
    // and horizontal 10 turn x = 10, width 100 into x = 14, width 90.
    const Rect inner{c.rect.x + static_cast<float>(c.style.padding.left),
                     c.rect.y + static_cast<float>(c.style.padding.top),
                     c.rect.width - static_cast<float>(c.style.padding.horizontal()),
                     c.rect.height - static_cast<float>(c.style.padding.vertical())};
    painter.Text(inner, c.text, PainterFontSize(static_cast<float>(c.style.EffectiveFontSize())), c.textColor,
                 HorizontalOf(c.style.alignment), VerticalOf(c.style.alignment), c.style.wordWrap);
  }
}

}  // namespace quarvel
