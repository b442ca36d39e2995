// SceneObject: a named node of a scene (the reference engine's GameObject) with its tag, layer,
// active flag and components; the first component is always its Transform. Main thread only.
//
// Ownership: a Scene owns its root objects, a Transform owns the objects of its children, an
// object owns its components (all shared_ptr). Back-pointers (component to object, child to
// parent, object to scene) are raw and are cleared when the owner lets go, so no shared_ptr
// cycle runs through the engine's own links. Refs that components hold to other objects are
// strong; to keep such mutual Refs from holding a scene's memory forever, an object releases its
// components and children once it is destroyed (after every OnDestroy of its hierarchy ran), and
// at the end of that frame the registered fields of its destroyed components drop the Refs they
// hold (FieldOps::Release), so components that refer to each other are freed as well. Refs kept
// in members that are not registered fields are the component's own business. A destroyed
// object keeps its plain fields (name, tag, layer, activeSelf) readable through Refs, but has no
// components or children any more; its transform() and a destroyed component's gameObject() are
// then none.
//
// Objects are live (in a loaded scene, taking part in the lifecycle) or detached: made by
// CreateDetached, by a scene builder before its scene goes live, or stored in the
// TemplateLibrary. Components of detached objects get no lifecycle calls. MakeLive places a
// detached hierarchy in a scene; Awake and OnEnable of its active components run inside that
// call, and Start before the end of the current frame.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Fwd.h"

namespace quarvel {

// The class of transform an object is made with. Rect is the UI's RectTransform, made through
// the TypeRegistry entry "RectTransform" (falls back to a plain Transform when none is
// registered).
enum class TransformKind { Default = 0, Rect = 1 };

class SceneObject : public Object {
 public:
  SceneObject();
  ~SceneObject() override;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;

  [[nodiscard]] bool activeSelf() const { return activeSelf_; }
  // activeSelf of this object and of all its ancestors, in a live object.
  [[nodiscard]] bool activeInHierarchy() const { return activeInHierarchy_; }
  // Changes activeSelf only; OnEnable/OnDisable run on the hierarchy inside the call where
  // activeInHierarchy flips, and deactivation stops the routines of the affected components.
  void SetActive(bool value);
  [[nodiscard]] Ref<Transform> transform() const;
  // Raw access for engine modules (null once released).
  [[nodiscard]] Transform* transformPtr() const { return transform_; }
  // The scene this object belongs to; none for detached objects and templates.
  [[nodiscard]] Scene* scene() const { return scene_; }
  [[nodiscard]] bool isLive() const { return live_; }
  [[nodiscard]] bool CompareTag(std::string_view value) const { return tag == value; }

  template <class T>
  Ref<T> AddComponent();
  // Through the TypeRegistry; logs an error and gives none for an unknown or unaddable type.
  Ref<Component> AddComponent(std::string_view typeName);
  // Adds a component made elsewhere (the reflect module's loader and cloner).
  Ref<Component> AddComponentInstance(std::shared_ptr<Component> component);

  template <class T>
  [[nodiscard]] Ref<T> GetComponent() const;
  template <class T>
  [[nodiscard]] std::vector<Ref<T>> GetComponents() const;
  // This object first, then its descendants depth first; inactive ones only when asked.
  template <class T>
  [[nodiscard]] Ref<T> GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  [[nodiscard]] std::vector<Ref<T>> GetComponentsInChildren(bool includeInactive = false) const;
  // This object, then its ancestors.
  template <class T>
  [[nodiscard]] Ref<T> GetComponentInParent() const;
  [[nodiscard]] Ref<Component> GetComponent(std::string_view typeName) const;
  [[nodiscard]] const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

  // This object and its descendants in depth-first order (engine modules, loaders).
  [[nodiscard]] std::vector<SceneObject*> Hierarchy(bool includeInactive = true) const;

  // A new live root object in `scene` (nullptr: the scene being built, else the active scene).
  static Ref<SceneObject> Create(std::string name, Scene* scene = nullptr, TransformKind kind = TransformKind::Default);
  // As Create, with a transform of class T (a Transform subclass).
  template <class T>
  static Ref<SceneObject> CreateWith(std::string name, Scene* scene = nullptr);
  // A detached object: no scene, no lifecycle calls until MakeLive.
  static Ref<SceneObject> CreateDetached(std::string name, TransformKind kind = TransformKind::Default);
  template <class T>
  static Ref<SceneObject> CreateDetachedWith(std::string name);

  // Places this detached root under `parent` (its local pose kept) or, with no parent, as a root
  // of `scene` (nullptr: the active scene), then brings it to life. Logs an error and does
  // nothing for an object that is live already or not a root.
  void MakeLive(const Ref<Transform>& parent = nullptr, Scene* scene = nullptr);

