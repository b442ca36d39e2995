// Moves the guide in the running viewer: a one-finger or mouse drag that starts on the lateral or
// the superior view (not on a control) slides the guide in that view's plane, the arrow keys and
// Page Up/Page Down move it along its parent's X, Y and Z by one step a press (1 mm, 10 mm with
// Shift held; a key held down repeats the step after a pause), and W/S, A/D and Q/E turn it about
// its own X, Y and Z axes. Sits on the X-ray group's object; writes the guide's transform.
#pragma once

#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "spine/MissingFields.h"

namespace quarvel {

class GuiaMover : public Component {
 public:
  Ref<Transform> guia;
  std::vector<Ref<Camera>> views;  // the views a drag may start on
  float stepMetres = 0.001f;       // one press of an arrow key
  float shiftStepMetres = 0.01f;   // one press with Shift held
  float repeatDelay = 0.4f;        // seconds a key is held before its step repeats
  float repeatInterval = 0.1f;     // seconds between repeated steps
  float degreesPerSecond = 20.0f;  // key rotation

  void Update() override;

 private:
  void Keys(Transform& guide);
  void Steps(Transform& guide);
  void Drag(Transform& guide);

  Ref<Camera> dragView_;  // the view the current drag started on; none when not dragging
  Vector3 lastPointer_{0.0f};
  float heldFor_ = 0.0f;  // how long the current step keys have been held
  int repeats_ = 0;       // steps repeated since they went down
  spine::MissingFields missing_{"GuiaMover"};
};

}  // namespace quarvel
