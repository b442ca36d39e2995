// Direct control of the models wherever no camera tracks their target: a drag turns them, the
// wheel and two fingers bring them closer, a double tap puts them back, a press on a control
// does nothing; over the replay the hand wins for a while and then gives them back; once a
// camera finds the target, tracking places them.
#include <gtest/gtest.h>

#include <cmath>

#include "ViewerFixture.h"
#include "platform/ar/TargetBehaviour.h"
#include "platform/ar/TargetEventHandler.h"
#include "platform/engine/Input.h"
#include "platform/render/Camera.h"
#include "platform/ui/Image.h"
#include "viewer/ModelOrbit.h"

namespace quarvel::testing {
namespace {

float Length(Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST(OrbitView, DragsTurnAndZoomsStayWithinTheirBounds) {
  const OrbitView start;
  const OrbitView right = Orbited(start, {100.0f, 0.0f}, 1000.0f);
  EXPECT_FLOAT_EQ(right.yawDegrees, -18.0f) << "a drag over the whole height turns by 180 degrees";
  EXPECT_FLOAT_EQ(Orbited(start, {0.0f, 5000.0f}, 1000.0f).pitchDegrees, 85.0f);
  EXPECT_FLOAT_EQ(Orbited(start, {0.0f, -5000.0f}, 1000.0f).pitchDegrees, -85.0f);
  EXPECT_EQ(Orbited(start, {100.0f, 100.0f}, 0.0f), start);

  EXPECT_FLOAT_EQ(Zoomed(start, 2.0f, 0.1f, 1.0f).distanceMetres, 0.15f);
  EXPECT_FLOAT_EQ(Zoomed(start, 100.0f, 0.1f, 1.0f).distanceMetres, 0.1f);
  EXPECT_FLOAT_EQ(Zoomed(start, 0.01f, 0.1f, 1.0f).distanceMetres, 1.0f);
  for (float bad : {0.0f, -1.0f, NAN, INFINITY}) EXPECT_EQ(Zoomed(start, bad, 0.1f, 1.0f), start);

  // The front of the models (facing the camera, -z) follows a drag to the right and upwards.
  const Vector3 front = OrbitRotation(Orbited(start, {100.0f, 100.0f}, 1000.0f), kIdentityRotation) * Vector3(0, 0, -1);
  EXPECT_GT(front.x, 0.1f);
  EXPECT_GT(front.y, 0.1f);
}

// The replay's observations reported as a camera's, for the case where real tracking finds the
// target.
class CameraSeen final : public TargetSource {
 public:
  explicit CameraSeen(std::shared_ptr<TargetSource> replay) : replay_(std::move(replay)) {}
  std::vector<TargetObservation> Observe(const std::vector<TargetQuery>& targets, double seconds) override {
    return replay_->Observe(targets, seconds);
  }
  std::string description() const override { return "camera"; }
  TrackingDriver driver() const override { return TrackingDriver::Camera; }

 private:
  std::shared_ptr<TargetSource> replay_;
};

enum class Driver { Replay = 0, Camera = 1 };

class ModelOrbitScene : public ::testing::Test {
 protected:
  // The target is found 3 seconds in.
  static constexpr const char* kReplay = "3 Alvo found 0.05 0 0.5 0 0 0\n";
  explicit ModelOrbitScene(Driver driver = Driver::Replay) : fixture(kReplay) {
    if (driver == Driver::Camera) {
      TargetTracker::Install(
          std::make_shared<CameraSeen>(std::make_shared<TargetReplaySource>(ParseTargetReplay(kReplay).Value())));
    }
    fixture.Load([&] {
      Ref<SceneObject> camera = fixture.Plain("Camera", nullptr, "MainCamera");
      camera->AddComponent<Camera>();
      target = fixture.Plain("Alvo");
      target->AddComponent<ImageTargetBehaviour>()->targetName = "Alvo";
      target->AddComponent<TargetEventHandler>();
      model = fixture.MakeModel(fixture.Plain("Modelo", target),
                                ViewerFixture::MakeMaterial(MaterialKind::Opaque, Color(1, 1, 1, 1)));
      control = fixture.Ui("Controle");
      control->AddComponent<Image>();
      control->GetComponent<RectTransform>()->sizeDelta = Vector2(200.0f, 200.0f);
      orbit = fixture.Plain("Controls")->AddComponent<ModelOrbit>();
      orbit->targets = {target};
      orbit->viewDistance = 0.4f;
    });
    fixture.runner.Step();
  }

  void Drag(Vector2 from, Vector2 to) {
    Input::state().SetMousePosition(from);
    Input::state().PressMouseButton(0);
    fixture.runner.Step();
    Input::state().SetMousePosition(to);
    fixture.runner.Step();
    Input::state().ReleaseMouseButton(0);
    fixture.runner.Step();
  }
  Quaternion Rotation() const { return target->transform()->rotation(); }
  float Distance() const { return Length(target->transform()->position()); }

  ViewerFixture fixture;
  Ref<SceneObject> target, control;
  Ref<MeshRenderer> model;
  Ref<ModelOrbit> orbit;
};

TEST_F(ModelOrbitScene, WithoutATargetTheModelsAreShownAndFollowDragsWheelAndPinch) {
  ASSERT_TRUE(orbit->isHolding());
  EXPECT_TRUE(model->enabled()) << "held in view although the tracker does not see the target";
  EXPECT_NEAR(Distance(), 0.4f, 1e-5f);
  const Quaternion start = Rotation();

  Drag({300, 300}, {400, 300});
  EXPECT_GT(std::abs(EulerAngles(Rotation()).y - EulerAngles(start).y), 1.0f);
  const Quaternion turned = Rotation();

  // A press that starts on a control (the canvas's middle) turns nothing.
  const Vector2 middle = control->GetComponent<RectTransform>()->ScreenRect().center();
  Drag(middle, middle + Vector2(150.0f, 0.0f));
  EXPECT_NEAR(EulerAngles(Rotation()).y, EulerAngles(turned).y, 1e-3f);

  Input::state().SetMousePosition({300, 300});
  Input::state().Scroll(3);
  fixture.runner.Step();
  EXPECT_LT(Distance(), 0.4f / 1.3f);
  const float wheeled = Distance();

  // Two fingers parting bring the models closer; the first finger's move turns nothing.
  Input::state().BeginTouch(0, {300, 500});
  Input::state().BeginTouch(1, {400, 500});
  fixture.runner.Step();
  Input::state().MoveTouch(0, {250, 500});
  Input::state().MoveTouch(1, {450, 500});
  fixture.runner.Step();
  Input::state().EndTouch(0);
  Input::state().EndTouch(1);
  fixture.runner.Step(2);
  EXPECT_NEAR(Distance(), std::max(wheeled / 2.0f, orbit->minDistance), 1e-4f);

  // A double tap: as it started.
  Input::state().Click({300, 300});
  fixture.runner.Step(2);
  Input::state().Click({305, 300});
  fixture.runner.Step(2);
  EXPECT_NEAR(Distance(), 0.4f, 1e-5f);
  EXPECT_NEAR(std::abs(glm::dot(Rotation(), start)), 1.0f, 1e-5f);
}

TEST_F(ModelOrbitScene, OverTheReplayTheHandWinsForAWhileThenTheReplayPlacesTheModelsAgain) {
  const Vector3 replayed(0.05f, 0.0f, 0.5f);
  fixture.runner.Advance(3.5f);
  ASSERT_FALSE(orbit->isHolding()) << "untouched, the replay places the models";
  EXPECT_NEAR(Length(target->transform()->position() - replayed), 0.0f, 1e-5f);

  Drag({300, 300}, {500, 400});
  EXPECT_TRUE(orbit->isHolding());
  EXPECT_GT(AngleBetween(Rotation(), kIdentityRotation), 10.0f) << "the drag turned them";
  EXPECT_NEAR(Length(target->transform()->position() - replayed), 0.0f, 1e-5f) << "about their own place";
  Input::state().SetMousePosition({300, 300});
  Input::state().Scroll(5);
  fixture.runner.Step();
  EXPECT_LT(Distance(), Length(replayed) / 1.5f);
  const Quaternion turned = Rotation();

  // Just before the hand's time is up they stay; then they glide back to the replay's pose.
  fixture.runner.Advance(orbit->handSeconds - 0.1f);
  EXPECT_NEAR(std::abs(glm::dot(Rotation(), turned)), 1.0f, 1e-5f);
  fixture.runner.Advance(0.2f);
  EXPECT_TRUE(orbit->isHolding()) << "on the way back";
  fixture.runner.Advance(orbit->returnSeconds);
  EXPECT_FALSE(orbit->isHolding());
  EXPECT_NEAR(Length(target->transform()->position() - replayed), 0.0f, 1e-5f);
  EXPECT_NEAR(std::abs(glm::dot(Rotation(), kIdentityRotation)), 1.0f, 1e-5f);

  // A double tap gives them back at once.
  Drag({300, 300}, {500, 400});
  ASSERT_GT(AngleBetween(Rotation(), kIdentityRotation), 10.0f);
  fixture.runner.Advance(0.5f);
  Input::state().Click({300, 300});
  fixture.runner.Step(2);
  Input::state().Click({305, 300});
  fixture.runner.Step(2);
  EXPECT_FALSE(orbit->isHolding());
  EXPECT_NEAR(std::abs(glm::dot(Rotation(), kIdentityRotation)), 1.0f, 1e-5f);
}

class CameraTrackedScene : public ModelOrbitScene {
 protected:
  CameraTrackedScene() : ModelOrbitScene(Driver::Camera) {}
};

TEST_F(CameraTrackedScene, OnceACameraFindsTheTargetTrackingPlacesTheModels) {
  EXPECT_TRUE(orbit->isHolding()) << "not found yet: held by hand";
  Drag({300, 300}, {500, 400});
  fixture.runner.Advance(3.5f);
  EXPECT_FALSE(orbit->isHolding());
  EXPECT_NEAR(Length(target->transform()->position() - Vector3(0.05f, 0.0f, 0.5f)), 0.0f, 1e-5f);
  Drag({300, 300}, {500, 400});
  Input::state().Scroll(5);
  fixture.runner.Step();
  EXPECT_NEAR(Length(target->transform()->position() - Vector3(0.05f, 0.0f, 0.5f)), 0.0f, 1e-5f);
  EXPECT_NEAR(std::abs(glm::dot(Rotation(), Quaternion(1, 0, 0, 0))), 1.0f, 1e-5f);
}

}  // namespace
}  // namespace quarvel::testing
