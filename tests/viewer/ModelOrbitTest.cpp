// Direct control of the models while their target is not tracked: a drag turns them, the wheel
// and two fingers bring them closer, a double tap puts them back, a press on a control does
// nothing, and once the target is found tracking places them again.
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
  const Vector3 front = OrbitRotation(Orbited(start, {100.0f, 100.0f}, 1000.0f), Vector3(0.0f)) * Vector3(0, 0, -1);
  EXPECT_GT(front.x, 0.1f);
  EXPECT_GT(front.y, 0.1f);
}

class ModelOrbitScene : public ::testing::Test {
 protected:
  // The target is found 3 seconds in.
  ModelOrbitScene() : fixture("3 Alvo found 0.05 0 0.5 0 0 0\n") {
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

TEST_F(ModelOrbitScene, OnceTheTargetIsFoundTrackingPlacesTheModels) {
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
