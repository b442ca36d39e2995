// Moves the content of a horizontal layout container into a vertical one and shows the vertical
// container. The orientation it acts on is always portrait, so the move happens once, in the
// first frame; the two containers are authored. Main thread only.
#pragma once

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace quarvel {

class DeviceOrientationController : public Component {
 public:
  Ref<SceneObject> horizontalLayout;                           // the landscape container; its children are the content
  Ref<SceneObject> verticalLayout;                             // the portrait container
  DeviceOrientation orientation = DeviceOrientation::Unknown;  // the orientation last handled

  void Start() override;
  void Update() override;

 private:
  [[nodiscard]] DeviceOrientation GetDeviceOrientation() const;
  void ChangeOrientation();
  void ChangeParent(const Ref<Transform>& oldParent, const Ref<Transform>& newParent);
};

}  // namespace quarvel
