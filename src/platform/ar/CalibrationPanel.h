// CalibrationPanel: the camera calibration flow, opened over an AR screen by its "Calibrar
// câmera" tool. It holds the shared camera while open, looks for the ChArUco sheet in the camera
// image a few times a second, shows the image with the sheet's corners and how much of the image
// the accepted views cover, accepts a view when the sheet is held still somewhere new (or when
// "Capturar" is pressed), and on "Calibrar" runs the calibration and stores it for this camera
// and frame size, or says why it cannot. Builds its own controls; main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/CameraFrames.h"
#include "platform/ar/CharucoCalibration.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace quarvel {

class ARToolRow;

class CalibrationPanel : public Component {
 public:
  static constexpr const char* kNeedsCameraMessage =
      "A calibração precisa de uma câmera: nenhuma câmera disponível. Conecte uma câmera e abra a calibração de novo.";
  // Seconds between two looks for the sheet (each takes a good part of a frame's time).
  static constexpr double kDetectSeconds = 0.2;

  // Opens the flow over the canvas of `row` (once: a flow already open there stays as it is).
  static Ref<CalibrationPanel> Open(ARToolRow& row);

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // The buttons' actions, also for keys and tests.
  void Capture();
  void RunCalibration();
  void Restart();
  void Close();

  [[nodiscard]] int acceptedViews() const { return static_cast<int>(views_.size()); }
  [[nodiscard]] const std::string& statusText() const { return status_; }
  [[nodiscard]] const std::string& resultText() const { return result_; }

 private:
  void Build(const Ref<SceneObject>& backdrop);
  void Look(const std::shared_ptr<const CameraFrame>& frame);
  bool Accept(bool asked);
  void ShowPreview(const CameraFrame& frame, const CalibrationView& corners, bool accepted);
  void Refresh();
  void SetStatus(std::string text);
  // What to do next; after a view was just taken, says so first.
  [[nodiscard]] std::string Guidance(bool justAccepted = false) const;

  std::optional<SheetDetector> detector_;
  CameraHold hold_;
  std::vector<CalibrationView> views_;
  CalibrationView current_;                   // the sheet as last seen
  CalibrationView previous_;                  // the look before, to tell a sheet held still
  std::shared_ptr<const CameraFrame> frame_;  // the frame of current_
  std::string camera_;
  int width_ = 0;
  int height_ = 0;
  double nextDetectSeconds_ = 0.0;
  double showAcceptedUntil_ = -1.0;
  double keepStatusUntil_ = -1.0;
  std::string status_;
  std::string result_;
  bool needsCamera_ = false;
  bool suspendsGui_ = false;

  Ref<Text> cameraLine_;
  Ref<Text> statusLine_;
  Ref<Text> resultLine_;
  Ref<Image> preview_;
  Ref<Button> captureButton_;
  Ref<Button> calibrateButton_;
};

}  // namespace quarvel
