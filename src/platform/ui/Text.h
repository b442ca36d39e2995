// Text: a UI label showing a string in the UI font (DejaVu Sans) at a font size, colour and
// alignment inside its RectTransform. Input fields and drop-downs write the text they show
// into one. Main thread only.
#pragma once

#include <string>

#include "platform/ui/Graphic.h"
#include "platform/ui/TextAnchor.h"

namespace quarvel {

class Text : public Graphic {
 public:
  Text() { color = Color(0.196f, 0.196f, 0.196f, 1.0f); }

  std::string text;
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wordWrap = true;  // false: overflow horizontally

  // Width of the text on one line per '\n' at the font size, in canvas units.
  [[nodiscard]] float preferredWidth() const;
  // Bindable setter, so events can write the label.
  void SetText(std::string value) { text = std::move(value); }
};

}  // namespace quarvel
