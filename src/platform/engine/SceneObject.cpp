/*
 * Builds scene objects, attaches their components and finds them again. Creation runs through
 * Make, which puts the transform in slot 0 and, unless the object is detached, adds it to a
 * scene's roots; a loaded scene brings it to life at once, while one being built waits for
 * SceneManager. Adding components runs through AddComponentInstance, which also swaps a plain
 * transform for a subclass. Lifecycle work and the list of live objects belong to EngineWorld, and
 * the static searches read that list.
 */
#include "platform/engine/SceneObject.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "platform/core/Log.h"
#include "platform/engine/EngineWorld.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Transform.h"
#include "platform/engine/TypeRegistry.h"

namespace quarvel {

namespace {

// The class name of an unregistered component, without namespaces.
std::string ClassName(const Component& component) {
  const char* mangled = typeid(component).name();
  int status = 0;
  // The demangled text is allocated with malloc, so it must go back through free. On failure the
  // pointer is null, which free accepts, and the raw name is used.
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
  std::free(demangled);
  // For "a::b::Foo" the last "::" is at 4, so the text from 6 on, "Foo", is returned.
  const auto colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// The parts are views into the caller's text and must not outlive it. There is at least one part:
// "" gives one empty part, which lets Find call back() freely. The <= keeps the empty part after a
// trailing slash, so "a/" gives "a" and "".
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    parts.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

}  // namespace

SceneObject::SceneObject() = default;
SceneObject::~SceneObject() {
  // Children and components that outlive us (held by Refs) must not point back here.
  for (auto& c : components_) c->gameObject_ = nullptr;
}

Ref<Transform> SceneObject::transform() const {
  if (transform_ == nullptr || components_.empty()) return nullptr;
  // This Ref shares ownership with the component in slot 0 but points at the Transform, so no cast
  // is needed.
  return Ref<Transform>(std::shared_ptr<Transform>(components_.front(), transform_));
}

SceneObject* SceneObject::ParentObject() const {
  if (transform_ == nullptr || transform_->parent_ == nullptr) return nullptr;
  return transform_->parent_->gameObject_;
}

void SceneObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  // A detached object only records the flag; no lifecycle calls follow from it here.
  if (live_) EngineWorld::UpdateActivation(*this);
}

Ref<Component> SceneObject::AddComponent(std::string_view typeName) {
  const ComponentType* type = TypeRegistry::Find(typeName);
  // A registered type without a create function is treated like an unknown one.
  if (type == nullptr || !type->create) {
    Log::Error("AddComponent: unknown component type '{}' on '{}'", typeName, name);
    return nullptr;
  }
  return AddComponentInstance(type->create());
}

Ref<Component> SceneObject::AddComponentInstance(std::shared_ptr<Component> component) {
  // A component has a single raw back-pointer, so it can belong to only one object. One that is
  // already attached or destroyed is refused.
  if (!component || component->gameObject_ != nullptr || component->IsDestroyed() || IsDestroyed()) {
    Log::Error("AddComponent: the component cannot be added to '{}'", name);
    return nullptr;
  }
  if (const ComponentType* type = TypeRegistry::TypeOf(*component)) {
    component->typeName_ = type->name;
  } else {
    component->typeName_ = ClassName(*component);
  }
  if (auto* newTransform = dynamic_cast<Transform*>(component.get())) {
    // A transform subclass (RectTransform) replaces a plain Transform, keeping pose and tree.
    Transform* old = transform_;
    // Only an exact plain Transform can be replaced, and only by a subclass. A RectTransform over
    // a Transform passes; a second RectTransform, or a plain Transform over anything, is refused.
    // The typeid test is needed because a dynamic_cast would accept subclasses too.
    if (old == nullptr || typeid(*old) != typeid(Transform) || typeid(*newTransform) == typeid(Transform)) {
      Log::Error("AddComponent: '{}' already has a transform", name);
      return nullptr;
    }
    newTransform->localPosition_ = old->localPosition_;
    newTransform->localRotation_ = old->localRotation_;
    newTransform->localScale_ = old->localScale_;
    newTransform->parent_ = old->parent_;
    newTransform->children_ = std::move(old->children_);
    old->children_.clear();
    // The children's raw parent pointers must move to the new transform, or they would still point
    // at the retired one. The parent's own list holds objects rather than transforms, so it needs
    // no change.
    for (auto& child : newTransform->children_) child->transform_->parent_ = newTransform;
    newTransform->gameObject_ = this;
    // Keeps the old transform alive after its slot is overwritten, since the lines below still
    // write to it. It then goes to the graveyard instead of being freed here.
    std::shared_ptr<Component> previous = components_.front();
    components_.front() = component;
    transform_ = newTransform;
    old->gameObject_ = nullptr;
    old->parent_ = nullptr;
    ObjectAccess::MarkDestroyed(*old);
    EngineWorld::graveyard_.push_back(std::move(previous));
  } else {
    component->gameObject_ = this;
    components_.push_back(component);
  }
  Ref<Component> added(component);
  if (live_) {
    EngineWorld::AddToFrameList(*component);
    // On an inactive object Awake is not called here. The active flag is tested again after Awake,
    // which may have deactivated the object. A disabled component still gets Awake but is not
    // enabled.
    if (activeInHierarchy_) {
      component->awoken_ = true;
      EngineWorld::Guard(*component, "Awake", [&] { component->Awake(); });
      if (activeInHierarchy_ && component->enabled_) EngineWorld::EnableComponent(*component);
    }
  }
  return added;
}

// Walks up the registered base types, so a base class name also finds a derived component. The
// TypeName() test covers components that are not registered.
Ref<Component> SceneObject::GetComponent(std::string_view typeName) const {
  for (const auto& c : components_) {
    for (const ComponentType* t = TypeRegistry::TypeOf(*c); t != nullptr; t = t->base) {
      if (t->name == typeName) return Ref<Component>(c);
    }
    if (c->TypeName() == typeName) return Ref<Component>(c);
  }
  return nullptr;
}

void SceneObject::CollectHierarchy(std::vector<SceneObject*>& out, bool includeInactive) const {
  // An inactive object cuts off its whole subtree, as nothing below it can be active. Detached
  // objects are not active in a hierarchy, so they are collected only with includeInactive.
  if (!includeInactive && !activeInHierarchy_) return;
  out.push_back(const_cast<SceneObject*>(this));
  if (transform_ == nullptr) return;
  for (const auto& child : transform_->children_) child->CollectHierarchy(out, includeInactive);
}

std::vector<SceneObject*> SceneObject::Hierarchy(bool includeInactive) const {
  std::vector<SceneObject*> out;
  CollectHierarchy(out, includeInactive);
  return out;
}

std::shared_ptr<Transform> SceneObject::MakeTransform(TransformKind kind) {
  if (kind == TransformKind::Rect) {
    if (const ComponentType* rect = TypeRegistry::Find("RectTransform"); rect != nullptr && rect->create) {
      // The cast yields null if the registered entry makes something other than a Transform, and
      // the fallback is used then.
      if (auto made = std::dynamic_pointer_cast<Transform>(rect->create())) return made;
    }
    Log::Warning("RectTransform is not registered; using a plain Transform");
  }
  return std::make_shared<Transform>();
}

// The transform must not be null. The back-pointer and transform_ are raw; components_ holds the
// ownership.
Ref<SceneObject> SceneObject::Make(std::string objectName, Scene* scene, std::shared_ptr<Transform> transform,
                                   bool detached) {
  auto object = std::make_shared<SceneObject>();
  object->name = std::move(objectName);
  if (const ComponentType* type = TypeRegistry::TypeOf(*transform)) {
    transform->typeName_ = type->name;
  } else {
    transform->typeName_ = ClassName(*transform);
  }
  transform->gameObject_ = object.get();
  object->transform_ = transform.get();
  object->components_.push_back(std::move(transform));
  if (detached) return Ref<SceneObject>(object);
  // The target is the given scene, else the one being built, else the active one. If there is
  // none, a new "Untitled" scene is made, which is loaded and active at once.
  Scene* target = scene;
  if (target == nullptr) target = SceneManager::buildingScene_;
  if (target == nullptr) target = SceneManager::GetActiveScene();
  if (target == nullptr) target = SceneManager::CreateScene("Untitled");
  object->scene_ = target;
  target->roots_.push_back(object);
  // In a scene that is not loaded yet the object waits among the roots until SceneManager::Build
  // brings them all to life.
  if (target->state_ == Scene::State::Loaded) EngineWorld::MakeHierarchyLive(*object);
  return Ref<SceneObject>(object);
}

Ref<SceneObject> SceneObject::Create(std::string objectName, Scene* scene, TransformKind kind) {
  return Make(std::move(objectName), scene, MakeTransform(kind), false);
}

Ref<SceneObject> SceneObject::CreateDetached(std::string objectName, TransformKind kind) {
  return Make(std::move(objectName), nullptr, MakeTransform(kind), true);
}

void SceneObject::MakeLive(const Ref<Transform>& parent, Scene* scene) {
  // A root created in a scene still being built is not live but already has a scene_, so this
  // check turns it away too.
  if (live_ || scene_ != nullptr || IsDestroyed() || transform_ == nullptr || transform_->parent_ != nullptr) {
    Log::Error("MakeLive: '{}' is not a detached root", name);
    return;
  }
  if (parent) {
    if (!parent->gameObject_->live_) {
      Log::Error("MakeLive: the parent of '{}' is not live", name);
      return;
    }
    // With a parent, the object does not join a scene's roots here; the rest is left to SetParent,
    // and false keeps the local pose.
    transform_->SetParent(parent, false);
    return;
  }
  Scene* target = scene;
  if (target == nullptr) target = SceneManager::buildingScene_;
  if (target == nullptr) target = SceneManager::GetActiveScene();
  if (target == nullptr) target = SceneManager::CreateScene("Untitled");
  auto self = std::static_pointer_cast<SceneObject>(shared_from_this());
  // Inactive objects must be included: nothing in a detached hierarchy is active yet, so
  // Hierarchy(false) would be empty and no scene_ would be set.
  for (SceneObject* o : Hierarchy(true)) o->scene_ = target;
  target->roots_.push_back(self);
  if (target->state_ == Scene::State::Loaded) EngineWorld::MakeHierarchyLive(*this);
}

Ref<SceneObject> SceneObject::FindWithTag(std::string_view value) {
  // Entries can be null, so each one is tested before use.
  for (SceneObject* o : EngineWorld::liveObjects_) {
    if (o != nullptr && o->activeInHierarchy_ && o->tag == value) return Ref<SceneObject>(o);
  }
  return nullptr;
}

std::vector<Ref<SceneObject>> SceneObject::FindGameObjectsWithTag(std::string_view value) {
  std::vector<Ref<SceneObject>> found;
  for (SceneObject* o : EngineWorld::liveObjects_) {
    if (o != nullptr && o->activeInHierarchy_ && o->tag == value) found.emplace_back(o);
  }
  return found;
}

// Looks for an object named like the last part, then compares parents with the earlier parts.
// "/a/b" becomes "a" and "b": an object b matches if its parent is a and a has no parent. Without
// the leading slash, a may sit at any depth. The first match in the live list wins.
Ref<SceneObject> SceneObject::Find(std::string_view nameOrPath) {
  const bool anchored = !nameOrPath.empty() && nameOrPath.front() == '/';
  if (anchored) nameOrPath.remove_prefix(1);
  const auto parts = SplitPath(nameOrPath);
  for (SceneObject* o : EngineWorld::liveObjects_) {
    if (o == nullptr || !o->activeInHierarchy_ || o->name != parts.back()) continue;
    // Walk up, matching the path from its end.
    const SceneObject* at = o;
    bool matches = true;
    for (std::size_t i = parts.size() - 1; i > 0; --i) {
      at = at->ParentObject();
      if (at == nullptr || at->name != parts[i - 1]) {
        matches = false;
        break;
      }
    }
    // After the walk, at is the object matching the first part, so an anchored path needs it to be
    // a root.
    if (matches && (!anchored || at->ParentObject() == nullptr)) return Ref<SceneObject>(o);
  }
  return nullptr;
}

const std::vector<SceneObject*>& SceneObject::LiveObjects() { return EngineWorld::liveObjects_; }

}  // namespace quarvel
