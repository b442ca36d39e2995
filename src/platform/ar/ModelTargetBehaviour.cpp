#include "platform/ar/ModelTargetBehaviour.h"

#include <algorithm>

#include "platform/ar/TargetEventHandler.h"
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"

namespace quarvel {

namespace {

// Positive when o, a, b turn left, zero when they lie on one line: (0,0), (1,0), (1,1) gives 1.
float Cross(const Vector2& o, const Vector2& a, const Vector2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// How far in front of the camera the outline is drawn, and how wide its line is there (metres).
constexpr float kGuideDistance = 0.2f;
constexpr float kGuideLineWidth = 0.0012f;

}  // namespace

std::vector<Vector2> ConvexOutline(std::vector<Vector2> points) {
  // Andrew's monotone chain.
  std::sort(points.begin(), points.end(),
            [](const Vector2& a, const Vector2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) return points;
  // The lower chain pushes n points and the upper n - 1, so 2n slots cannot overflow.
  std::vector<Vector2> hull(points.size() * 2);
  std::size_t k = 0;
  for (const auto& p : points) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0.0f) --k;
    hull[k++] = p;
  }
  // The last point already ends the lower chain, so the way back starts one before it; `lower`
  // stops the pops from eating into that chain.
  for (std::size_t i = points.size() - 1, lower = k + 1; i > 0; --i) {
    const Vector2& p = points[i - 1];
    while (k >= lower && Cross(hull[k - 2], hull[k - 1], p) <= 0.0f) --k;
    hull[k++] = p;
  }
  // The upper chain ends by pushing the first point again, so it is cut off. Points on one line
  // leave just two here, which LateUpdate treats as no outline.
  hull.resize(k - 1);
  return hull;
}

bool ModelTargetBehaviour::IsGuideViewShown() const { return guide_ && guide_->activeSelf(); }

void ModelTargetBehaviour::LateUpdate() {
  Ref<Camera> camera = Camera::main();
  if (isFound() || !camera || guideViewMode_ == GuideViewDisplayMode::NoGuideView) {
    ShowGuide(false);
    return;
  }
  Ref<Transform> own = transform();
  Ref<Transform> view = camera->transform();
  if (guideViewMode_ == GuideViewDisplayMode::GuideView3D) {
    // The models where the camera should see them; the tracker hides them again before the next
    // frame's update, and this shows them again before it is drawn.
    ShowGuide(false);
    own->SetPosition(view->TransformPoint(guidePosition));
    own->SetRotation(view->rotation() * Euler(guideRotation));
    if (Ref<TargetEventHandler> handler = GetComponent<TargetEventHandler>()) handler->ShowContent(true);
    return;
  }
  const Quaternion guideRotationQ = Euler(guideRotation);
  // The models' vertices as the camera would see them with the target at the reference pose.
  std::vector<Vector2> projected;
  for (const Ref<MeshFilter>& filter : gameObject()->GetComponentsInChildren<MeshFilter>()) {
    if (!filter || !filter->sharedMesh) continue;
    // Going through the target's local space cancels its present pose, so the outline depends on
    // the guide pose alone.
    const Matrix4 toTarget = own->worldToLocalMatrix() * filter->transform()->localToWorldMatrix();
    for (const Vector3& vertex : filter->sharedMesh->vertices()) {
      const Vector3 inTarget = Vector3(toTarget * Vector4(vertex, 1.0f));
      const Vector3 inCamera = guideRotationQ * inTarget + guidePosition;
      // Points at or behind the near plane have no usable projection and would distort the hull.
      if (inCamera.z <= camera->nearClipPlane) continue;
      const Vector3 viewport = camera->WorldToViewportPoint(view->TransformPoint(inCamera));
      projected.emplace_back(viewport.x, viewport.y);
    }
  }
  outline_ = ConvexOutline(std::move(projected));
  if (outline_.size() < 3) {
    ShowGuide(false);
    return;
  }
  if (!guide_) {
    guide_ = SceneObject::Create("GuideView", gameObject()->scene());
    line_ = guide_->AddComponent<LineRenderer>();
    auto material = std::make_shared<Material>();
    material->kind = MaterialKind::Transparent;
    line_->SetSharedMaterial(Ref<Material>(material));
    line_->loop = true;
  }
  line_->startWidth = line_->endWidth = kGuideLineWidth;
  line_->startColor = line_->endColor = guideColor;
  std::vector<Vector3> points;
  points.reserve(outline_.size());
  // The hull is flat viewport data; giving its points one shared depth turns it back into a
  // world-space line that covers the same places on screen.
  for (const Vector2& p : outline_) points.push_back(camera->ViewportToWorldPoint({p.x, p.y, kGuideDistance}));
  line_->SetPositions(std::move(points));
  ShowGuide(true);
}

void ModelTargetBehaviour::ShowGuide(bool visible) {
  if (guide_ && guide_->activeSelf() != visible) guide_->SetActive(visible);
}

void ModelTargetBehaviour::OnDisable() {
  TargetBehaviour::OnDisable();
  ShowGuide(false);
}

void ModelTargetBehaviour::OnDestroy() {
  TargetBehaviour::OnDestroy();
  if (guide_) Engine::Destroy(guide_);
}

}  // namespace quarvel
