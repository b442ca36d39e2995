// Keeps a UI rectangle (the tracking-mode button, a title) out of the column that the model list
// of "Lista" draws down the left edge: while a list is live and the rectangle at its authored
// place would reach into the column, its left edge moves to `marginPixels` right of the column,
// its right edge staying where it was (or inside the screen), so it narrows rather than leaving
// the screen; the labels on it and below it then take a smaller font where their words or lines
// would no longer fit (down to `smallestFontScale` of their own size). Elsewhere it stays as
// authored. Main thread; on the rectangle's object, under a Canvas.
#pragma once

#include <utility>
#include <vector>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"
#include "platform/ui/Text.h"

namespace quarvel {

class ListColumnClearance : public Component {
 public:
  float marginPixels = 12.0f;
  float smallestFontScale = 0.6f;
  // While narrowed, the right edge also keeps this far (canvas units) from the screen's right
  // edge, clear of what sits in the corner (the "Simulado" mark beside the title).
  float rightInset = 0.0f;

  void Awake() override;
  void Update() override;

 private:
  Vector2 authoredPosition_{0.0f, 0.0f};
  Vector2 authoredSize_{0.0f, 0.0f};
  bool hasAuthored_ = false;
  std::vector<std::pair<Ref<Text>, int>> labels_;  // with their authored font sizes
};

// Where a rectangle must go (screen space, origin bottom left) to keep clear of `column` (same
// space) on a screen `screenWidth` pixels wide, its right edge at least `rightInset` pixels (and
// the margin) from the screen's; the rectangle itself when they do not meet.
[[nodiscard]] Rect ClearOfColumn(const Rect& rect, const Rect& column, float screenWidth, float margin,
                                 float rightInset = 0.0f);

}  // namespace quarvel
