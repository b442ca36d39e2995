// TMSCalibrateModel: fits the virtual head to the real one by hand. Buttons nudge the head model
// along its parent's axes and turn it about its own Z and X axes in fixed steps; a slider scales
// it relative to the scale it had before the first frame. Nothing is saved. Main thread only.
#pragma once

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"

namespace quarvel {

class TMSCalibrateModel : public Component {
 public:
  Ref<Transform> modelTransform;
  float calibrateRate = 0.0f;  // the scene authors it
  float anglesRate = 0.0f;     // degrees; the scene authors it
  Vector3 originalScale{0.0f};

  void Start() override;

  void UpCalibrate();
  void DownCalibrate();
  void RightCalibrate();
  void LeftCalibrate();
  void FrontCalibrate();
  void BackCalibrate();
  void RotateZClockwise();
  void RotateZAnticlockwise();
  void RotateXClockwise();
  void RotateXAnticlockwise();
  // Local scale = originalScale × value; values ≤ 0 and non-finite ones are ignored.
  void ScaleCalibrate(float value);

 private:
  void Nudge(const Vector3& delta);
  void Turn(const Vector3& axis, float degrees);
  bool RecordOriginalScale();
  bool hasOriginalScale_ = false;
};

}  // namespace quarvel
