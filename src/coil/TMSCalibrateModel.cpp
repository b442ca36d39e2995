/*
 * Adjusts a model's local position, rotation and scale by hand. The move and rotate operations go
 * through Nudge and Turn, which add one step to the current pose, so repeated presses accumulate.
 * Scaling instead starts from the scale recorded once by RecordOriginalScale, so it does not
 * accumulate.
 */
#include "coil/TMSCalibrateModel.h"

#include <cmath>

#include "platform/core/Log.h"
#include "platform/reflect/Register.h"

namespace quarvel {

// Returns whether a starting scale is known. Only the first success reads the model; reading again
// after a slider change would make an already scaled size the new base.
bool TMSCalibrateModel::RecordOriginalScale() {
  if (hasOriginalScale_) return true;
  if (!modelTransform) return false;
  originalScale = modelTransform->localScale();
  hasOriginalScale_ = true;
  return true;
}

void TMSCalibrateModel::Start() {
  if (!modelTransform) {
    Log::Error("TMSCalibrateModel: modelTransform is not set; calibration does nothing");
    return;
  }
  // Changes nothing if ScaleCalibrate has already recorded the scale.
  RecordOriginalScale();
}

// With a calibrateRate of 0.01, three calls to UpCalibrate raise the local z by 0.03.
void TMSCalibrateModel::Nudge(const Vector3& delta) {
  if (!modelTransform) {
    Log::Error("TMSCalibrateModel: modelTransform is not set; the nudge is skipped");
    return;
  }
  modelTransform->SetLocalPosition(modelTransform->localPosition() + delta);
}

// After a quarter turn about Z, a turn about X uses the X axis as already turned. Swapping the
// factors of the product would turn the model about its parent's axes instead.
void TMSCalibrateModel::Turn(const Vector3& axis, float degrees) {
  if (!modelTransform) {
    Log::Error("TMSCalibrateModel: modelTransform is not set; the rotation is skipped");
    return;
  }
  // About the model's own axis: the step comes after its current rotation.
  modelTransform->SetLocalRotation(modelTransform->localRotation() * AngleAxis(degrees, axis));
}

// Up and down run along z, and front and back along y with front negative. At the default rate of
// 0 the buttons have no effect.
void TMSCalibrateModel::UpCalibrate() { Nudge({0.0f, 0.0f, calibrateRate}); }
void TMSCalibrateModel::DownCalibrate() { Nudge({0.0f, 0.0f, -calibrateRate}); }
void TMSCalibrateModel::RightCalibrate() { Nudge({calibrateRate, 0.0f, 0.0f}); }
void TMSCalibrateModel::LeftCalibrate() { Nudge({-calibrateRate, 0.0f, 0.0f}); }
void TMSCalibrateModel::FrontCalibrate() { Nudge({0.0f, -calibrateRate, 0.0f}); }
void TMSCalibrateModel::BackCalibrate() { Nudge({0.0f, calibrateRate, 0.0f}); }
// Each opposite pair uses the same axis with the sign reversed, so one press of each cancels out.
void TMSCalibrateModel::RotateZClockwise() { Turn(vec3::kForward, anglesRate); }
void TMSCalibrateModel::RotateZAnticlockwise() { Turn(vec3::kForward, -anglesRate); }
void TMSCalibrateModel::RotateXClockwise() { Turn(vec3::kRight, anglesRate); }
void TMSCalibrateModel::RotateXAnticlockwise() { Turn(vec3::kRight, -anglesRate); }

// The value is a factor on the recorded scale, not on the current one: 1.5 followed by 2 gives
// twice the original size, not three times.
void TMSCalibrateModel::ScaleCalibrate(float value) {
  // The finite test is needed for NaN, which would pass the comparison with 0.
  if (!std::isfinite(value) || value <= 0.0f) {
    Log::Warning("TMSCalibrateModel: scale {} ignored; it must be a number above 0", FloatToString(value));
    return;
  }
  // Called before the first frame (a slider set while the scene loads), the starting scale is
  // taken now, never the zero it has before then.
  if (!RecordOriginalScale()) {
    Log::Error("TMSCalibrateModel: modelTransform is not set; the scale is skipped");
    return;
  }
  modelTransform->SetLocalScale(originalScale * value);
}

namespace {

const bool kRegistered = reflect::Register<TMSCalibrateModel>("TMSCalibrateModel")
                             .Base<Component>()
                             .Field("modelTransform", &TMSCalibrateModel::modelTransform)
                             .Field("calibrateRate", &TMSCalibrateModel::calibrateRate)
                             .Field("anglesRate", &TMSCalibrateModel::anglesRate)
                             .Method("UpCalibrate", &TMSCalibrateModel::UpCalibrate)
                             .Method("DownCalibrate", &TMSCalibrateModel::DownCalibrate)
                             .Method("RightCalibrate", &TMSCalibrateModel::RightCalibrate)
                             .Method("LeftCalibrate", &TMSCalibrateModel::LeftCalibrate)
                             .Method("FrontCalibrate", &TMSCalibrateModel::FrontCalibrate)
                             .Method("BackCalibrate", &TMSCalibrateModel::BackCalibrate)
                             .Method("RotateZClockwise", &TMSCalibrateModel::RotateZClockwise)
                             .Method("RotateZAnticlockwise", &TMSCalibrateModel::RotateZAnticlockwise)
                             .Method("RotateXClockwise", &TMSCalibrateModel::RotateXClockwise)
                             .Method("RotateXAnticlockwise", &TMSCalibrateModel::RotateXAnticlockwise)
                             .Method("ScaleCalibrate", &TMSCalibrateModel::ScaleCalibrate);

}  // namespace

}  // namespace quarvel
