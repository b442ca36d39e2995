// The found/lost event component of a target object: raises OnTargetFound and OnTargetLost when
// the target on the same object is found or lost, and shows the renderers and canvases below the
// object only while it is found (unless `hideWhenLost` is off). Authored bindings run first, then
// listeners added in code. Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"

namespace quarvel {

class TargetEventHandler : public Component {
 public:
  Event<> OnTargetFound;
  Event<> OnTargetLost;
  bool hideWhenLost = true;

  void Start() override;

  // Tracker side.
  void TargetFound();
  void TargetLost();
  // Shows or hides the renderers below the object (the tracker calls it every frame, so models
  // moved under a target take its visibility).
  void ShowContent(bool visible);
};

}  // namespace quarvel
