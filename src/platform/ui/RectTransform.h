// RectTransform: the transform of UI objects. Besides the 3D pose it holds a rectangle placed
// relative to the parent's rectangle by anchors (fractions of the parent), an anchored position
// (the pivot's offset from the anchor reference point) and a size delta (size beyond the anchor
// span). The anchored values are authoritative; the local x/y position is derived from them and
// the parent's rectangle whenever the layout runs (canvases do it every frame, the geometry
// queries below for their own chain). Moving the object through the plain Transform setters is
// taken over into anchoredPosition at the next layout, as is a new parent that kept the world
// pose; a new parent that kept the local values keeps the anchored ones. Main thread only.
#pragma once

#include <array>

#include "platform/core/Math.h"
#include "platform/engine/Transform.h"

namespace quarvel {

class RectTransform : public Transform {
 public:
  enum class Axis { Horizontal = 0, Vertical = 1 };

  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 anchoredPosition{0.0f, 0.0f};
  Vector2 sizeDelta{100.0f, 100.0f};
  Vector2 pivot{0.5f, 0.5f};

  // The rectangle in local space, relative to the pivot (x, y is the bottom-left corner).
  [[nodiscard]] Rect rect() const;
  // The rectangle this transform has inside a parent rectangle `parent` (hot paths that walk the
  // tree top-down and already know the parent's).
  [[nodiscard]] Rect RectIn(const Rect& parent) const;
  // Position, rotation and scale relative to the parent as a matrix.
  [[nodiscard]] Matrix4 LocalMatrix() const;
  // The parent's rectangle in its local space; a zero rectangle at the origin without a
  // RectTransform parent.
  [[nodiscard]] Rect parentRect() const;
  [[nodiscard]] RectTransform* parentRectTransform() const;

  // World corners bottom-left, top-left, top-right, bottom-right, after laying out the chain of
  // ancestors. Under a screen-space canvas world units are screen pixels, origin bottom left.
  // `layOutFirst` false skips the layout (callers that just laid out the whole canvas).
  [[nodiscard]] std::array<Vector3, 4> GetWorldCorners(bool layOutFirst = true);
  // The axis-aligned screen rectangle of the world corners (screen-space canvases).
  [[nodiscard]] Rect ScreenRect(bool layOutFirst = true);
  // True when the screen point lies inside the rectangle (rotation and scale honoured).
  [[nodiscard]] bool ContainsScreenPoint(Vector2 screenPoint, bool layOutFirst = true);
  // The screen point in this rectangle's local space (relative to the pivot).
  [[nodiscard]] Vector2 ScreenToLocalPoint(Vector2 screenPoint, bool layOutFirst = true);

  // Sets the size along one axis keeping the anchors (sizeDelta adjusted for the anchor span).
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Places the local position from the anchored values and the parent's rectangle now.
  void ApplyLayout();
  // Lays out the ancestors first, then this one (what the geometry queries use).
  void ApplyLayoutChain();
  // Lays out this transform and every RectTransform below it, parents first (also those below a
  // plain Transform in between, as the geometry queries would).
  void ApplyLayoutRecursive();

 private:
  [[nodiscard]] Vector2 AnchorReference(const Rect& parent) const;
  // The layouts above with the parent's rectangle already known (walks that go top-down).
  void ApplyLayoutIn(const Rect& parent);
  void ApplyLayoutRecursiveIn(const Rect& parent);
  static void LayOutBelow(SceneObject& child, const Rect& parent);

  // What the last layout produced, to tell our own placement from a move made elsewhere.
  Vector2 lastAnchored_{0.0f, 0.0f};
  Vector2 lastLocal_{0.0f, 0.0f};
  bool laidOut_ = false;
};

}  // namespace quarvel
