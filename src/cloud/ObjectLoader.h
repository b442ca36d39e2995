// One model of "Test QR Scene": imports one OBJ file (parsed on the worker pool, built into
// scene objects on the main thread), then places it under the scene's ModelParent at its
// origin, scaled by 0.001 (millimetres to metres), marked with a TargetModel of this loader's
// index, its first renderer given the default material and switched off. A loader holds at
// most one model. Main thread only.
#pragma once

#include <string>

#include "platform/core/Task.h"
#include "platform/engine/Component.h"

namespace quarvel {

class SceneObject;

class ObjectLoader : public Component {
 public:
  Ref<SceneObject> loadedObject;
  int index = 0;

  // Ends on the main thread once the model is placed, or the file is missing or refused (then
  // logged, and the loader keeps no model).
  Task<void> LoadObj(const std::string& filePath);

 private:
  void SetObjTransform();
};

}  // namespace quarvel
