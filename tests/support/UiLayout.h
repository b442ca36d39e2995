// Layout checks over the live UI of a headless engine, for the tests that walk the app's scenes
// at phone and desktop sizes: the interactive controls a person can reach (buttons, toggles,
// sliders, input fields and drop-downs of the canvases, and the buttons the immediate-mode GUI
// drew last frame), whether two of them overlap, and the labels whose text does not fit their
// rectangle (a text shortened with "…" fits). Main thread; call after a stepped frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/UiDraw.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/Gui.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiDump.h"

namespace quarvel::testing {

// A control as a person sees it: its path in the UI tree and its rectangle in screen pixels
// (origin at the bottom left).
struct LaidOutControl {
  std::string path;
  Rect rect;
  SceneObject* object = nullptr;  // none for a button of the immediate-mode GUI
};

inline std::string DescribeRect(const Rect& r) {
  const auto number = [](float v) { return std::to_string(static_cast<int>(std::lround(v))); };
  return "(" + number(r.x) + ", " + number(r.y) + ", " + number(r.width) + " x " + number(r.height) + ")";
}

// Rectangles that share more than half a pixel each way (touching edges do not count).
inline bool RectsOverlap(const Rect& a, const Rect& b) {
  const float across = std::min(a.xMax(), b.xMax()) - std::max(a.x, b.x);
  const float up = std::min(a.yMax(), b.yMax()) - std::max(a.y, b.y);
  return across > 0.5f && up > 0.5f;
}

inline bool IsUnder(const SceneObject* object, const SceneObject* ancestor) {
  for (const Transform* t = object != nullptr ? object->transformPtr() : nullptr; t != nullptr; t = t->parentPtr()) {
    if (t->owner() == ancestor) return true;
  }
  return false;
}

// The shown interactive controls. A canvas control counts unless the point at its centre is
// covered by something that is no control (a popup's panel, a backdrop): hidden behind those, a
// tap cannot reach it. A control covered by another control still counts, so the overlap shows.
inline std::vector<LaidOutControl> ShownControls(float screenHeight) {
  std::vector<LaidOutControl> controls;
  for (const UiElementInfo& element : CollectUiElements()) {
    if (!element.visible || !element.interactable) continue;
    if (element.kind == "Text" || element.kind == "Image" || element.kind == "ScrollRect") continue;
    auto* rect = dynamic_cast<RectTransform*>(element.object->transformPtr());
    if (rect == nullptr) continue;
    controls.push_back({element.path, rect->ScreenRect(), element.object.Get()});
  }
  std::vector<LaidOutControl> shown;
  for (const LaidOutControl& control : controls) {
    bool reached = false;
    for (const RaycastResult& hit : EventSystem::RaycastAll(control.rect.center())) {
      if (IsUnder(hit.gameObject.Get(), control.object)) {
        reached = true;
        break;
      }
      const bool onControl = std::any_of(controls.begin(), controls.end(), [&](const LaidOutControl& other) {
        return IsUnder(hit.gameObject.Get(), other.object);
      });
      if (!onControl) break;  // behind a panel that is no control
    }
    if (reached) shown.push_back(control);
  }
  for (const GuiDrawCommand& command : GUI::drawList().commands()) {
    if (command.kind != GuiDrawKind::Button) continue;
    const Rect gui = command.rect;
    shown.push_back(
        {"GUI button \"" + command.text + "\"", {gui.x, screenHeight - gui.y - gui.height, gui.width, gui.height}});
  }
  return shown;
}

// How a label's text lies in its rectangle when drawn: its lines (explicit breaks, then words
// wrapped at the rectangle's width when the label wraps) and the widest line.
struct TextLayout {
  int lines = 0;
  float widestLine = 0.0f;
  float lineHeight = 0.0f;
};

inline TextLayout LayOut(std::string_view text, float em, float width, bool wrap) {
  const FontMetrics& metrics = FontMetrics::Default();
  TextLayout layout;
  layout.lineHeight = PainterFontSize(em);
  // As the painter splits: a break ends a line, and a text that ends in one has no empty last line.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view paragraph = text.substr(start, end - start);
    std::string line;
    std::size_t word = 0;
    const auto flush = [&] {
      ++layout.lines;
      layout.widestLine = std::max(layout.widestLine, metrics.TextWidth(line, em));
      line.clear();
    };
    while (word <= paragraph.size()) {
      const std::size_t space = std::min(paragraph.find(' ', word), paragraph.size());
      const std::string_view next = paragraph.substr(word, space - word);
      const std::string candidate = line.empty() ? std::string(next) : line + " " + std::string(next);
      if (wrap && !line.empty() && metrics.TextWidth(candidate, em) > width + 1.0f) {
        flush();
        line = std::string(next);
      } else {
        line = candidate;
      }
      word = space + 1;
    }
    flush();
    start = end + 1;
  }
  return layout;
}

