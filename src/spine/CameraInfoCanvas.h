// Gives the readout's canvas the scene's main camera once before the first frame. The canvas is
// an overlay, so it keeps laying out over the whole screen rather than over the camera's inset.
// Sits beside the Canvas it sets.
#pragma once

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/ui/Canvas.h"

namespace quarvel {

class CameraInfoCanvas : public Component {
 public:
  Ref<Canvas> canvas;  // the canvas on this object, taken before the first frame

  void Start() override;
};

}  // namespace quarvel
