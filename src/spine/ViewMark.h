// Keeps a label on a place of one X-ray view as the views move with the layout: the view's name
// at a corner, or the "A"/"P" marks on the edges that face the front and the back of the body.
// `place` is in the view's own normalised rectangle ((0, 0) its lower left, (1, 1) its upper
// right) and is also the label's pivot, so the label stays inside the view; `offset` moves it
// inwards in canvas units, and a view that reaches the bottom of the screen lifts a label on its
// lower edge by `bottomClearance` above the button bar, and one that reaches the top lowers a
// label on its upper edge by `topClearance` below the readout's band. The label's Text shows only while the
// view's camera is active. Sits on the label's object, in a canvas that spans the screen.
#pragma once

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/Camera.h"
#include "platform/ui/Text.h"
#include "spine/MissingFields.h"

namespace quarvel {

class ViewMark : public Component {
 public:
  Ref<Camera> view;
  Vector2 place{0.0f, 0.0f};
  Vector2 offset{16.0f, 16.0f};
  float bottomClearance = 0.0f;
  float topClearance = 0.0f;

  void LateUpdate() override;

 private:
  spine::MissingFields missing_{"ViewMark"};
};

}  // namespace quarvel
