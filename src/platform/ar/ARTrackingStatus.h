// ARTrackingStatus: on an AR screen, says how its tracking goes. While a replay stands in for a
// camera that could not be used (or a screen that only shows the camera's image cannot have
// it), `messageText` reads "Nenhuma câmera disponível — usando rastreamento simulado."; while
// the camera runs and none of the screen's targets is in view, it
// reads "Aponte a câmera para os marcadores"; else it is empty. `simulatedMark` (a small
// "Simulado" label) shows as long as a replay drives the face or the targets, asked for or not.
// The texts are written only when they change, so a face manager writing the same label agrees
// with it. Reads the face and target sources once a frame; main thread only.
#pragma once

#include <string>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/ui/Text.h"

namespace quarvel {

class ARTrackingStatus : public Component {
 public:
  static constexpr const char* kNoCameraMessage = "Nenhuma câmera disponível — usando rastreamento simulado.";
  static constexpr const char* kPointTheCameraMessage = "Aponte a câmera para os marcadores";

  Ref<Text> messageText;           // may be absent
  Ref<SceneObject> simulatedMark;  // may be absent

  void Start() override;
  void LateUpdate() override;

 private:
  void Show(const std::string& message, bool simulated);
  bool shown_ = false;
  std::string message_;
  bool simulated_ = false;
};

}  // namespace quarvel
