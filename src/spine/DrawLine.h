// Keeps a two-point line between two objects (the guide's tip and the target): the line gets two
// points before the first frame and follows both ends' world positions every frame. Sits beside
// the LineRenderer it drives, which it takes at creation.
#pragma once

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"
#include "platform/render/LineRenderer.h"
#include "spine/MissingFields.h"

namespace quarvel {

class DrawLine : public Component {
 public:
  Ref<LineRenderer> line;  // the line on this object, taken at creation
  Ref<Transform> pos1;
  Ref<Transform> pos2;

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  spine::MissingFields missing_{"DrawLine"};
};

}  // namespace quarvel
