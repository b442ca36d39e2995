// ZoomBelowBand: keeps what an orthographic view shows in the part of its rectangle that a band
// across its top (the readout) leaves free, whatever its zoom: as the view's size changes, the
// camera slides along its up axis so the middle of the free part stays on the same point of the
// scene, and nothing the start framed below the band slides under it when zoomed in. On the
// camera's object; main thread.
#pragma once

#include "platform/core/Math.h"
#include "platform/engine/Component.h"
#include "platform/render/Camera.h"
#include "platform/ui/RectTransform.h"

namespace quarvel {

// The part of `view`'s height (0..1, from its top) that `band` (both in screen pixels, origin
// bottom left) covers, when the band reaches the view's top edge and overlaps it sideways; 0
// otherwise.
[[nodiscard]] float CoveredTop(const Rect& view, const Rect& band);

class ZoomBelowBand : public Component {
 public:
  Ref<RectTransform> band;

  void Start() override;
  void LateUpdate() override;

 private:
  Ref<Camera> camera_;
  Vector3 startPosition_{0.0f};
  float startSize_ = 0.0f;
};

}  // namespace quarvel
