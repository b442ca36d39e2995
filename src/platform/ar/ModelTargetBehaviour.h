// A model target: the physical model recognised as a whole (here by a marker board fixed to it).
// Until it is found it can show a guide view that helps the user line the camera up: with the 2D
// guide view, the outline of the models below the target as the camera sees them from the
// reference view (`guidePosition`, `guideRotation`: the target's pose in the camera's space) is
// drawn over the camera image; with the 3D guide view the models themselves are shown at the
// reference view. The outline is a line object of its own in the target's scene, made on first
// use. Main thread only.
#pragma once

#include <vector>

#include "platform/ar/TargetBehaviour.h"
#include "platform/core/Ref.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshFilter.h"

namespace quarvel {

enum class GuideViewDisplayMode { NoGuideView = 0, GuideView2D = 1, GuideView3D = 2 };

class ModelTargetBehaviour : public TargetBehaviour {
 public:
  Vector3 guidePosition{0.0f, 0.0f, 0.4f};
  Vector3 guideRotation{-90.0f, 0.0f, 0.0f};  // Euler degrees: facing the camera, top edge up
  Color guideColor{1.0f, 1.0f, 1.0f, 0.9f};

  [[nodiscard]] TargetKind kind() const override { return TargetKind::Model; }
  [[nodiscard]] GuideViewDisplayMode GetGuideViewDisplayMode() const { return guideViewMode_; }
  void SetGuideViewDisplayMode(GuideViewDisplayMode mode) { guideViewMode_ = mode; }
  // Whether the guide's outline is on screen this frame.
  [[nodiscard]] bool IsGuideViewShown() const;
  // The outline of the last frame it was shown, in the camera's viewport (0..1, origin bottom left).
  [[nodiscard]] const std::vector<Vector2>& guideOutline() const { return outline_; }

  void LateUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void ShowGuide(bool visible);
  GuideViewDisplayMode guideViewMode_ = GuideViewDisplayMode::NoGuideView;
  Ref<SceneObject> guide_;
  Ref<LineRenderer> line_;
  std::vector<Vector2> outline_;
};

// The convex outline of `points` (counter-clockwise, no repeated end point); fewer than three
// distinct points give what there is.
[[nodiscard]] std::vector<Vector2> ConvexOutline(std::vector<Vector2> points);

}  // namespace quarvel
