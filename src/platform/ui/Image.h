// Image: a UI picture, drawing its sprite (or a plain rectangle of its colour when it has none)
// over its RectTransform, optionally keeping the sprite's aspect. Backgrounds of buttons and the
// check marks of toggles are Images. Main thread only.
#pragma once

#include "platform/core/Ref.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Sprite.h"

namespace quarvel {

class Image : public Graphic {
 public:
  Ref<Sprite> sprite;
  bool preserveAspect = false;

  // The rectangle the sprite is drawn in, inside `bounds`: the bounds themselves, or with
  // preserveAspect the largest centred rectangle of the sprite's aspect.
  [[nodiscard]] Rect DrawRect(const Rect& bounds) const;
  // Bindable setter for events that swap pictures.
  void SetSprite(Ref<Sprite> value) { sprite = std::move(value); }
};

}  // namespace quarvel
