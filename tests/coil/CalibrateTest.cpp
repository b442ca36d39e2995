/*
 * Checks the manual adjustment of a model: nudges of its position, quarter turns and scaling. Most
 * tests build the same small scene, call the calibrator's methods directly and read the model's
 * local transform back. Position and rotation steps add up from one call to the next, while a
 * scale is measured against the size the model began with. The last test calls the calibrator
 * during scene building, before its Start has run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "coil/CoilFixture.h"
#include "coil/TMSCalibrateModel.h"

namespace quarvel {
namespace {

struct CalibrateScene : testing::CoilFixture {
  CalibrateScene() {
    Load([&] {
      auto parent = SceneObject::Create("Parent");
      // The parent's quarter turn sets local axes apart from world axes, so a nudge made in world
      // space would fail the comparison.
      parent->transform()->SetRotation(Euler(0, 90, 0));
      head = SceneObject::Create("Head")->transform();
      head->SetParent(parent->transform(), false);
      head->SetLocalPosition({1, 2, 3});
      head->SetLocalScale({2, 2, 2});
      calibrate = SceneObject::Create("Calibrate")->AddComponent<TMSCalibrateModel>();
      calibrate->modelTransform = head;
      calibrate->calibrateRate = 0.5f;
      calibrate->anglesRate = 90.0f;
    });
  }
  Ref<Transform> head;
  Ref<TMSCalibrateModel> calibrate;
};

TEST(TMSCalibrateModel, NudgesMoveTheLocalPositionOnTheParentsAxes) {
  CalibrateScene s;
  const struct {
    void (TMSCalibrateModel::*press)();
    Vector3 moved;
  } kPresses[] = {
      {&TMSCalibrateModel::UpCalibrate, {0, 0, 0.5f}},     {&TMSCalibrateModel::DownCalibrate, {0, 0, -0.5f}},
      {&TMSCalibrateModel::RightCalibrate, {0.5f, 0, 0}},  {&TMSCalibrateModel::LeftCalibrate, {-0.5f, 0, 0}},
      {&TMSCalibrateModel::FrontCalibrate, {0, -0.5f, 0}}, {&TMSCalibrateModel::BackCalibrate, {0, 0.5f, 0}},
  };
  for (const auto& p : kPresses) {
    const Vector3 before = s.head->localPosition();
    ((*s.calibrate).*p.press)();
    // The exact comparison works because steps of 0.5 and these small coordinates have exact
    // binary values.
    EXPECT_EQ(s.head->localPosition() - before, p.moved);
  }
  EXPECT_EQ(s.head->localPosition(), Vector3(1, 2, 3)) << "each press undone by its opposite";
}

TEST(TMSCalibrateModel, RotationStepsTurnAboutTheModelsOwnAxesAndAccumulate) {
  CalibrateScene s;
  // Four steps of 90 degrees make a full turn, which is no rotation at all.
  for (int i = 0; i < 4; ++i) s.calibrate->RotateZClockwise();
  EXPECT_NEAR(AngleBetween(s.head->localRotation(), kIdentityRotation), 0.0f, 0.01f);
  // Z then X about the model's own frame: the X step turns about the already turned X axis.
  s.calibrate->RotateZClockwise();
  s.calibrate->RotateXClockwise();
  // A turn about the model's own axis multiplies on the right. The reversed product, checked
  // below, would be an X step about the parent's axis.
  const Quaternion expected = AngleAxis(90, vec3::kForward) * AngleAxis(90, vec3::kRight);
  EXPECT_NEAR(AngleBetween(s.head->localRotation(), expected), 0.0f, 0.01f);
  EXPECT_GT(AngleBetween(s.head->localRotation(), AngleAxis(90, vec3::kRight) * AngleAxis(90, vec3::kForward)), 1.0f);
  s.calibrate->RotateXAnticlockwise();
  s.calibrate->RotateZAnticlockwise();
  EXPECT_NEAR(AngleBetween(s.head->localRotation(), kIdentityRotation), 0.0f, 0.01f);
}

TEST(TMSCalibrateModel, ScaleIsAbsoluteAndIgnoresValuesThatAreNotAboveZero) {
  CalibrateScene s;
  // The second call must change nothing: the starting scale 2 times 2 gives 4, not 8.
  s.calibrate->ScaleCalibrate(2.0f);
  s.calibrate->ScaleCalibrate(2.0f);
  EXPECT_EQ(s.head->localScale(), Vector3(4, 4, 4));
  // Infinity is above 0 and is refused all the same. Each of the four values logs one message and
  // leaves the scale alone.
  for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
    s.calibrate->ScaleCalibrate(bad);
    EXPECT_EQ(s.head->localScale(), Vector3(4, 4, 4));
  }
  EXPECT_EQ(s.log.Count("must be a number above 0"), 4u);
  s.calibrate->ScaleCalibrate(1.0f);
  EXPECT_EQ(s.head->localScale(), Vector3(2, 2, 2));
}

TEST(TMSCalibrateModel, AScaleBeforeTheFirstFrameUsesTheModelsScale) {
  testing::CoilFixture f;
  Ref<Transform> head;
  f.Load([&] {
    head = SceneObject::Create("Head")->transform();
    head->SetLocalScale({3, 3, 3});
    auto calibrate = SceneObject::Create("Calibrate")->AddComponent<TMSCalibrateModel>();
    calibrate->modelTransform = head;
    // Start has not yet run, so the starting scale of 3 has to be taken by this call: 3 times 0.5
    // gives 1.5, and the later Start must leave that in place.
    calibrate->ScaleCalibrate(0.5f);  // a slider set while the scene builds, before Start
  });
  EXPECT_EQ(head->localScale(), Vector3(1.5f, 1.5f, 1.5f));
}

}  // namespace
}  // namespace quarvel
