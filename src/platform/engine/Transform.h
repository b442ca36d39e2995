// Transform: position, rotation and scale of a scene object, local to its parent, and the
// parent/child tree with its sibling order. Left-handed, y up, z forward, angles in degrees,
// Euler angles applied z, then x, then y (Euler/EulerAngles of platform/core/Math.h). The
// transform owns the objects of its children; the parent link is a raw back-pointer. World
// values are computed from the chain of parents when asked. Main thread only.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"

namespace quarvel {

enum class Space { World = 0, Self = 1 };

class Transform : public Component {
 public:
  Transform();
  ~Transform() override;

  [[nodiscard]] Vector3 localPosition() const { return localPosition_; }
  void SetLocalPosition(const Vector3& value);
  [[nodiscard]] Quaternion localRotation() const { return localRotation_; }
  void SetLocalRotation(const Quaternion& value);
  [[nodiscard]] Vector3 localScale() const { return localScale_; }
  void SetLocalScale(const Vector3& value);
  [[nodiscard]] Vector3 localEulerAngles() const;
  void SetLocalEulerAngles(const Vector3& degrees);

  [[nodiscard]] Vector3 position() const;
  void SetPosition(const Vector3& value);
  [[nodiscard]] Quaternion rotation() const;
  void SetRotation(const Quaternion& value);
  [[nodiscard]] Vector3 eulerAngles() const;
  void SetEulerAngles(const Vector3& degrees);
  // The world scale, exact for unrotated or uniformly scaled chains.
  [[nodiscard]] Vector3 lossyScale() const;

  [[nodiscard]] Vector3 forward() const;
  [[nodiscard]] Vector3 right() const;
  [[nodiscard]] Vector3 up() const;

  [[nodiscard]] Matrix4 localToWorldMatrix() const;
  [[nodiscard]] Matrix4 worldToLocalMatrix() const;
  [[nodiscard]] Vector3 TransformPoint(const Vector3& point) const;
  [[nodiscard]] Vector3 InverseTransformPoint(const Vector3& point) const;
  // Directions ignore scale; vectors do not.
  [[nodiscard]] Vector3 TransformDirection(const Vector3& direction) const;
  [[nodiscard]] Vector3 InverseTransformDirection(const Vector3& direction) const;
  [[nodiscard]] Vector3 TransformVector(const Vector3& vector) const;
  [[nodiscard]] Vector3 InverseTransformVector(const Vector3& vector) const;

  // Self: localRotation * Euler(eulers); World: Euler(eulers) * rotation.
  void Rotate(const Vector3& eulers, Space relativeTo = Space::Self);
  void Rotate(const Vector3& axis, float degrees, Space relativeTo = Space::Self);
  void RotateAround(const Vector3& point, const Vector3& axis, float degrees);
  void Translate(const Vector3& translation, Space relativeTo = Space::Self);
  void LookAt(const Vector3& worldPosition, const Vector3& worldUp = vec3::kUp);

  [[nodiscard]] Ref<Transform> parent() const;
  [[nodiscard]] Transform* parentPtr() const { return parent_; }
  [[nodiscard]] Ref<Transform> root() const;
  // Moves this object under `newParent` (none: a root of its scene). With worldPositionStays the
  // world pose is kept, else the local values are. Refuses (with an error log) a parent inside
  // this object's own hierarchy. A detached object given a live parent becomes live.
  void SetParent(const Ref<Transform>& newParent, bool worldPositionStays = true);
  [[nodiscard]] int childCount() const { return static_cast<int>(children_.size()); }
  // None for an index out of range.
  [[nodiscard]] Ref<Transform> GetChild(int index) const;
  // A direct child by name, or a path "a/b" of names below this one; none when absent.
  [[nodiscard]] Ref<Transform> Find(std::string_view nameOrPath) const;
  [[nodiscard]] bool IsChildOf(const Transform& ancestor) const;
  void SetAsFirstSibling();
  void SetAsLastSibling();
  void SetSiblingIndex(int index);
  [[nodiscard]] int GetSiblingIndex() const;
  void DetachChildren();

  // The owned child objects in sibling order (engine modules).
  [[nodiscard]] const std::vector<std::shared_ptr<SceneObject>>& childObjects() const { return children_; }

 protected:
  // For subclasses that lay themselves out (RectTransform): called after any local value changed.
  virtual void OnLocalChanged() {}

 private:
  friend class SceneObject;
  friend class Engine;
  friend class EngineWorld;

  // The list that owns this transform's object: the parent's children or the scene's roots.
  std::vector<std::shared_ptr<SceneObject>>* OwnerList() const;

  Vector3 localPosition_{0.0f};
  Quaternion localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  Vector3 localScale_{1.0f};
  Transform* parent_ = nullptr;
  std::vector<std::shared_ptr<SceneObject>> children_;
};

}  // namespace quarvel
