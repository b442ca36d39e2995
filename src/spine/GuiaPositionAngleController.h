// The guide readout of the spine viewer: every frame it writes the guide's distance from its
// parent's origin, its X, Y and Z offsets in centimetres and its three angles in degrees into two
// labels, and its tare (bound to the "Tara" button) makes the guide's pose the new zero by moving
// the tare object, the guide's parent, onto it. Reads and writes transforms it does not own.
#pragma once

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Text.h"
#include "spine/MissingFields.h"

namespace quarvel {

class GuiaPositionAngleController : public Component {
 public:
  Ref<SceneObject> guia;
  Ref<Text> textPosition;
  Ref<Text> textAngle;
  Ref<SceneObject> tara;

  void Update() override;
  void OnTara();

 private:
  spine::MissingFields missing_{"GuiaPositionAngleController"};
};

}  // namespace quarvel
