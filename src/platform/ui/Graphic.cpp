/*
 * Keeps a static index from each scene object to its enabled graphics, filled by OnEnable and
 * emptied by OnDisable, and finds a graphic's rect transform and canvas through its owner. The
 * index holds raw pointers, so a graphic must be disabled before it is destroyed.
 */
#include "platform/ui/Graphic.h"

#include "platform/engine/FrameSystems.h"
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

std::unordered_map<const SceneObject*, std::vector<Graphic*>> Graphic::enabled_;
const bool Graphic::resetRegistered_ = [] {
  FrameSystems::RegisterReset("ui.graphics", [] { enabled_.clear(); });
  return true;
}();

const std::vector<Graphic*>* Graphic::EnabledOn(const SceneObject* object) {
  const auto it = enabled_.find(object);
  return it != enabled_.end() ? &it->second : nullptr;
}

void Graphic::OnEnable() {
  registeredOn_ = owner();
  enabled_[registeredOn_].push_back(this);
}

// Uses the object remembered by OnEnable as the key, so the same entry is found again. After a
// reset has cleared the map, the lookup fails and nothing is removed.
void Graphic::OnDisable() {
  const auto it = enabled_.find(registeredOn_);
  if (it != enabled_.end()) {
    std::erase(it->second, this);
    // Dropping the empty list lets EnabledOn return null; pointers it gave out earlier for this
    // object dangle from here on.
    if (it->second.empty()) enabled_.erase(it);
  }
  registeredOn_ = nullptr;
}

// Abstract for scenes (no "Graphic" component of its own), but its fields load for Text and Image.
const bool kGraphicRegistered = reflect::Register<Graphic>("Graphic")
                                    .Field("color", &Graphic::color)
                                    .Field("raycastTarget", &Graphic::raycastTarget);

}  // namespace quarvel
