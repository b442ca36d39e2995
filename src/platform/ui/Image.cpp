/*
 * Fits a sprite's drawing rectangle into given bounds, and registers the component's fields and
 * setter with reflection so they can be reached by name.
 */
#include "platform/ui/Image.h"

#include "platform/reflect/Register.h"

namespace quarvel {

Rect Image::DrawRect(const Rect& bounds) const {
  // Without a sprite or with a zero size there is no usable aspect; the test also keeps the
  // divisions below from dividing by zero.
  if (!preserveAspect || !sprite || sprite->width <= 0 || sprite->height <= 0 || bounds.height <= 0.0f) {
    return bounds;
  }
  const float spriteAspect = sprite->aspect();
  const float boundsAspect = bounds.width / bounds.height;
  // A 200x100 sprite (aspect 2) in 100x100 bounds takes this branch: the height becomes 100 / 2 =
  // 50 and y grows by 25.
  if (spriteAspect > boundsAspect) {
    const float height = bounds.width / spriteAspect;
    return {bounds.x, bounds.y + (bounds.height - height) * 0.5f, bounds.width, height};
  }
  const float width = bounds.height * spriteAspect;
  return {bounds.x + (bounds.width - width) * 0.5f, bounds.y, width, bounds.height};
}

const bool kImageRegistered = reflect::Register<Image>("Image")
                                  .Base<Graphic>()
                                  .Field("sprite", &Image::sprite)
                                  .Field("preserveAspect", &Image::preserveAspect)
                                  .Method("SetSprite", &Image::SetSprite);

}  // namespace quarvel
