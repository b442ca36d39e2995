/*
 * Copies scene object hierarchies in three phases whose order matters. First the detached objects
 * and components are built and each original is paired with its copy in a CloneContext; then the
 * registered fields are copied through that context, which by then knows the whole hierarchy; last
 * the pose is set and the copy is placed under a parent or in the active scene. The entry points
 * share these helpers and differ in how the pose is chosen and what is returned. Each copy gets a
 * fresh CloneContext, so pairs from one call do not leak into another.
 */
#include "platform/reflect/Instantiate.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/core/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/reflect/Context.h"
#include "platform/reflect/Templates.h"

namespace quarvel {

namespace {

// Owns neither side. The list of pairs lives inside MakeCopy, while both the original and the copy
// exist.
struct CopiedComponent {
  const Component* original;
  Component* copy;
};

// Builds the detached copy of `original` and its children, mapping every object and component,
// without fields yet: the fields are copied once every target of a remapped reference exists.
Ref<SceneObject> CopyStructure(const SceneObject& original, CloneContext& context,
                               std::vector<CopiedComponent>& components) {
  const Transform* transform = original.transformPtr();
  // A missing transform or one whose dynamic type is exactly Transform gives Default; a transform
  // of a derived class gives Rect.
  TransformKind kind =
      (transform == nullptr || typeid(*transform) == typeid(Transform)) ? TransformKind::Default : TransformKind::Rect;
  Ref<SceneObject> copy = SceneObject::CreateDetached(original.name, kind);
  copy->tag = original.tag;
  copy->layer = original.layer;
  copy->SetActive(original.activeSelf());
  context.Map(original, copy);
  Transform* copiedTransform = copy->transformPtr();
  // The new object already has its transform, so this one is filled and paired here instead of
  // being added in the loop below.
  if (transform != nullptr && copiedTransform != nullptr) {
    copiedTransform->SetLocalPosition(transform->localPosition());
    copiedTransform->SetLocalRotation(transform->localRotation());
    copiedTransform->SetLocalScale(transform->localScale());
    context.Map(*transform, copy->transform());
    components.push_back({transform, copiedTransform});
  }
  for (const auto& component : original.components()) {
    // The transform was paired above; letting it through would add it to the copy a second time.
    if (component.get() == transform) continue;
    const ComponentType* type = TypeRegistry::TypeOf(*component);
    if (type == nullptr || !type->create) {
      Log::Error("Instantiate: component {} of \"{}\" is not registered and is left out of the copy",
                 component->TypeName(), original.name);
      // The rest of the object is still copied, but this component gets neither a pair in the
      // context nor an entry for the field pass.
      continue;
    }
    Ref<Component> added = copy->AddComponentInstance(type->create());
    if (added.IsNone()) continue;
    added->SetEnabled(component->enabled());
    context.Map(*component, added);
    components.push_back({component.get(), added.Get()});
  }
  if (transform != nullptr) {
    for (const auto& child : transform->childObjects()) {
      Ref<SceneObject> childCopy = CopyStructure(*child, context, components);
      // The recursive call has already given the child its local pose; false keeps that pose under
      // the new parent.
      childCopy->transform()->SetParent(copy->transform(), false);
    }
  }
  return copy;
}

void CopyFields(const std::vector<CopiedComponent>& components, CloneContext& context) {
  for (const CopiedComponent& pair : components) {
    std::vector<const ComponentType*> chain;
    for (const ComponentType* type = TypeRegistry::TypeOf(*pair.original); type != nullptr; type = type->base) {
      // Inserting at the front puts the root base first: for C derived from B derived from A the
      // fields are copied in the order A, B, C.
      chain.insert(chain.begin(), type);
    }
    for (const ComponentType* type : chain) {
      for (const auto& field : type->fields) field->Copy(*pair.original, *pair.copy, context);
    }
  }
}

// The copy, detached, with its fields.
Ref<SceneObject> MakeCopy(const SceneObject& original, CloneContext& context) {
  std::vector<CopiedComponent> components;
  Ref<SceneObject> copy = CopyStructure(original, context, components);
  CopyFields(components, context);
  // Renames the root alone: "Door" with a child "Handle" becomes "Door(Clone)" still holding
  // "Handle".
  copy->name = original.name + "(Clone)";
  return copy;
}

bool CheckArguments(const Ref<SceneObject>& original, const Ref<Transform>& parent) {
  if (!original) {
    Log::Error("Instantiate: the object to copy is none or destroyed");
    return false;
  }
  // A none parent is valid and means no parent. A reference that is not none yet tests false
  // points to a destroyed transform, which is the error here.
  if (!parent.IsNone() && !parent) {
    Log::Error("Instantiate: the parent of \"{}\"'s copy is destroyed", original->name);
    return false;
  }
  return true;
}

// Places the detached copy under `parent` (or as a root of the active scene) and brings it to
// life; the local pose must be set before, so that Awake sees it.
void Place(const Ref<SceneObject>& copy, const Ref<Transform>& parent) {
  if (!parent.IsNone() && !parent->gameObject()->isLive()) {
    // Under a template or another detached object the copy joins that detached hierarchy.
    copy->transform()->SetParent(parent, false);
    return;
  }
  copy->MakeLive(parent, nullptr);
}

// Local pose under `parent` that gives this world position and rotation (and world scale, when
// given; else the local scale stays).
void SetWorldPose(Transform& transform, const Ref<Transform>& parent, const Vector3& position,
                  const Quaternion& rotation, std::optional<Vector3> worldScale = std::nullopt) {
  if (parent.IsNone()) {
    transform.SetLocalPosition(position);
    transform.SetLocalRotation(rotation);
    if (worldScale) transform.SetLocalScale(*worldScale);
    return;
  }
  transform.SetLocalPosition(parent->InverseTransformPoint(position));
  // World rotation is parent times local, so local is the inverse parent times world. With a
  // parent turned 90 degrees about an axis, a world turn of 120 degrees about it becomes 30
  // degrees locally.
  transform.SetLocalRotation(glm::normalize(glm::inverse(parent->rotation()) * rotation));
  if (worldScale) {
    Vector3 parentScale = parent->lossyScale();
    Vector3 scale = *worldScale;
    for (int i = 0; i < 3; ++i) {
      // World scale 6 under a parent scale of 2 gives 3. An axis where the parent's scale is 0
      // keeps the undivided value, which avoids a division by zero.
      if (parentScale[i] != 0.0f) scale[i] /= parentScale[i];
    }
    transform.SetLocalScale(scale);
  }
}

Ref<SceneObject> InstantiateWith(const Ref<SceneObject>& original, const Ref<Transform>& parent,
                                 bool worldPositionStays, CloneContext& context) {
  if (!CheckArguments(original, parent)) return nullptr;
  Ref<SceneObject> copy = MakeCopy(*original, context);
  Transform* source = original->transformPtr();
  Transform* target = copy->transformPtr();
  // With no parent, or when asked, the copy keeps the original's world pose; else its local one.
  if (source != nullptr && target != nullptr && (parent.IsNone() || worldPositionStays)) {
    // Without a parent no scale is passed, so the copy keeps the original's local scale: local
    // scale 2 under a parent scaled by 3 gives a root of scale 2, not 6.
    SetWorldPose(*target, parent, source->position(), source->rotation(),
                 parent.IsNone() ? std::nullopt : std::optional<Vector3>(source->lossyScale()));
  }
  Place(copy, parent);
  return copy;
}

}  // namespace

Ref<SceneObject> Instantiate(const Ref<SceneObject>& original, const Ref<Transform>& parent, bool worldPositionStays) {
  CloneContext context;
  return InstantiateWith(original, parent, worldPositionStays, context);
}

Ref<SceneObject> Instantiate(const Ref<SceneObject>& original, const Vector3& position, const Quaternion& rotation,
                             const Ref<Transform>& parent) {
  // Checked before any copying, so a refused call creates nothing.
  if (!CheckArguments(original, parent)) return nullptr;
  CloneContext context;
  Ref<SceneObject> copy = MakeCopy(*original, context);
  if (Transform* target = copy->transformPtr()) {
    // No world scale is passed, so the copy keeps the original's local scale even under a scaled
    // parent.
    SetWorldPose(*target, parent, position, rotation);
  }
  Place(copy, parent);
  return copy;
}

Ref<SceneObject> InstantiateTemplate(std::string_view name, const Ref<Transform>& parent, bool worldPositionStays) {
  Ref<SceneObject> original = Templates::Get(name);
  if (!original) return nullptr;
  return Instantiate(original, parent, worldPositionStays);
}

namespace reflect {

Ref<Component> InstantiateComponent(const Ref<Component>& original, const Ref<Transform>& parent,
                                    bool worldPositionStays) {
  if (!original) {
    Log::Error("Instantiate: the component to copy is none or destroyed");
    return nullptr;
  }
  CloneContext context;
  Ref<SceneObject> copy = InstantiateWith(original->gameObject(), parent, worldPositionStays, context);
  if (!copy) return nullptr;
  // The context still holds the pairs made during the copy, so the exact counterpart is found even
  // when the object has several components of one type.
  return context.Remap(original);
}

}  // namespace reflect
}  // namespace quarvel
