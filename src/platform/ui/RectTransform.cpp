/*
 * Turns anchors, pivot and size into rectangles and local positions for a tree of UI elements. A
 * rectangle is computed on demand from the parent's and has its origin at the element's own pivot;
 * positions are stored in the base transform, so changed anchors show there only after a layout.
 * ApplyLayoutIn places one element, ApplyLayoutChain its ancestors and then itself,
 * ApplyLayoutRecursive the element and those below. World corners and screen tests build on both,
 * with screen points taken as world x and y.
 */
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/SceneObject.h"
#include "platform/reflect/Register.h"

namespace quarvel {
namespace {

Vector2 Lerp2(const Vector2& a, const Vector2& b, const Vector2& t) { return a + (b - a) * t; }

}  // namespace

// Null both at the root and under a plain Transform; parentRect then gives a zero rectangle, so
// the size is sizeDelta alone.
RectTransform* RectTransform::parentRectTransform() const { return dynamic_cast<RectTransform*>(parentPtr()); }

Rect RectTransform::parentRect() const {
  const RectTransform* parent = parentRectTransform();
  return parent != nullptr ? parent->rect() : Rect{};
}

Rect RectTransform::rect() const { return RectIn(parentRect()); }

Matrix4 RectTransform::LocalMatrix() const {
  const Vector3 position = localPosition();
  const Vector3 scale = localScale();
  if (localRotation() == kIdentityRotation) {
    // The usual UI case, without the two matrix products.
    Matrix4 m(1.0f);
    m[0][0] = scale.x;
    m[1][1] = scale.y;
    m[2][2] = scale.z;
    m[3] = Vector4(position, 1.0f);
    return m;
  }
  return glm::translate(Matrix4(1.0f), localPosition()) * glm::mat4_cast(localRotation()) *
         glm::scale(Matrix4(1.0f), localScale());
}

Rect RectTransform::RectIn(const Rect& parent) const {
  const Vector2 parentSize(parent.width, parent.height);
  // On one axis, parent 200, anchors 0.25 and 0.75 and sizeDelta 10 give 200 * 0.5 + 10 = 110;
  // with pivot 0.5 the rectangle starts at -55.
  const Vector2 size = parentSize * (anchorMax - anchorMin) + sizeDelta;
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vector2 RectTransform::AnchorReference(const Rect& parent) const {
  const Vector2 origin(parent.x, parent.y);
  const Vector2 size(parent.width, parent.height);
  const Vector2 minPoint = origin + size * anchorMin;
  const Vector2 maxPoint = origin + size * anchorMax;
  return Lerp2(minPoint, maxPoint, pivot);
}

void RectTransform::ApplyLayout() { ApplyLayoutIn(parentRect()); }

void RectTransform::ApplyLayoutIn(const Rect& parent) {
  const Vector3 local = localPosition();
  const Vector2 localXY(local.x, local.y);
  // Someone moved us through the Transform API (or a new parent kept the world pose) and nobody
  // set anchoredPosition since: that move wins.
  if (laidOut_ && localXY != lastLocal_ && anchoredPosition == lastAnchored_) {
    // Taking the move into anchoredPosition keeps it: with the reference at 5 and a move to x = 30
    // it becomes 25, and the target is 30 again.
    anchoredPosition = localXY - AnchorReference(parent);
  }
  const Vector2 target = AnchorReference(parent) + anchoredPosition;
  if (target != localXY) SetLocalPosition(Vector3(target.x, target.y, local.z));
  // Remembered for the next call, where a difference in either one tells which of the two was
  // changed.
  lastAnchored_ = anchoredPosition;
  lastLocal_ = target;
  laidOut_ = true;
}

void RectTransform::ApplyLayoutChain() {
  // World positions depend on the ancestors, so they are laid out too; the walk ends at the first
  // parent that is not a RectTransform.
  if (RectTransform* parent = parentRectTransform()) parent->ApplyLayoutChain();
  ApplyLayout();
}

void RectTransform::ApplyLayoutRecursive() { ApplyLayoutRecursiveIn(parentRect()); }

void RectTransform::ApplyLayoutRecursiveIn(const Rect& parent) {
  ApplyLayoutIn(parent);
  // Our rectangle does not depend on our position, so it is the same for every child.
  const Rect own = RectIn(parent);
  for (const auto& child : childObjects()) LayOutBelow(*child, own);
}

void RectTransform::LayOutBelow(SceneObject& child, const Rect& parent) {
  Transform* transform = child.transformPtr();
  if (transform == nullptr) return;
  if (auto* rectChild = dynamic_cast<RectTransform*>(transform)) {
    rectChild->ApplyLayoutRecursiveIn(parent);
    return;
  }
  // A plain transform in between: the rectangles below it lie in a zero rectangle.
  for (const auto& grandchild : transform->childObjects()) LayOutBelow(*grandchild, Rect{});
}

std::array<Vector3, 4> RectTransform::GetWorldCorners(bool layOutFirst) {
  if (layOutFirst) ApplyLayoutChain();
  const Rect r = rect();
  const Matrix4 world = localToWorldMatrix();
  auto point = [&world](float x, float y) { return Vector3(world * Vector4(x, y, 0.0f, 1.0f)); };
  // The order runs around the rectangle: both minima, then maximum y, then both maxima, then
  // maximum x.
  return {point(r.x, r.y), point(r.x, r.yMax()), point(r.xMax(), r.yMax()), point(r.xMax(), r.y)};
}

Rect RectTransform::ScreenRect(bool layOutFirst) {
  const auto corners = GetWorldCorners(layOutFirst);
  // Builds the upright box around the corners, so for a rotated element it can be larger than the
  // element itself.
  float minX = corners[0].x;
  float maxX = corners[0].x;
  float minY = corners[0].y;
  float maxY = corners[0].y;
  for (const Vector3& c : corners) {
    minX = std::min(minX, c.x);
    maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y);
    maxY = std::max(maxY, c.y);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

Vector2 RectTransform::ScreenToLocalPoint(Vector2 screenPoint, bool layOutFirst) {
  if (layOutFirst) ApplyLayoutChain();
  const Vector4 local = worldToLocalMatrix() * Vector4(screenPoint.x, screenPoint.y, 0.0f, 1.0f);
  return {local.x, local.y};
}

bool RectTransform::ContainsScreenPoint(Vector2 screenPoint, bool layOutFirst) {
  // Testing in local space follows the element's own rotated or scaled shape, where ScreenRect
  // gives the enclosing box. Edges count as inside.
  const Vector2 local = ScreenToLocalPoint(screenPoint, layOutFirst);
  const Rect r = rect();
  return local.x >= r.x && local.x <= r.xMax() && local.y >= r.y && local.y <= r.yMax();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  const Rect parent = parentRect();
  const int i = axis == Axis::Horizontal ? 0 : 1;
  const float parentSize = i == 0 ? parent.width : parent.height;
  // This is RectIn solved for sizeDelta: parent 200, anchors 0 and 1 and size 150 give 150 - 200 =
  // -50.
  sizeDelta[i] = size - parentSize * (anchorMax[i] - anchorMin[i]);
}

const bool kRectTransformRegistered = reflect::Register<RectTransform>("RectTransform")
                                          .Base<Transform>()
                                          .Field("anchorMin", &RectTransform::anchorMin)
                                          .Field("anchorMax", &RectTransform::anchorMax)
                                          .Field("anchoredPosition", &RectTransform::anchoredPosition)
                                          .Field("sizeDelta", &RectTransform::sizeDelta)
                                          .Field("pivot", &RectTransform::pivot);

}  // namespace quarvel
