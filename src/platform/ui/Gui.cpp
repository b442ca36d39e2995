/*
 * Turns immediate-mode GUI calls into draw commands and button clicks, and measures styled content
 * for layout. Box, Button and Label go through Record, which picks the look from the pointer and
 * applies the tints at the moment of the call, so changing a tint later leaves recorded commands
 * alone. BeginFrame stores the pointer and frees the click before it starts a pass; BeginPass
 * alone drops the commands and tints but leaves a taken click taken. The GUIStyle measurements
 * share the line and word splitting below and take their widths from FontMetrics.
 */
#include "platform/ui/Gui.h"

#include <algorithm>

#include "platform/engine/FrameSystems.h"
#include "platform/ui/FontMetrics.h"

namespace quarvel {
namespace {

// The result has at least one entry: "" gives one empty line and "a\n" gives "a" and "". The views
// point into text, which must outlive them.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Runs of spaces count as one break and blank lines give no words: " a  b " yields "a" and "b".
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Lines a text takes when wrapped greedily at word boundaries into `width` pixels.
int WrappedLineCount(std::string_view text, float width, float fontSize) {
  const FontMetrics& font = FontMetrics::Default();
  const float space = font.Advance(U' ', fontSize);
  int count = 0;
  for (std::string_view line : SplitLines(text)) {
    // Counted before looking at the words, so a blank line still takes up its row.
    ++count;
    float used = 0.0f;
    for (std::string_view word : SplitWords(line)) {
      const float w = font.TextWidth(word, fontSize);
      // The used > 0 test keeps a word wider than the box on its own row instead of leaving an
      // empty one before it. With width 100, a space of 5 and words of 60, 30 and 20, the first
      // two use 95 and the third, at 120, starts row two.
      if (used > 0.0f && used + space + w > width) {
        ++count;
        used = w;
      } else {
        used += (used > 0.0f ? space : 0.0f) + w;
      }
    }
  }
  return count;
}

Color Multiply(const Color& a, const Color& b) { return a * b; }

}  // namespace

Color GUI::color = colors::kWhite;
Color GUI::backgroundColor = colors::kWhite;
Color GUI::contentColor = colors::kWhite;
GuiDrawList GUI::drawList_;
GuiPointer GUI::pointer_;
GUISkin GUI::skin_ = GUISkin::Builtin();
bool GUI::clickTaken_ = false;
int GUI::suspensions_ = 0;
// The initialiser is what matters, not the value: it registers the reset during static
// initialisation. A new static of GUI needs a line in the inner lambda too, or it keeps its value
// across a reset.
const bool GUI::resetRegistered_ = [] {
  FrameSystems::RegisterReset("ui.gui", [] {
    color = colors::kWhite;
    backgroundColor = colors::kWhite;
    contentColor = colors::kWhite;
    drawList_ = {};
    pointer_ = {};
    skin_ = GUISkin::Builtin();
    clickTaken_ = false;
    suspensions_ = 0;
    lastFrame_ = -1;
    lastPressPosition_ = Vector2(-1.0f, -1.0f);
  });
  return true;
}();

// Negative sizes fall back to the default just as 0 does.
int GUIStyle::EffectiveFontSize() const { return fontSize > 0 ? fontSize : GUISkin::kDefaultFontSize; }

// Word wrap plays no part here. Two lines of height 17 with a vertical padding of 6 need 2 x 17 +
// 6 = 40, and empty text still needs one line plus padding.
Vector2 GUIStyle::CalcSize(const GUIContent& content) const {
  const auto size = static_cast<float>(EffectiveFontSize());
  const FontMetrics& font = FontMetrics::Default();
  const auto lines = static_cast<float>(SplitLines(content.text).size());
  return {font.TextWidth(content.text, size) + static_cast<float>(padding.horizontal()),
          font.LineHeight(size) * lines + static_cast<float>(padding.vertical())};
}

void GUIStyle::CalcMinMaxWidth(const GUIContent& content, float& minWidth, float& maxWidth) const {
  maxWidth = CalcSize(content).x;
  if (!wordWrap) {
    minWidth = maxWidth;
    return;
  }
  const auto size = static_cast<float>(EffectiveFontSize());
  float widestWord = 0.0f;
  for (std::string_view line : SplitLines(content.text)) {
    for (std::string_view word : SplitWords(line)) {
      widestWord = std::max(widestWord, FontMetrics::Default().TextWidth(word, size));
    }
  }
  // With word wrap, blank text has no words and its minimum is the padding alone.
  minWidth = widestWord + static_cast<float>(padding.horizontal());
}

// The width passed in includes the padding, which is taken off before wrapping: with 2 left and 2
// right, a width of 100 wraps the text into 96.
float GUIStyle::CalcHeight(const GUIContent& content, float width) const {
  const auto size = static_cast<float>(EffectiveFontSize());
  const int lines = wordWrap ? WrappedLineCount(content.text, width - static_cast<float>(padding.horizontal()), size)
                             : static_cast<int>(SplitLines(content.text).size());
  return FontMetrics::Default().LineHeight(size) * static_cast<float>(lines) + static_cast<float>(padding.vertical());
}

GUISkin GUISkin::Builtin() {
  // The app's own palette (its panels, buttons and white text), so GUI drawn boxes and buttons
  // look like the rest of the screens.
  const Color panel(0.102f, 0.180f, 0.290f, 0.94f);
  const Color text(0.96f, 0.97f, 1.0f, 1.0f);
  GUISkin skin;
  skin.box.name = "box";
  skin.box.alignment = TextAnchor::UpperCenter;
  skin.box.normal = {text, panel};
  // Record picks hover and active for boxes and labels too, so these are copies of normal; the
  // defaults, black text on a clear background, would otherwise show under the pointer.
  skin.box.hover = skin.box.normal;
  skin.box.active = skin.box.normal;
  skin.box.padding = {12, 12, 4, 4};

  skin.button.name = "button";
  skin.button.alignment = TextAnchor::MiddleCenter;
  skin.button.normal = {text, Color(0.165f, 0.259f, 0.400f, 0.96f)};
  skin.button.hover = {colors::kWhite, Color(0.216f, 0.325f, 0.486f, 0.96f)};
  skin.button.active = {colors::kWhite, Color(0.078f, 0.145f, 0.239f, 0.96f)};
  skin.button.padding = {6, 6, 3, 3};

  skin.label.name = "label";
  skin.label.alignment = TextAnchor::UpperLeft;
  skin.label.normal = {text, colors::kClear};
  skin.label.hover = skin.label.normal;
  skin.label.active = skin.label.normal;
  skin.label.padding = {2, 2, 1, 2};
  skin.label.wordWrap = true;
  return skin;
}

// The reference is mutable, and changes made through it last across frames, since neither
// BeginFrame nor BeginPass touches the skin.
GUISkin& GUI::skin() { return skin_; }

// Suspensions are left as they are: they span frames and end with Resume.
void GUI::BeginFrame(const GuiPointer& pointer) {
  pointer_ = pointer;
  clickTaken_ = false;
  BeginPass();
}

void GUI::BeginPass() {
  color = colors::kWhite;
  backgroundColor = colors::kWhite;
  contentColor = colors::kWhite;
  drawList_.Clear();
}

void GUI::Record(GuiDrawKind kind, const Rect& position, std::string_view text, const GUIStyle& style) {
  if (suspensions_ > 0) return;
  GuiDrawCommand command;
  command.kind = kind;
  command.rect = position;
  command.hovered = position.Contains(pointer_.position);
  // A press that began elsewhere and was dragged in shows as hovered, not pressed.
  command.pressed = pointer_.isDown && command.hovered && position.Contains(pointer_.pressPosition);
  const GUIStyleState& state = command.pressed ? style.active : (command.hovered ? style.hover : style.normal);
  command.background = Multiply(Multiply(state.background, color), backgroundColor);
  command.textColor = Multiply(Multiply(state.textColor, color), contentColor);
  // Text and style are copied because the list is read after this call, when the caller's objects
  // may be gone.
  command.text = std::string(text);
  command.style = style;
  drawList_.Add(std::move(command));
}

void GUI::Box(const Rect& position, std::string_view text) { Box(position, text, skin_.box); }
void GUI::Box(const Rect& position, std::string_view text, const GUIStyle& style) {
  Record(GuiDrawKind::Box, position, text, style);
}

bool GUI::Button(const Rect& position, std::string_view text) { return Button(position, text, skin_.button); }
// The button is recorded before the click is checked, so it is drawn whether or not it takes one.
// The release and the start of the press must both lie inside.
bool GUI::Button(const Rect& position, std::string_view text, const GUIStyle& style) {
  Record(GuiDrawKind::Button, position, text, style);
  if (suspensions_ > 0 || clickTaken_ || !pointer_.wentUp) return false;
  if (!position.Contains(pointer_.position) || !position.Contains(pointer_.pressPosition)) return false;
  // Where buttons overlap, the first one called gets the click. Later passes of the same frame
  // find it taken, so one release cannot trigger two actions.
  clickTaken_ = true;
  return true;
}

void GUI::Label(const Rect& position, std::string_view text) { Label(position, text, skin_.label); }
void GUI::Label(const Rect& position, std::string_view text, const GUIStyle& style) {
  Record(GuiDrawKind::Label, position, text, style);
}

}  // namespace quarvel
