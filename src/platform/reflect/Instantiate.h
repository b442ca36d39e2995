// Instantiate: deep copies of scene objects and templates. The copy has the original's name with
// "(Clone)", its tag, layer, active flag, every component with all registered fields, and every
// child; references inside the copy that point into the original hierarchy point at the
// corresponding copies, references to anything outside are kept. Fields that are not registered
// keep their constructor defaults. For an active copy, Awake and OnEnable run inside the call and
// Start before the end of the current frame. The copy belongs to the parent's scene (or the
// active scene when there is no parent). Main thread only.
#pragma once

#include <string_view>
#include <type_traits>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace quarvel {

// A copy under `parent` (none: a root of the active scene). worldPositionStays false keeps the
// original's local pose as the copy's local pose under the parent; true keeps its world pose.
// Gives none (with an error logged) for a none or destroyed original or a destroyed parent.
Ref<SceneObject> Instantiate(const Ref<SceneObject>& original, const Ref<Transform>& parent = nullptr,
                             bool worldPositionStays = false);
// A copy placed at a world position and rotation, under `parent` when given.
Ref<SceneObject> Instantiate(const Ref<SceneObject>& original, const Vector3& position, const Quaternion& rotation,
                             const Ref<Transform>& parent = nullptr);

// Copies the whole object of a component and gives the copy's matching component.
template <class T>
Ref<T> Instantiate(const Ref<T>& original, const Ref<Transform>& parent = nullptr,
                   bool worldPositionStays = false) requires(std::is_base_of_v<Component, T>);

// A copy of the template NAME (from the template library).
Ref<SceneObject> InstantiateTemplate(std::string_view name, const Ref<Transform>& parent = nullptr,
                                     bool worldPositionStays = false);

namespace reflect {
// Copies the object of `original` and gives the copy of `original` itself.
Ref<Component> InstantiateComponent(const Ref<Component>& original, const Ref<Transform>& parent,
                                    bool worldPositionStays);
}  // namespace reflect

template <class T>
Ref<T> Instantiate(const Ref<T>& original, const Ref<Transform>& parent,
                   bool worldPositionStays) requires(std::is_base_of_v<Component, T>) {
  return reflect::InstantiateComponent(original, parent, worldPositionStays).template As<T>();
}

}  // namespace quarvel
