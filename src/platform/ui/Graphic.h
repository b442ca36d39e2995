// Graphic: the base of the drawn UI elements (Text, Image). It holds the authored colour, whether
// the element takes pointer hits (raycastTarget), and two multipliers that controls drive
// without touching the authored colour: the selectable's colour-tint transition and the toggle
// check mark's fade. The renderer draws `drawColor()`. Main thread only.
#pragma once

#include <unordered_map>
#include <vector>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"

namespace quarvel {

class Canvas;
class RectTransform;

class Graphic : public Component {
 public:
  Color color = colors::kWhite;
  bool raycastTarget = true;
  // Set by a Selectable whose target graphic this is (normal, highlighted, pressed, disabled).
  Color tint = colors::kWhite;
  // 0 hides the graphic without deactivating it (a toggle's check mark while off).
  float fadeAlpha = 1.0f;

  [[nodiscard]] Color drawColor() const {
    Color c = color * tint;
    c.a *= fadeAlpha;
    return c;
  }
  [[nodiscard]] RectTransform* rectTransform() const;
  // The nearest canvas at or above this object.
  [[nodiscard]] Canvas* canvas() const;

  // The enabled graphics of an object (hit testing looks them up instead of casting every
  // component); null when it has none.
  [[nodiscard]] static const std::vector<Graphic*>* EnabledOn(const SceneObject* object);

  void OnEnable() override;
  void OnDisable() override;

 private:
  SceneObject* registeredOn_ = nullptr;
  static std::unordered_map<const SceneObject*, std::vector<Graphic*>> enabled_;
  // Registers the reset of these statics with the engine's shutdown (FrameSystems).
  static const bool resetRegistered_;
};

}  // namespace quarvel
