// Names the viewer's four image targets and moves the 3D models (active objects tagged
// "3dObject") under one of them, keeping their local poses; bound to target events or controls
// in the authored scene. Main thread only.
#pragma once

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"

namespace quarvel {

class ChangeImageTarget : public Component {
 public:
  Ref<SceneObject> frontImageTarget;
  Ref<SceneObject> backImageTarget;
  Ref<SceneObject> rightImageTarget;
  Ref<SceneObject> leftImageTarget;

  void Show3dObjects(Ref<SceneObject> imageTarget);
  void Hide3dObjects() {}
};

}  // namespace quarvel
