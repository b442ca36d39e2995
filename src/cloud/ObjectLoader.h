// One model of "Test QR Scene": imports one OBJ file (parsed on the worker pool, built into
// scene objects on the main thread), then places it under the scene's ModelParent at its
// origin, scaled by 0.001 (millimetres to metres), marked with a TargetModel of this loader's
// index, its first renderer given the default material and switched off. A loader holds at
// most one model. An import still running when the loader goes (the screen is left, the app
// quits) or loads again is cancelled: the worker stops within a part of the file or a few
// thousand faces. Main thread only.
#pragma once

#include <atomic>
#include <memory>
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
  // logged, and the loader keeps no model), or cancelled (logged; a later load, or the loader
  // gone).
  Task<void> LoadObj(const std::string& filePath);

  void OnDestroy() override;

 private:
  void SetObjTransform();
  void CancelImport();

  // Set to stop the import in flight (of `importing_`); shared with its worker. None once the
  // import ended.
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::string importing_;
};

}  // namespace quarvel
