/*
 * Stores each pose relative to the parent and derives world values by walking up the parent links,
 * with nothing cached. World setters convert their input into the parent's space and end in the
 * local setters, which call OnLocalChanged. The tree is held twice, as owning lists (a parent's
 * children or a scene's roots) and as raw parent pointers, and SetParent changes both together. It
 * checks first, relinks next, then restores the pose and only then runs callbacks and liveness
 * updates, so those see the finished tree.
 */
#include "platform/engine/Transform.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/Log.h"
#include "platform/engine/EngineWorld.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"

namespace quarvel {

namespace {

// The rightmost factor acts first: scale, then rotation, then translation. With scale 2, no
// rotation and position (5, 0, 0), the point (1, 0, 0) goes to (7, 0, 0).
Matrix4 Trs(const Vector3& position, const Quaternion& rotation, const Vector3& scale) {
  return glm::translate(Matrix4(1.0f), position) * glm::mat4_cast(rotation) * glm::scale(Matrix4(1.0f), scale);
}

Ref<Transform> TransformOf(const SceneObject* object) {
  return object != nullptr ? object->transform() : Ref<Transform>();
}

// A zero divisor leaves the value undivided, so a parent flattened on one axis does not put
// infinity or NaN into a local scale.
float SafeDivide(float a, float b) { return b == 0.0f ? a : a / b; }

void NotifyChildrenChanged(Transform* transform) {
  if (transform == nullptr || transform->owner() == nullptr) return;
  // Loops over a copy, so a callback that adds or removes components does not disturb the
  // iteration.
  const auto components = transform->owner()->components();
  for (const auto& c : components) {
    EngineWorld::Guard(*c, "OnTransformChildrenChanged", [&] { c->OnTransformChildrenChanged(); });
  }
}

}  // namespace

Transform::Transform() = default;
Transform::~Transform() {
  // Other shared pointers can keep a child object alive after this transform is gone, so its raw
  // back-pointer is cleared here.
  for (auto& child : children_) {
    if (child->transform_ != nullptr) child->transform_->parent_ = nullptr;
  }
}

void Transform::SetLocalPosition(const Vector3& value) {
  localPosition_ = value;
  OnLocalChanged();
}

void Transform::SetLocalRotation(const Quaternion& value) {
  // Normalising on every write stops rounding errors from building up when rotations are
  // multiplied again and again.
  localRotation_ = glm::normalize(value);
  OnLocalChanged();
}

void Transform::SetLocalScale(const Vector3& value) {
  localScale_ = value;
  OnLocalChanged();
}

Vector3 Transform::localEulerAngles() const { return EulerAngles(localRotation_); }
void Transform::SetLocalEulerAngles(const Vector3& degrees) { SetLocalRotation(Euler(degrees)); }

// Recurses to the root, so a point passes through its own local matrix first and the root's last.
// The cost grows with the depth of the tree.
Matrix4 Transform::localToWorldMatrix() const {
  const Matrix4 local = Trs(localPosition_, localRotation_, localScale_);
  return parent_ != nullptr ? parent_->localToWorldMatrix() * local : local;
}

Matrix4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vector3 Transform::position() const {
  if (parent_ == nullptr) return localPosition_;
  return Vector3(parent_->localToWorldMatrix() * Vector4(localPosition_, 1.0f));
}

void Transform::SetPosition(const Vector3& value) {
  if (parent_ == nullptr) {
    SetLocalPosition(value);
  } else {
    // The local position is expressed in the parent's space, so only the parent's matrix is
    // inverted, not this transform's own.
    SetLocalPosition(Vector3(parent_->worldToLocalMatrix() * Vector4(value, 1.0f)));
  }
}

Quaternion Transform::rotation() const {
  if (parent_ == nullptr) return localRotation_;
  return glm::normalize(parent_->rotation() * localRotation_);
}

void Transform::SetRotation(const Quaternion& value) {
  if (parent_ == nullptr) {
    SetLocalRotation(value);
  } else {
    // World rotation is parent * local, so the local part is inverse(parent) * world.
    SetLocalRotation(glm::inverse(parent_->rotation()) * value);
  }
}

Vector3 Transform::eulerAngles() const { return EulerAngles(rotation()); }
void Transform::SetEulerAngles(const Vector3& degrees) { SetRotation(Euler(degrees)); }

// Multiplies the scales axis by axis and leaves rotations out.
Vector3 Transform::lossyScale() const { return parent_ != nullptr ? parent_->lossyScale() * localScale_ : localScale_; }

Vector3 Transform::forward() const { return rotation() * vec3::kForward; }
Vector3 Transform::right() const { return rotation() * vec3::kRight; }
Vector3 Transform::up() const { return rotation() * vec3::kUp; }

Vector3 Transform::TransformPoint(const Vector3& point) const {
  return Vector3(localToWorldMatrix() * Vector4(point, 1.0f));
}
Vector3 Transform::InverseTransformPoint(const Vector3& point) const {
  return Vector3(worldToLocalMatrix() * Vector4(point, 1.0f));
}
Vector3 Transform::TransformDirection(const Vector3& direction) const { return rotation() * direction; }
Vector3 Transform::InverseTransformDirection(const Vector3& direction) const {
  return glm::inverse(rotation()) * direction;
}
Vector3 Transform::TransformVector(const Vector3& vector) const {
  // The zero fourth component drops the translation, while rotation and scale still apply.
  return Vector3(localToWorldMatrix() * Vector4(vector, 0.0f));
}
Vector3 Transform::InverseTransformVector(const Vector3& vector) const {
  return Vector3(worldToLocalMatrix() * Vector4(vector, 0.0f));
}

void Transform::Rotate(const Vector3& eulers, Space relativeTo) {
  if (relativeTo == Space::Self) {
    SetLocalRotation(localRotation_ * Euler(eulers));
  } else {
    SetRotation(Euler(eulers) * rotation());
  }
}

void Transform::Rotate(const Vector3& axis, float degrees, Space relativeTo) {
  if (relativeTo == Space::Self) {
    SetLocalRotation(localRotation_ * AngleAxis(degrees, axis));
  } else {
    SetRotation(AngleAxis(degrees, axis) * rotation());
  }
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float degrees) {
  const Quaternion turn = AngleAxis(degrees, axis);
  // Turns the offset from the pivot, then the object itself by the same amount. Half a turn about
  // the y axis through the origin takes (2, 0, 0) to (-2, 0, 0).
  SetPosition(point + turn * (position() - point));
  SetRotation(turn * rotation());
}

void Transform::Translate(const Vector3& translation, Space relativeTo) {
  // A Self translation is rotated but not scaled, so a length of 1 moves one world unit whatever
  // the object's scale.
  SetPosition(position() + (relativeTo == Space::Self ? TransformDirection(translation) : translation));
}

void Transform::LookAt(const Vector3& worldPosition, const Vector3& worldUp) {
  const Vector3 direction = worldPosition - position();
  // A target at nearly the same position gives no usable direction, so the rotation is left as it
  // is.
  if (glm::length(direction) < 1e-6f) return;
  SetRotation(LookRotation(direction, worldUp));
}

Ref<Transform> Transform::parent() const { return parent_ != nullptr ? TransformOf(parent_->gameObject_) : nullptr; }

Ref<Transform> Transform::root() const {
  const Transform* at = this;
  while (at->parent_ != nullptr) at = at->parent_;
  return TransformOf(at->gameObject_);
}

// Null for a root without a scene, which no list owns.
std::vector<std::shared_ptr<SceneObject>>* Transform::OwnerList() const {
  if (parent_ != nullptr) return &parent_->children_;
  if (gameObject_ != nullptr && gameObject_->scene_ != nullptr) return &gameObject_->scene_->roots_;
  return nullptr;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* at = this; at != nullptr; at = at->parent_) {
    if (at == &ancestor) return true;
  }
  return false;
}

