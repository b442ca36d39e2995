#include "platform/ui/Graphic.h"

#include "platform/engine/SceneObject.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace quarvel {

RectTransform* Graphic::rectTransform() const {
  const SceneObject* object = owner();
  return object != nullptr ? dynamic_cast<RectTransform*>(object->transformPtr()) : nullptr;
}

Canvas* Graphic::canvas() const {
  const SceneObject* object = owner();
  if (object == nullptr) return nullptr;
  Ref<Canvas> found = object->GetComponentInParent<Canvas>();
  return found.Get();
}

// Abstract for scenes (no "Graphic" component of its own), but its fields load for Text and Image.
const bool kGraphicRegistered = reflect::Register<Graphic>("Graphic")
                                    .Field("color", &Graphic::color)
                                    .Field("raycastTarget", &Graphic::raycastTarget);

}  // namespace quarvel