// The labels whose text is cut: a wrapping label whose lines run below its rectangle or whose
// longest word is wider than it (the painter clips both), and a label of one line that runs off
// the screen.
inline std::vector<std::string> CutLabels(float screenWidth, float screenHeight) {
  std::vector<std::string> cut;
  for (const UiElementInfo& element : CollectUiElements()) {
    if (!element.visible || element.kind != "Text" || element.text.empty()) continue;
    Ref<Text> text = element.object->GetComponent<Text>();
    auto* rect = dynamic_cast<RectTransform*>(element.object->transformPtr());
    if (!text || rect == nullptr) continue;
    // An input field scrolls its text sideways under the caret.
    bool inField = false;
    for (const Transform* t = rect->parentPtr(); t != nullptr && !inField; t = t->parentPtr()) {
      inField = static_cast<bool>(t->owner()->GetComponent<InputField>());
    }
    if (inField) continue;
    const Rect box = rect->ScreenRect();
    const float scale = std::abs(rect->lossyScale().y);
    const float em = static_cast<float>(text->fontSize) * (scale > 0.0f ? scale : 1.0f);
    const TextLayout layout = LayOut(text->text, em, box.width, text->wordWrap);
    const float height = layout.lineHeight * static_cast<float>(layout.lines);
    std::string why;
    if (text->wordWrap) {
      if (height > box.height + 3.0f) why = "needs " + std::to_string(static_cast<int>(height)) + " px of height";
      if (layout.widestLine > box.width + 3.0f)
        why = "a word needs " + std::to_string(static_cast<int>(layout.widestLine)) + " px";
    } else {
      const float left = box.x + (box.width - layout.widestLine) * 0.5f;
      if (left < -1.0f || left + layout.widestLine > screenWidth + 1.0f) why = "runs off the screen";
    }
    (void)screenHeight;
    if (!why.empty()) cut.push_back(element.path + " \"" + text->text + "\" " + DescribeRect(box) + ": " + why);
  }
  return cut;
}

// Every overlap of two shown controls, every control under a box of the immediate-mode GUI (drawn
// over the canvases, it hides what lies below) and every cut label, one line each.
inline std::vector<std::string> LayoutFaults(float screenWidth, float screenHeight) {
  std::vector<std::string> faults;
  const std::vector<LaidOutControl> controls = ShownControls(screenHeight);
  for (const GuiDrawCommand& command : GUI::drawList().commands()) {
    if (command.kind != GuiDrawKind::Box) continue;
    const Rect box{command.rect.x, screenHeight - command.rect.y - command.rect.height, command.rect.width,
                   command.rect.height};
    for (const LaidOutControl& control : controls) {
      if (control.object != nullptr && RectsOverlap(box, control.rect)) {
        faults.push_back("GUI box \"" + command.text + "\" " + DescribeRect(box) + " covers " + control.path + " " +
                         DescribeRect(control.rect));
      }
    }
  }
  for (std::size_t i = 0; i < controls.size(); ++i) {
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      if (!RectsOverlap(controls[i].rect, controls[j].rect)) continue;
      faults.push_back(controls[i].path + " " + DescribeRect(controls[i].rect) + " overlaps " + controls[j].path + " " +
                       DescribeRect(controls[j].rect));
    }
  }
  for (std::string& label : CutLabels(screenWidth, screenHeight)) faults.push_back("cut label: " + std::move(label));
  return faults;
}

}  // namespace quarvel::testing
