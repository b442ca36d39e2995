// Where the coil is put when the head first follows a face: above the head, or, when that point
// is off the top of the view (a wide window, where the face fills the height), at the top of the
// view and in front of the head.
#include <gtest/gtest.h>

#include "coil/CoilFixture.h"
#include "coil/CoilMover.h"

namespace quarvel {
namespace {

TEST(CoilMover, ThePointAboveTheHeadComesDownIntoViewInFrontOfTheHead) {
  testing::CoilFixture f;
  Ref<Camera> camera;
  Ref<Transform> head;
  Ref<CoilMover> mover;
  f.Load([&] {
    camera = SceneObject::Create("Camera")->AddComponent<Camera>();
    camera->fieldOfView = 50.0f;
    camera->nearClipPlane = 0.01f;  // as in the module's scene
    head = SceneObject::Create("Head")->transform();
    mover = SceneObject::Create("Coil")->AddComponent<CoilMover>();
  });
  struct Case {
    float headDistance;  // along the view
    bool lowered;
  };
  // Far away the point 12.5 cm above the head is well inside the view; near it is off the top.
  for (const Case c : {Case{1.5f, false}, Case{0.25f, true}}) {
    head->SetPosition(camera->transform()->position() + camera->transform()->forward() * c.headDistance);
    const Vector3 above = head->TransformPoint(mover->offsetOnHead);
    const Vector3 place = mover->PlaceInView(*camera, *head);
    const Vector3 viewport = camera->WorldToViewportPoint(place);
    SCOPED_TRACE(c.headDistance);
    if (!c.lowered) {
      EXPECT_NEAR(glm::length(place - above), 0.0f, 1e-6f);
      continue;
    }
    EXPECT_GT(camera->WorldToViewportPoint(above).y, 1.0f) << "the fixture must start off the top";
    EXPECT_NEAR(viewport.y, mover->topOfView, 1e-4f);
    EXPECT_NEAR(viewport.z, camera->WorldToViewportPoint(above).z - mover->nearerWhenLowered, 1e-4f);
    EXPECT_NEAR(viewport.x, 0.5f, 1e-4f);
  }
}

}  // namespace
}  // namespace quarvel
