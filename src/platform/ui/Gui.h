// The immediate-mode GUI called from OnGUI: boxes, buttons and labels placed in GUI space
// (origin top left, y down, in screen pixels), styled by GUIStyle and tinted by GUI::color.
// Calls do not draw: they append commands to the frame's GuiDrawList, which the renderer draws
// over everything else. Buttons are resolved from the pointer state of the frame that the GUI
// pass is given. Main thread only; the state is the static state of class GUI, reset per frame.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/ui/TextAnchor.h"

namespace quarvel {

struct RectOffset {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  [[nodiscard]] int horizontal() const { return left + right; }
  [[nodiscard]] int vertical() const { return top + bottom; }
  bool operator==(const RectOffset&) const = default;
};

struct GUIStyleState {
  Color textColor = colors::kBlack;
  Color background = colors::kClear;  // clear: no background is drawn
  bool operator==(const GUIStyleState&) const = default;
};

struct GUIContent {
  std::string text;
  GUIContent() = default;
  GUIContent(std::string value) : text(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  GUIContent(std::string_view value) : text(value) {}        // NOLINT(google-explicit-constructor)
  GUIContent(const char* value) : text(value) {}             // NOLINT(google-explicit-constructor)
};

class GUIStyle {
 public:
  std::string name;
  int fontSize = 0;  // 0: the skin's default size
  TextAnchor alignment = TextAnchor::UpperLeft;
  GUIStyleState normal;
  GUIStyleState hover;
  GUIStyleState active;  // while pressed
  RectOffset padding;
  bool wordWrap = false;

  // Font size actually used: fontSize, or the skin's default when 0.
  [[nodiscard]] int EffectiveFontSize() const;
  // Size the content needs on one line per '\n': text width plus padding, line height times lines
  // plus padding, measured with the real font metrics.
  [[nodiscard]] Vector2 CalcSize(const GUIContent& content) const;
  // The narrowest and widest widths for the content: without word wrap both equal CalcSize's
  // width; with word wrap the minimum is the widest single word plus padding.
  void CalcMinMaxWidth(const GUIContent& content, float& minWidth, float& maxWidth) const;
  // Height of the content laid out in `width` (word wrap honoured).
  [[nodiscard]] float CalcHeight(const GUIContent& content, float width) const;

  bool operator==(const GUIStyle&) const = default;
};

struct GUISkin {
  static constexpr int kDefaultFontSize = 14;
  GUIStyle box;
  GUIStyle button;
  GUIStyle label;
  [[nodiscard]] static GUISkin Builtin();
};

enum class GuiDrawKind { Box = 0, Button = 1, Label = 2 };

// One element of the frame's GUI, in GUI space, with its colours already tinted.
struct GuiDrawCommand {
  GuiDrawKind kind = GuiDrawKind::Box;
  Rect rect;                          // GUI space: origin top left, y down
  Color background = colors::kClear;  // style background × GUI::color × GUI::backgroundColor
  Color textColor = colors::kBlack;   // style text colour × GUI::color × GUI::contentColor
  std::string text;
  GUIStyle style;
  bool hovered = false;
  bool pressed = false;
};

class GuiDrawList {
 public:
  void Add(GuiDrawCommand command) { commands_.push_back(std::move(command)); }
  void Clear() { commands_.clear(); }
  [[nodiscard]] const std::vector<GuiDrawCommand>& commands() const { return commands_; }
  [[nodiscard]] bool empty() const { return commands_.empty(); }

 private:
  std::vector<GuiDrawCommand> commands_;
};

// Pointer state handed to the GUI for one frame, in GUI space.
struct GuiPointer {
  Vector2 position{-1.0f, -1.0f};
  bool isDown = false;                  // held this frame
  bool wentDown = false;                // pressed in this frame
  bool wentUp = false;                  // released in this frame
  Vector2 pressPosition{-1.0f, -1.0f};  // where the current or just-ended press began
};

class GUI {
 public:
  // Global tints: color tints backgrounds and text alike; the other two only one of them.
  static Color color;
  static Color backgroundColor;
  static Color contentColor;

  [[nodiscard]] static GUISkin& skin();

  static void Box(const Rect& position, std::string_view text);
  static void Box(const Rect& position, std::string_view text, const GUIStyle& style);
  // True in the frame a press that began inside `position` is released inside it; one button
  // per frame takes a click, even when the GUI pass runs more than once.
  static bool Button(const Rect& position, std::string_view text);
  static bool Button(const Rect& position, std::string_view text, const GUIStyle& style);
  static void Label(const Rect& position, std::string_view text);
  static void Label(const Rect& position, std::string_view text, const GUIStyle& style);

  // While suspended (a screen-wide overlay of canvas controls is open over the screen, which the
  // GUI would otherwise draw over) the calls above draw nothing and no button takes a click.
  // Suspensions count: each Suspend is undone by one Resume.
  static void Suspend() { ++suspensions_; }
  static void Resume() {
    if (suspensions_ > 0) --suspensions_;
  }
  [[nodiscard]] static bool suspended() { return suspensions_ > 0; }

  // Frame driving, called by the engine's GUI hooks: BeginFrame once per frame with the frame's
  // pointer (it clears the previous frame's commands and resets the tints); BeginPass before each
  // extra pass of the same frame (the last pass's commands stand).
  static void BeginFrame(const GuiPointer& pointer);
  static void BeginPass();
  [[nodiscard]] static const GuiDrawList& drawList() { return drawList_; }
  // The frame's pointer from the engine's Input (the mouse, or the first touch), in GUI space.
  [[nodiscard]] static GuiPointer ReadPointer();
  // Sets the engine's GUI begin hook: BeginFrame with ReadPointer() on a frame's first pass,
  // BeginPass on the others. The renderer draws drawList() in its render hook.
  static void InstallEngineHooks();
  [[nodiscard]] static const GuiPointer& pointer() { return pointer_; }
  // Screen/mouse space (origin bottom left) to GUI space for a screen `height` pixels tall.
  [[nodiscard]] static Vector2 ScreenToGuiPoint(Vector2 screen, float height) { return {screen.x, height - screen.y}; }

 private:
  static void Record(GuiDrawKind kind, const Rect& position, std::string_view text, const GUIStyle& style);

  static GuiDrawList drawList_;
  static GuiPointer pointer_;
  static GUISkin skin_;
  static bool clickTaken_;
  static int suspensions_;
  static int lastFrame_;
  static Vector2 lastPressPosition_;
  // Registers the reset of these statics with the engine's shutdown (FrameSystems).
  static const bool resetRegistered_;
};

}  // namespace quarvel
