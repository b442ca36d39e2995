/*
 * Recomputes the camera's position each frame from a remembered base, so nothing accumulates
 * between frames. LateUpdate puts the camera back on its base, takes the corners of the head's box
 * in camera space, and asks FreeBand which part of the view the bars leave open. It widens that
 * band by what the head covers at its first seen scale, and DistanceToFit turns corners and band
 * into one step back.
 */
#include "coil/HeadViewFit.h"

#include <algorithm>
#include <cmath>

#include "platform/ar/FaceTracking.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Transform.h"
#include "platform/reflect/Register.h"
#include "platform/render/Mesh.h"

namespace quarvel {

float DistanceToFit(const std::vector<Vector3>& cameraPoints, float tanHalfFov, float aspect, const ViewBand& band) {
  if (!(tanHalfFov > 0.0f) || !(aspect > 0.0f)) return 0.0f;
  float back = 0.0f;
  // A point at (x, y, z) moved back by d projects to y / ((z + d) * tanHalfFov): it lies inside
  // an edge e (on its side of the centre) once z + d >= y / (e * tanHalfFov).
  const auto need = [&](float coordinate, float edge, float tangent, float z) {
    // A point on the other side of the centre from an edge cannot cross it, and a zero edge would
    // divide by zero. Otherwise, with coordinate 0.1, edge 0.5, tangent 0.5 and z 0.3, the point
    // needs depth 0.1 / 0.25 = 0.4, so back becomes at least 0.1. Starting from 0 means the camera
    // is never asked to move closer.
    if (edge == 0.0f || coordinate == 0.0f || (coordinate > 0.0f) != (edge > 0.0f)) return;
    back = std::max(back, coordinate / (edge * tangent) - z);
  };
  for (const Vector3& p : cameraPoints) {
    if (band.top > 0.0f) need(p.y, band.top, tanHalfFov, p.z);
    if (band.bottom < 0.0f) need(p.y, band.bottom, tanHalfFov, p.z);
    if (band.right > 0.0f) need(p.x, band.right, tanHalfFov * aspect, p.z);
    if (band.left < 0.0f) need(p.x, band.left, tanHalfFov * aspect, p.z);
  }
  return back;
}

std::vector<Vector3> HeadViewFit::HeadCorners(const Transform& camera, const Vector3& resize) const {
  std::vector<Vector3> corners;
  Ref<Mesh> mesh = head ? head->sharedMesh : Ref<Mesh>();
  if (!mesh || mesh->vertices().empty()) return corners;
  Vector3 low = mesh->vertices().front();
  Vector3 high = low;
  for (const Vector3& v : mesh->vertices()) {
    low = glm::min(low, v);
    high = glm::max(high, v);
  }
  const Ref<Transform> own = head->transform();
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick low or high on each axis: i = 5 gives high x, low y, high z. The resize
    // is applied before the transform adds the current scale, so authored 1 over current 2 gives
    // 0.5 and cancels it.
    const Vector3 local =
        Vector3((i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z) * resize;
    corners.push_back(camera.InverseTransformPoint(own->TransformPoint(local)));
  }
  return corners;
}

ViewBand HeadViewFit::FreeBand(const Rect& view) const {
  ViewBand band;
  if (view.width <= 0.0f || view.height <= 0.0f) return band;
  const auto ndcX = [&](float x) { return (x - view.x) / view.width * 2.0f - 1.0f; };
  const auto ndcY = [&](float y) { return (y - view.y) / view.height * 2.0f - 1.0f; };
  if (header && header->owner() != nullptr && header->owner()->activeInHierarchy()) {
    band.top = std::min(band.top, ndcY(header->ScreenRect().y - marginPixels));
  }
  if (panel && panel->owner() != nullptr && panel->owner()->activeInHierarchy()) {
    const Rect r = panel->ScreenRect();
    // A panel at least 60% as wide as the view counts as lying along the bottom; a narrower one
    // takes the side its centre is on.
    if (r.width >= view.width * 0.6f) {
      band.bottom = std::max(band.bottom, ndcY(r.yMax() + marginPixels));
    } else if (r.center().x > view.center().x) {
      band.right = std::min(band.right, ndcX(r.x - marginPixels));
    } else {
      band.left = std::max(band.left, ndcX(r.xMax() + marginPixels));
    }
  }
  return band;
}

void HeadViewFit::LateUpdate() {
  if (!viewCamera || !head) return;
  const Ref<Transform> camera = viewCamera->transform();
  if (!hasBase_) {
    baseLocalPosition_ = camera->localPosition();
    hasBase_ = true;
  }
  // No source at all counts as simulated and goes on to the fitting below.
  const FaceSource* face = FaceTracking::source();
  if (face != nullptr && face->driver() == TrackingDriver::Camera) {
    if (camera->localPosition() != baseLocalPosition_) camera->SetLocalPosition(baseLocalPosition_);
    return;
  }
  // This must come before the corners are measured: they are relative to the camera, and last
  // frame's step back would otherwise make the head seem to fit already.
  camera->SetLocalPosition(baseLocalPosition_);
  const Vector3 scale = head->transform()->localScale();
  if (!hasAuthoredScale_) {
    authoredScale_ = scale;
    hasAuthoredScale_ = true;
  }
  const std::vector<Vector3> corners = HeadCorners(*camera, Vector3(1.0f));
  if (corners.empty()) return;
  const float tangent = std::tan(glm::radians(viewCamera->fieldOfView) * 0.5f);
  const float aspect = viewCamera->aspect();
  ViewBand band = FreeBand(viewCamera->pixelRect());
  // The head at its authored size where it is now may already reach a little under the panel (the
  // neck): that much may stay.
  const Vector3 resize(scale.x != 0.0f ? authoredScale_.x / scale.x : 1.0f,
                       scale.y != 0.0f ? authoredScale_.y / scale.y : 1.0f,
                       scale.z != 0.0f ? authoredScale_.z / scale.z : 1.0f);
  // Starts inside out, so the first point in front of the camera sets every side, and with no such
  // point the band below stays unchanged.
  ViewBand reach{1.0f, -1.0f, 1.0f, -1.0f};
  for (const Vector3& p : HeadCorners(*camera, resize)) {
    if (p.z <= 0.0f) continue;
    reach.left = std::min(reach.left, p.x / (p.z * tangent * aspect));
    reach.right = std::max(reach.right, p.x / (p.z * tangent * aspect));
    reach.bottom = std::min(reach.bottom, p.y / (p.z * tangent));
    reach.top = std::max(reach.top, p.y / (p.z * tangent));
  }
  // The band only ever widens here: a panel edge at -0.4 and a reach of -0.5 give -0.5. A head in
  // front of the camera at its authored scale therefore needs no step back.
  band.left = std::min(band.left, reach.left);
  band.right = std::max(band.right, reach.right);
  band.bottom = std::min(band.bottom, reach.bottom);
  band.top = std::max(band.top, reach.top);
  const float back = DistanceToFit(corners, tangent, aspect, band);
  if (back > 0.0f) camera->SetPosition(camera->position() - camera->forward() * back);
}

namespace {

const bool kRegistered = reflect::Register<HeadViewFit>("HeadViewFit")
                             .Base<Component>()
                             .Field("viewCamera", &HeadViewFit::viewCamera)
                             .Field("head", &HeadViewFit::head)
                             .Field("header", &HeadViewFit::header)
                             .Field("panel", &HeadViewFit::panel)
                             .Field("marginPixels", &HeadViewFit::marginPixels);

}  // namespace

}  // namespace quarvel
