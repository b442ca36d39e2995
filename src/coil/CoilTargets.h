// CoilTargets: the targets a trainee returns to. Each save of the coil's pose (bound beside the
// save controller's) becomes a target of the session's subject, stored in the head's frame with
// the head model's calibration under the signed-in account; "Carregar" lists a subject's stored
// targets and attempts again. A tap near a target, or "Próximo alvo", chooses it: a ring at the
// scalp (with a line along the coil's required axis) marks it, and a band shows, every frame,
// the live coil's residual in the head's frame with arrows, green inside the account's
// thresholds, amber within twice, red beyond. "Confirmar" inside the green ring records the
// residual as an attempt; the band shows the mean and worst of them. The thresholds and the tone
// on entering green (off by default) are the account's and are remembered. Owns nothing but
// what it draws through the authored ring; backend results arrive on the main thread. Main
// thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "coil/CoilResidual.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "records/CoilTargetRecord.h"

namespace quarvel {

class CoilTargets : public Component {
 public:
  Ref<Transform> head;       // the tracked head: the frame of every target
  Ref<Transform> headModel;  // the calibrated head model (may be absent)
  Ref<Transform> coil;       // the live coil
  Ref<Camera> viewCamera;    // none: the main camera
  Ref<LineRenderer> ring;    // drawn in the chosen target's frame, hidden while none is chosen
  Ref<LineRenderer> axisLine;
  Ref<SceneObject> band;  // the guidance band, shown while a target is chosen
  Ref<Image> bandImage;   // takes the ring's colour, dimmed
  Ref<Text> titleText;
  Ref<Text> offsetText;
  Ref<Text> angleText;
  Ref<Text> summaryText;
  Ref<InputField> subjectField;
  Ref<Text> messageText;  // a short line under the target row
  Ref<Text> millimetresLabel;
  Ref<Text> degreesLabel;
  Ref<Text> toneLabel;
  float ringRadius = 0.03f;
  float axisLength = 0.05f;
  float tapRadiusPixels = 60.0f;
  float bandAlpha = 0.85f;

  // The subject typed in this run: the field shows it again when the module is opened again.
  static std::string sessionSubject;

  void Start() override;
  void Update() override;
  void LateUpdate() override;

  void SaveTarget();
  void NextTarget();
  void ChooseTarget(int number);
  void Confirm();
  void DeleteTarget();
  void LoadSubject();
  void CycleMillimetres();
  void CycleDegrees();
  void ToggleTone();

  // What the screen and the tests read.
  [[nodiscard]] const std::vector<CoilTargetRecord>& targets() const { return targets_; }
  [[nodiscard]] int chosenNumber() const;
  [[nodiscard]] const CoilGuideSettings& settings() const { return settings_; }
  [[nodiscard]] RingState ringState() const { return state_; }
  [[nodiscard]] const CoilResidual& residual() const { return residual_; }
  [[nodiscard]] const std::string& subject() const { return subject_; }
  // Times the tone was asked for (entering green with the tone on).
  [[nodiscard]] int tonesPlayed() const { return tonesPlayed_; }

 private:
  [[nodiscard]] bool Live(HeadPose& coilInHead) const;
  [[nodiscard]] std::string CurrentSubject();
  [[nodiscard]] HeadCalibration Calibration() const;
  void ShowMessage(const std::string& text);
  void ShowSettings();
  void SaveSettings(const CoilGuideSettings& before);
  void DrawRing(const CoilTargetRecord& target);
  void HideGuidance();
  void ChooseByTap();
  void ApplyCalibration(const HeadCalibration& calibration);
  // Reads the subject's targets and attempts; Restore also puts the head model back as it was
  // calibrated for them and says how many there are (a load the person asked for).
  enum class Calibrate { Keep = 0, Restore = 1 };
  void Load(Calibrate calibrate);
  void LoadFailed();
  void WriteTarget(CoilTargetRecord target);
  [[nodiscard]] ArrowFor ScreenArrows() const;

  std::string email_;
  std::string subject_;
  std::vector<CoilTargetRecord> targets_;
  std::map<std::string, std::vector<CoilResidual>> attempts_;  // by target id
  int chosen_ = -1;                                            // index into targets_
  int nextNumber_ = 1;
  std::string loadedSubject_;  // whose stored targets targets_ holds (numbers follow them)
  std::vector<CoilTargetRecord> pendingSaves_;
  bool loading_ = false;
  CoilGuideSettings settings_;
  bool settingsChanged_ = false;  // by the person, in this visit
  CoilResidual residual_;
  RingState state_ = RingState::Red;
  bool hasResidual_ = false;
  int tonesPlayed_ = 0;
  int loadGeneration_ = 0;
};

}  // namespace quarvel