void Transform::SetParent(const Ref<Transform>& newParent, bool worldPositionStays) {
  SceneObject* object = gameObject_;
  if (object == nullptr || IsDestroyed()) return;
  // An empty reference is a valid request to become a root, while one that was set but no longer
  // resolves is refused.
  if (!newParent.IsNone() && (!newParent || newParent->gameObject_ == nullptr)) {
    Log::Error("SetParent: the new parent of '{}' was destroyed", object->name);
    return;
  }
  Transform* target = newParent.Get();
  // Asking for the current parent changes nothing: the sibling order stays and no callback runs.
  if (target == parent_) return;
  // IsChildOf counts the transform itself, so this one test stops both self-parenting and longer
  // cycles, which would make the walks up the tree endless.
  if (target != nullptr && target->IsChildOf(*this)) {
    Log::Error("SetParent: '{}' cannot become a child of itself or of its own descendant", object->name);
    return;
  }
  SceneObject* targetObject = target != nullptr ? target->gameObject_ : nullptr;
  if (object->live_ && targetObject != nullptr && !targetObject->live_) {
    Log::Error("SetParent: live object '{}' cannot be placed under the detached object '{}'", object->name,
               targetObject->name);
    return;
  }
  const bool becomesLive = !object->live_ && targetObject != nullptr && targetObject->live_;
  // The world pose has to be read while parent_ still names the old parent.
  const Vector3 worldPosition = position();
  const Quaternion worldRotation = rotation();
  const Vector3 worldScale = lossyScale();

  // Move the owning link.
  std::shared_ptr<SceneObject> self = std::static_pointer_cast<SceneObject>(object->shared_from_this());
  // OwnerList depends on parent_, so the removal comes before the relinking. The list may hold the
  // last owning pointer, and `self` keeps the object alive until the new list has it.
  if (auto* list = OwnerList()) {
    std::erase_if(*list, [&](const auto& p) { return p.get() == object; });
  }
  Transform* oldParent = parent_;
  parent_ = target;
  // With no new parent the object stays in its own scene and goes to the end of the roots. If it
  // has no scene either, no list takes it.
  Scene* scene = targetObject != nullptr ? targetObject->scene_ : object->scene_;
  if (target != nullptr) {
    target->children_.push_back(self);
  } else if (scene != nullptr) {
    scene->roots_.push_back(self);
  }
  if (scene != object->scene_) {
    // Descendants carry their own scene pointer, so the whole hierarchy is updated, inactive
    // objects included.
    for (SceneObject* o : object->Hierarchy(true)) o->scene_ = scene;
  }
  if (worldPositionStays) {
    const Quaternion parentRotation = target != nullptr ? target->rotation() : kIdentityRotation;
    const Vector3 parentScale = target != nullptr ? target->lossyScale() : vec3::kOne;
    // The fields are written directly so that OnLocalChanged runs once, after all three agree.
    // Under an unrotated parent at x = 4 with scale 2, world x = 10 becomes local x = 3 and world
    // scale 1 becomes 0.5.
    localPosition_ =
        target != nullptr ? Vector3(target->worldToLocalMatrix() * Vector4(worldPosition, 1.0f)) : worldPosition;
    localRotation_ = glm::normalize(glm::inverse(parentRotation) * worldRotation);
    localScale_ = Vector3(SafeDivide(worldScale.x, parentScale.x), SafeDivide(worldScale.y, parentScale.y),
                          SafeDivide(worldScale.z, parentScale.z));
    OnLocalChanged();
  }
  // Callbacks start only once links, scene and pose are final, again over a copy of the list.
  const auto components = object->components_;
  for (const auto& c : components) {
    EngineWorld::Guard(*c, "OnTransformParentChanged", [&] { c->OnTransformParentChanged(); });
  }
  NotifyChildrenChanged(oldParent);
  NotifyChildrenChanged(target);
  if (becomesLive) {
    EngineWorld::MakeHierarchyLive(*object);
  } else if (object->live_) {
    EngineWorld::UpdateActivation(*object);
  }
}

