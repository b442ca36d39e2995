#include <gtest/gtest.h>

#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"

namespace quarvel {
namespace {

void ExpectNear(Vector3 actual, Vector3 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

class CameraTest : public ::testing::Test {
 protected:
  // A 1000 × 500 screen and one camera at (1, 2, -10) looking along +z.
  CameraTest() : runner_(EngineOptions{{}, {}, true, 1000, 500, "1.0.0"}) {
    runner_.AddScene("Cameras", [this](Scene&) {
      auto object = SceneObject::Create("Camera");
      object->transform()->SetPosition({1.0f, 2.0f, -10.0f});
      camera_ = object->AddComponent<Camera>();
    });
    runner_.LoadScene("Cameras");
  }
  HeadlessRunner runner_;
  Ref<Camera> camera_;
};

TEST_F(CameraTest, ViewportOfASubRectangleReachesPastZeroAndOne) {
  camera_->rect = {0.0f, 0.0f, 0.5f, 1.0f};
  ExpectNear(camera_->ScreenToViewportPoint({750.0f, 250.0f, 3.0f}), {1.5f, 0.5f, 3.0f}, "right of its rectangle");
  camera_->rect = {0.5f, 0.5f, 0.5f, 0.5f};
  ExpectNear(camera_->ScreenToViewportPoint({250.0f, 0.0f, 0.0f}), {-0.5f, -1.0f, 0.0f}, "below and left of it");
  ExpectNear(camera_->ViewportToScreenPoint({1.0f, 1.0f, 0.0f}), {1000.0f, 500.0f, 0.0f}, "its top right corner");
}

TEST_F(CameraTest, OrthographicSizeIsHalfTheViewHeight) {
  camera_->orthographic = true;
  camera_->orthographicSize = 5.0f;
  // The top middle of the view is 5 units above the camera; the right edge 5 × aspect 2 = 10.
  ExpectNear(camera_->ViewportToWorldPoint({0.5f, 1.0f, 4.0f}), {1.0f, 7.0f, -6.0f}, "top middle");
  ExpectNear(camera_->ViewportToWorldPoint({1.0f, 0.5f, 4.0f}), {11.0f, 2.0f, -6.0f}, "right middle");
}

TEST_F(CameraTest, PerspectiveFieldOfViewIsVertical) {
  camera_->fieldOfView = 90.0f;  // half-angle 45°: at distance d the view is d above the centre
  ExpectNear(camera_->ViewportToWorldPoint({0.5f, 1.0f, 3.0f}), {1.0f, 5.0f, -7.0f}, "top middle at distance 3");
  ExpectNear(camera_->ViewportToWorldPoint({1.0f, 0.5f, 3.0f}), {7.0f, 2.0f, -7.0f}, "right middle (aspect 2)");
}

TEST_F(CameraTest, WorldAndScreenPointsRoundTripAndRaysGoThroughThem) {
  const struct {
    const char* name;
    bool orthographic;
    Rect rect;
  } kCases[] = {
      {"perspective, whole screen", false, {0, 0, 1, 1}},
      {"perspective, top right quarter", false, {0.5f, 0.5f, 0.5f, 0.5f}},
      {"orthographic, left half", true, {0, 0, 0.5f, 1}},
  };
  camera_->transform()->SetRotation(Euler(10.0f, 20.0f, 0.0f));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    camera_->orthographic = c.orthographic;
    camera_->rect = c.rect;
    const Vector3 world{3.0f, -1.0f, 4.0f};
    const Vector3 screen = camera_->WorldToScreenPoint(world);
    EXPECT_GT(screen.z, 0.0f) << "in front of the camera";
    ExpectNear(camera_->ScreenToWorldPoint(screen), world, "round trip");
    const Ray ray = camera_->ScreenPointToRay(screen);
    const Vector3 toWorld = world - ray.origin;
    EXPECT_NEAR(glm::length(glm::cross(ray.direction, toWorld)), 0.0f, 1e-2f) << "the ray passes the point";
    EXPECT_GT(glm::dot(ray.direction, toWorld), 0.0f);
  }
}

TEST_F(CameraTest, MainIsTheEnabledCameraTaggedMainCamera) {
  EXPECT_FALSE(Camera::main());
  camera_->gameObject()->tag = "MainCamera";
  EXPECT_EQ(Camera::main(), camera_);
  camera_->SetEnabled(false);
  EXPECT_FALSE(Camera::main());
  EXPECT_EQ(Camera::allCamerasCount(), 0);
}

}  // namespace
}  // namespace quarvel