  // First active object with that tag in the loaded scenes; none when there is none.
  [[nodiscard]] static Ref<SceneObject> FindWithTag(std::string_view tag);
  [[nodiscard]] static Ref<SceneObject> FindGameObjectWithTag(std::string_view tag) { return FindWithTag(tag); }
  // Every active object with that tag, in creation order.
  [[nodiscard]] static std::vector<Ref<SceneObject>> FindGameObjectsWithTag(std::string_view tag);
  // An active object by name, or by a path of names "a/b/c" (a leading "/" anchors at a root).
  [[nodiscard]] static Ref<SceneObject> Find(std::string_view nameOrPath);
  // Every live object of the loaded scenes, in creation order (engine modules; entries may be
  // null while a frame runs).
  [[nodiscard]] static const std::vector<SceneObject*>& LiveObjects();

 private:
  friend class Component;
  friend class Transform;
  friend class Scene;
  friend class SceneManager;
  friend class Engine;
  friend class EngineWorld;
  friend class TemplateLibrary;

  static Ref<SceneObject> Make(std::string name, Scene* scene, std::shared_ptr<Transform> transform, bool detached);
  static std::shared_ptr<Transform> MakeTransform(TransformKind kind);
  void CollectHierarchy(std::vector<SceneObject*>& out, bool includeInactive) const;
  [[nodiscard]] SceneObject* ParentObject() const;

  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool live_ = false;
  bool wasActive_ = false;  // has been active in a live scene at some point
  bool destroyPending_ = false;
  bool isTemplate_ = false;
  bool dying_ = false;  // being destroyed: counts as inactive
  Scene* scene_ = nullptr;
  Transform* transform_ = nullptr;  // components_[0]
  std::vector<std::shared_ptr<Component>> components_;
  std::size_t liveIndex_ = static_cast<std::size_t>(-1);
};

// ---- templates ----

template <class T>
Ref<T> SceneObject::AddComponent() {
  static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component");
  return AddComponentInstance(std::make_shared<T>()).template As<T>();
}

template <class T>
Ref<T> SceneObject::GetComponent() const {
  for (const auto& c : components_) {
    if (auto* typed = dynamic_cast<T*>(c.get())) return Ref<T>(std::shared_ptr<T>(c, typed));
  }
  return nullptr;
}

template <class T>
std::vector<Ref<T>> SceneObject::GetComponents() const {
  std::vector<Ref<T>> found;
  for (const auto& c : components_) {
    if (auto* typed = dynamic_cast<T*>(c.get())) found.emplace_back(std::shared_ptr<T>(c, typed));
  }
  return found;
}

template <class T>
Ref<T> SceneObject::GetComponentInChildren(bool includeInactive) const {
  std::vector<SceneObject*> objects;
  CollectHierarchy(objects, includeInactive);
  for (SceneObject* o : objects) {
    if (auto c = o->GetComponent<T>()) return c;
  }
  return nullptr;
}

template <class T>
std::vector<Ref<T>> SceneObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<SceneObject*> objects;
  CollectHierarchy(objects, includeInactive);
  std::vector<Ref<T>> found;
  for (SceneObject* o : objects) {
    auto more = o->GetComponents<T>();
    found.insert(found.end(), more.begin(), more.end());
  }
  return found;
}

template <class T>
Ref<T> SceneObject::GetComponentInParent() const {
  for (const SceneObject* o = this; o != nullptr; o = o->ParentObject()) {
    if (auto c = o->GetComponent<T>()) return c;
  }
  return nullptr;
}

template <class T>
Ref<SceneObject> SceneObject::CreateWith(std::string objectName, Scene* scene) {
  static_assert(std::is_base_of_v<Transform, T>, "CreateWith needs a Transform class");
  return Make(std::move(objectName), scene, std::make_shared<T>(), false);
}

template <class T>
Ref<SceneObject> SceneObject::CreateDetachedWith(std::string objectName) {
  static_assert(std::is_base_of_v<Transform, T>, "CreateDetachedWith needs a Transform class");
  return Make(std::move(objectName), nullptr, std::make_shared<T>(), true);
}

template <class T>
Ref<T> Component::GetComponent() const {
  return gameObject_ != nullptr ? gameObject_->GetComponent<T>() : Ref<T>();
}
template <class T>
std::vector<Ref<T>> Component::GetComponents() const {
  return gameObject_ != nullptr ? gameObject_->GetComponents<T>() : std::vector<Ref<T>>{};
}
template <class T>
Ref<T> Component::GetComponentInChildren(bool includeInactive) const {
  return gameObject_ != nullptr ? gameObject_->GetComponentInChildren<T>(includeInactive) : Ref<T>();
}
template <class T>
std::vector<Ref<T>> Component::GetComponentsInChildren(bool includeInactive) const {
  return gameObject_ != nullptr ? gameObject_->GetComponentsInChildren<T>(includeInactive) : std::vector<Ref<T>>{};
}
template <class T>
Ref<T> Component::GetComponentInParent() const {
  return gameObject_ != nullptr ? gameObject_->GetComponentInParent<T>() : Ref<T>();
}

}  // namespace quarvel

// Most users of objects also move them.
#include "platform/engine/Transform.h"
