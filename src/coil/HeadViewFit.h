// HeadViewFit: while the face is simulated (no camera image the head must line up with), moves
// the main camera back along its view just as far as the head needs to stay in the part of the
// screen the header bar and the control panel leave free (no further into them than it would reach
// at its authored size), so a large "Escala" does not push the head behind the panel. With a camera
// driving the face the camera stays where it was authored. Scene object of the coil module; main
// thread.
#pragma once

#include <vector>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshFilter.h"
#include "platform/ui/RectTransform.h"

namespace quarvel {

// The free part of the view in normalised device coordinates (-1..1, y up).
struct ViewBand {
  float left = -1.0f;
  float right = 1.0f;
  float bottom = -1.0f;
  float top = 1.0f;
};

// How far a perspective camera (vertical half-angle tangent `tanHalfFov`, width over height
// `aspect`) must move back along its view for every point (camera space, z forward) to project
// inside `band`; 0 when they already do. Edges of the band on the far side of the view's centre
// cannot be met by moving back and are left out.
[[nodiscard]] float DistanceToFit(const std::vector<Vector3>& cameraPoints, float tanHalfFov, float aspect,
                                  const ViewBand& band);

class HeadViewFit : public Component {
 public:
  Ref<Camera> viewCamera;
  Ref<MeshFilter> head;
  Ref<RectTransform> header;  // the bar across the top
  Ref<RectTransform> panel;   // the control panel: along the bottom, or down one side
  float marginPixels = 8.0f;

  void LateUpdate() override;

 private:
  // The corners of the head's box in the camera's space, the box scaled by `resize` about the
  // head's origin first.
  [[nodiscard]] std::vector<Vector3> HeadCorners(const Transform& camera, const Vector3& resize) const;
  [[nodiscard]] ViewBand FreeBand(const Rect& view) const;

  bool hasBase_ = false;
  Vector3 baseLocalPosition_{0.0f};
  bool hasAuthoredScale_ = false;
  Vector3 authoredScale_{1.0f};
};

}  // namespace quarvel
