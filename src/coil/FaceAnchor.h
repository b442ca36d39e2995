// FaceAnchor: keeps its object (the head and what hangs from it) on the pose of the first face
// the face manager tracks, so the calibrated head and the saved coils follow the user's head.
// While no face is tracked the object stays where it was. Main thread only.
#pragma once

#include "platform/ar/ARFaceManager.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"

namespace quarvel {

class FaceAnchor : public Component {
 public:
  Ref<ARFaceManager> faceManager;

  void Start() override;
  void LateUpdate() override;
  // True from the first frame a face was followed.
  [[nodiscard]] bool hasFollowed() const { return hasFollowed_; }

 private:
  bool hasFollowed_ = false;
};

}  // namespace quarvel
