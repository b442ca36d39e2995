// CoilMover: lets the user move the live coil by hand. A drag that starts off the controls moves
// it across the view at its depth; the arrow keys move it up, down, left and right, Page Up and
// Page Down away and nearer, and the comma and full stop turn it. When the head first follows a
// face, the coil is put at `offsetOnHead` in the head's space (above it), so it starts within
// reach whatever the distance of the face; when that point is above `topOfView` (a viewport
// height, under the header), as in a wide window, it comes down to that height and
// `nearerWhenLowered` metres nearer, in front of the head. When a drag ends the coil lands on
// `scalp` (the head's mesh): it goes to where the line to the head's origin meets the surface,
// `standOff` metres out along the surface normal, and turns so its up axis is that normal. When
// the face source replays a coil path with the face, the coil follows that path on the head
// instead, after the head has taken this frame's pose. Main thread only.
#pragma once

#include "coil/FaceAnchor.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshFilter.h"

namespace quarvel {

class CoilMover : public Component {
 public:
  Ref<Camera> viewCamera;  // none: the main camera
  Ref<FaceAnchor> head;    // may be absent: the coil stays where it was authored
  Vector3 offsetOnHead{0.0f, 0.125f, 0.0f};
  float topOfView = 0.8f;
  float nearerWhenLowered = 0.12f;
  Ref<MeshFilter> scalp;  // may be absent: a dropped coil stays where it was left
  // Centre of the coil off the surface; under half its thickness so it touches the scalp.
  float standOff = 0.004f;
  float metresPerSecond = 0.1f;
  float degreesPerSecond = 60.0f;

  void Update() override;
  void LateUpdate() override;

  // Lands the coil on the scalp (see above); false, and nothing moves, when the line misses it.
  bool SnapToScalp();
  // Where the coil goes when the head first follows a face (see above).
  [[nodiscard]] Vector3 PlaceInView(const Camera& camera, const Transform& headTransform) const;

 private:
  bool placedOnHead_ = false;
  bool movedByUser_ = false;
  float placedAtFieldOfView_ = 0.0f;
  bool dragging_ = false;
  Vector3 grabOffset_{0.0f};
  float grabDepth_ = 0.0f;
};

}  // namespace quarvel