Ref<Transform> Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return TransformOf(children_[static_cast<std::size_t>(index)].get());
}

namespace {
// Sibling names may repeat, so the search backtracks. For "a/b" with two children named "a", the
// second is tried when the first has no "b".
const Transform* FindPath(const Transform& from, std::string_view path) {
  const auto slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  for (const auto& child : from.childObjects()) {
    if (child->name != head || child->transformPtr() == nullptr) continue;
    if (slash == std::string_view::npos) return child->transformPtr();
    if (const Transform* found = FindPath(*child->transformPtr(), path.substr(slash + 1))) return found;
  }
  return nullptr;
}
}  // namespace

Ref<Transform> Transform::Find(std::string_view nameOrPath) const {
  const Transform* found = FindPath(*this, nameOrPath);
  return found != nullptr ? TransformOf(found->gameObject_) : nullptr;
}

// Returns 0 also for an object in no list, so 0 alone does not prove that there are siblings.
int Transform::GetSiblingIndex() const {
  const auto* list = OwnerList();
  if (list == nullptr) return 0;
  for (std::size_t i = 0; i < list->size(); ++i) {
    if ((*list)[i].get() == gameObject_) return static_cast<int>(i);
  }
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  auto* list = OwnerList();
  if (list == nullptr || list->empty()) return;
  const int from = GetSiblingIndex();
  const int last = static_cast<int>(list->size()) - 1;
  // The target is the final index, counted after the removal: moving A to 2 in [A, B, C] leaves
  // [B, C], and inserting at 2 gives [B, C, A].
  const int to = std::clamp(index, 0, last);
  if (from == to) return;
  auto moved = (*list)[static_cast<std::size_t>(from)];
  list->erase(list->begin() + from);
  list->insert(list->begin() + to, std::move(moved));
  // Roots have no parent, so reordering them notifies nobody.
  NotifyChildrenChanged(parent_);
}

void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

void Transform::SetAsLastSibling() {
  if (const auto* list = OwnerList()) SetSiblingIndex(static_cast<int>(list->size()) - 1);
}

void Transform::DetachChildren() {
  // SetParent erases each child from children_, so the loop needs its own copy.
  const auto children = children_;
  for (const auto& child : children) {
    if (child->transform_ != nullptr) child->transform_->SetParent(nullptr, true);
  }
}

}  // namespace quarvel
