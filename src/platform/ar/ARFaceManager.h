// ARFaceManager: turns the installed face source into face objects. On its scene object (the AR
// origin, where the AR camera sits), it installs the source the settings name when none is
// installed (claiming the shared camera when that source reads it), polls it once a frame in
// Update, keeps the session state, and makes one child per face from `facePrefab` with an ARFace
// added before the template's components wake. A camera source that fails (no device,
// unplugged, bad model file) is replaced by the replay source, with a message in `statusText`;
// when it was the camera, the face goes back to it once a camera is found again.
// Owns its face objects (children), the face source it installed and its claim on the camera,
// which it gives up when destroyed; main thread only.
#pragma once

#include <map>
#include <string>

#include "platform/ar/ARFace.h"
#include "platform/ar/CameraFrames.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/ui/Text.h"

namespace quarvel {

class ARFaceManager : public Component {
 public:
  static constexpr const char* kNoCameraMessage = "Nenhuma câmera disponível — usando rastreamento simulado.";

  Ref<SceneObject> facePrefab;  // template of a face object
  int maximumFaceCount = 1;
  Ref<Text> statusText;  // may be absent

  void Awake() override;
  void Update() override;
  // Releases the face source this manager installed and gives its claim on the camera back (the
  // camera closes once no other screen holds it).
  void OnDestroy() override;

  // The live face objects, by trackable id.
  [[nodiscard]] const std::map<int, Ref<ARFace>>& trackables() const { return faces_; }

 private:
  void FallBackToReplay(const std::string& why);
  void BackToTheCamera();
  Ref<ARFace> MakeFace(int id);

  std::map<int, Ref<ARFace>> faces_;
  bool installedSource_ = false;
  CameraHold camera_;
  bool waitingForCamera_ = false;  // on the replay while the claimed camera is looked for again
};

}  // namespace quarvel
