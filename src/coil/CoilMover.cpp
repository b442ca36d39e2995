#include "coil/CoilMover.h"

#include <algorithm>
#include <optional>
#include "coil/ScalpSnap.h"

#include "platform/ar/FaceTracking.h"
#include "platform/engine/Input.h"
#include "platform/engine/Time.h"
#include "platform/reflect/Register.h"
#include "platform/ui/EventSystem.h"

namespace quarvel {

Vector3 CoilMover::PlaceInView(const Camera& camera, const Transform& headTransform) const {
  const Vector3 place = headTransform.TransformPoint(offsetOnHead);
  const Vector3 viewport = camera.WorldToViewportPoint(place);
  if (viewport.z <= 0.0f || viewport.y <= topOfView) return place;
  // In a wide window the face fills the height and the point above the head is off the top: the
  // coil comes down to the top of the view, in front of the head so the head does not hide it.
  const float depth = std::max(viewport.z - nearerWhenLowered, camera.nearClipPlane * 2.0f);
  return camera.ViewportToWorldPoint(Vector3(viewport.x, topOfView, depth));
}

bool CoilMover::SnapToScalp() {
  Ref<Transform> own = transform();
  if (!scalp || !own) return false;
  Ref<Mesh> mesh = scalp->sharedMesh;
  Ref<Transform> headTransform = scalp->transform();
  if (!mesh || !headTransform) return false;
  // Towards the head's centre: from outside that meets the scalp under the coil, from inside
  // (dropped into the head) the ray still leaves through the nearest part of the scalp.
  const Vector3 centre = headTransform->position();  // the head mesh is built about its origin
  Vector3 toCentre = centre - own->position();
  std::optional<SurfaceHit> hit;
  if (glm::length(toCentre) > 1e-6f) {
    hit = CastOnMesh(*mesh, headTransform->localToWorldMatrix(), own->position(), toCentre);
    if (!hit) hit = CastOnMesh(*mesh, headTransform->localToWorldMatrix(), centre, -toCentre);
  }
  if (!hit) return false;
  Vector3 outward = hit->normal;
  if (glm::dot(outward, hit->point - centre) < 0.0f) outward = -outward;
  own->SetRotation(RotationBetween(own->up(), outward) * own->rotation());
  own->SetPosition(hit->point + outward * standOff);
  return true;
}

void CoilMover::Update() {
  Ref<Camera> camera = viewCamera ? viewCamera : Camera::main();
  Ref<Transform> own = transform();
  if (!camera || !own) return;
  Ref<Transform> view = camera->transform();
  // The camera's view angle follows the camera image, which can arrive after the head's first
  // pose: until the user moves the coil, a change of it places the coil again.
  const bool viewChanged = placedOnHead_ && !movedByUser_ && camera->fieldOfView != placedAtFieldOfView_;
  if ((!placedOnHead_ || viewChanged) && head && head->hasFollowed()) {
    placedOnHead_ = true;
    placedAtFieldOfView_ = camera->fieldOfView;
    own->SetPosition(PlaceInView(*camera, *head->transform()));
    own->SetRotation(head->transform()->rotation());
  }

  const float step = metresPerSecond * Time::deltaTime();
  const auto axis = [](KeyCode minus, KeyCode plus) {
    return (Input::GetKey(plus) ? 1.0f : 0.0f) - (Input::GetKey(minus) ? 1.0f : 0.0f);
  };
  const Vector3 move = view->right() * axis(KeyCode::LeftArrow, KeyCode::RightArrow) +
                       view->up() * axis(KeyCode::DownArrow, KeyCode::UpArrow) +
                       view->forward() * axis(KeyCode::PageDown, KeyCode::PageUp);
  if (move != Vector3(0.0f)) {
    own->SetPosition(own->position() + move * step);
    movedByUser_ = true;
  }
  const float turn = axis(KeyCode::Comma, KeyCode::Period) * degreesPerSecond * Time::deltaTime();
  if (turn != 0.0f) {
    own->Rotate(vec3::kForward, turn);
    movedByUser_ = true;
  }

  const Vector3 pointer = Input::mousePosition();
  if (Input::GetMouseButtonDown(0)) {
    EventSystem* events = EventSystem::current();
    const bool overControls = events != nullptr && events->IsPointerOverGameObject();
    const Vector3 screen = camera->WorldToScreenPoint(own->position());
    dragging_ = !overControls && screen.z > 0.0f;
    if (dragging_) {
      grabDepth_ = screen.z;
      grabOffset_ = own->position() - camera->ScreenToWorldPoint(Vector3(pointer.x, pointer.y, grabDepth_));
    }
  }
  if (!Input::GetMouseButton(0)) {
    if (dragging_) SnapToScalp();
    dragging_ = false;
  }
  if (dragging_) movedByUser_ = true;
  if (dragging_) own->SetPosition(camera->ScreenToWorldPoint(Vector3(pointer.x, pointer.y, grabDepth_)) + grabOffset_);
}

void CoilMover::LateUpdate() {
  const FaceSource* source = FaceTracking::source();
  Ref<Transform> own = transform();
  if (source == nullptr || !own || !head || !head->hasFollowed()) return;
  const std::optional<PoseInFace> path = source->coilInFace();
  if (!path) return;
  Ref<Transform> headTransform = head->transform();
  own->SetPosition(headTransform->position() + headTransform->rotation() * path->position);
  own->SetRotation(headTransform->rotation() * path->rotation);
}

namespace {

const bool kRegistered = reflect::Register<CoilMover>("CoilMover")
                             .Base<Component>()
                             .Field("viewCamera", &CoilMover::viewCamera)
                             .Field("head", &CoilMover::head)
                             .Field("offsetOnHead", &CoilMover::offsetOnHead)
                             .Field("topOfView", &CoilMover::topOfView)
                             .Field("scalp", &CoilMover::scalp)
                             .Field("standOff", &CoilMover::standOff)
                             .Field("nearerWhenLowered", &CoilMover::nearerWhenLowered)
                             .Field("metresPerSecond", &CoilMover::metresPerSecond)
                             .Field("degreesPerSecond", &CoilMover::degreesPerSecond);

}  // namespace

}  // namespace quarvel
