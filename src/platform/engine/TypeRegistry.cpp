/*
 * Maps component types to their descriptions by name and by C++ type, and finds methods and fields
 * through them. One Storage object owns the entries, and both maps point into it. Lookups by
 * component start from its runtime type and follow the base pointers, so a derived type needs to
 * list only what it adds.
 */
#include "platform/engine/TypeRegistry.h"

#include <deque>
#include <map>
#include <unordered_map>

#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"

namespace quarvel {

struct TypeRegistry::Storage {
  std::deque<ComponentType> entries;  // deque: stored entries never move
  std::map<std::string, ComponentType*, std::less<>> byName;
  std::unordered_map<std::type_index, ComponentType*> byType;

  // Registers the built-in types through Insert directly, because Entries() is still constructing
  // this object and must not be re-entered. Component goes first, as Transform's base points to
  // its stored entry.
  Storage() {
    ComponentType component;
    component.name = "Component";
    component.type = typeid(Component);
    const ComponentType& base = Insert(std::move(component));

    ComponentType transform;
    transform.name = "Transform";
    transform.type = typeid(Transform);
    transform.create = [] { return std::make_shared<Transform>(); };
    transform.base = &base;
    auto method = [](std::string name, void (Transform::*f)()) {
      MethodInfo m;
      m.name = std::move(name);
      // The wrapped methods take no parameter, so the argument is ignored, and a component that is
      // not a Transform is left untouched.
      m.call = [f](Component& c, const Argument&) {
        if (auto* t = dynamic_cast<Transform*>(&c)) (t->*f)();
      };
      return m;
    };
    transform.methods.push_back(method("SetAsFirstSibling", &Transform::SetAsFirstSibling));
    transform.methods.push_back(method("SetAsLastSibling", &Transform::SetAsLastSibling));
    transform.methods.push_back(method("DetachChildren", &Transform::DetachChildren));
    Insert(std::move(transform));
  }

  // A repeated name overwrites the existing entry in place, so base pointers and references handed
  // out earlier stay valid and see the new contents.
  const ComponentType& Insert(ComponentType type) {
    if (auto it = byName.find(type.name); it != byName.end()) {
      ComponentType* existing = it->second;
      // The new description may carry another C++ type, so the old type key is dropped before the
      // entry is overwritten.
      byType.erase(existing->type);
      *existing = std::move(type);
      byType[existing->type] = existing;
      return *existing;
    }
    entries.push_back(std::move(type));
    ComponentType* stored = &entries.back();
    // `type` has been moved from by now, so the keys are taken from the stored entry.
    byName[stored->name] = stored;
    byType[stored->type] = stored;
    return *stored;
  }
};

// Built on first use: component types register from static initialisers in other files, which
// may run before any static of this file would be constructed.
TypeRegistry::Storage& TypeRegistry::Entries() {
  static Storage storage;
  return storage;
}

const ComponentType& TypeRegistry::Add(ComponentType type) { return Entries().Insert(std::move(type)); }

const ComponentType* TypeRegistry::Find(std::string_view name) {
  auto& s = Entries();
  auto it = s.byName.find(name);
  return it != s.byName.end() ? it->second : nullptr;
}

const ComponentType* TypeRegistry::Find(std::type_index type) {
  auto& s = Entries();
  auto it = s.byType.find(type);
  return it != s.byType.end() ? it->second : nullptr;
}

// typeid gives the object's exact runtime type. An unregistered subclass yields null, even when
// its base is registered.
const ComponentType* TypeRegistry::TypeOf(const Component& component) {
  return Find(std::type_index(typeid(component)));
}

// Goes from the derived type to its bases, so a derived method hides a base method of the same
// name.
const MethodInfo* TypeRegistry::FindMethod(const ComponentType& type, std::string_view name) {
  for (const ComponentType* t = &type; t != nullptr; t = t->base) {
    for (const auto& m : t->methods) {
      if (m.name == name) return &m;
    }
  }
  return nullptr;
}

const MethodInfo* TypeRegistry::FindMethod(const Component& component, std::string_view name) {
  const ComponentType* type = TypeOf(component);
  return type != nullptr ? FindMethod(*type, name) : nullptr;
}

// An exact parameter match anywhere in the chain beats a nearer method that matches by name only.
// If the derived type's method takes another kind and the base's takes the wanted one, the base's
// is returned. The name alone decides when no kind matches.
const MethodInfo* TypeRegistry::FindMethod(const Component& component, std::string_view name, ArgumentKind parameter) {
  const ComponentType* type = TypeOf(component);
  if (type == nullptr) return nullptr;
  for (const ComponentType* t = type; t != nullptr; t = t->base) {
    for (const auto& m : t->methods) {
      if (m.name == name && m.parameter == parameter) return &m;
    }
  }
  return FindMethod(*type, name);
}

// Releases the fields of the component's own type first, then those of each base. Does nothing for
// an unregistered type.
void TypeRegistry::ReleaseFields(Component& component) {
  for (const ComponentType* t = TypeOf(component); t != nullptr; t = t->base) {
    for (const auto& field : t->fields) field->Release(component);
  }
}

std::vector<std::string> TypeRegistry::Names() {
  std::vector<std::string> names;
  for (const auto& [name, type] : Entries().byName) names.push_back(name);
  return names;
}

}  // namespace quarvel
