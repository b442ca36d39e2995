// The registry of component types: how to make one by name, its authored fields (as type-erased
// FieldOps that the reflect module implements) and its methods callable by name (UI bindings,
// Invoke, StartCoroutine by name). Types register from static initialisers of their own .cpp
// files; lookups happen on the main thread afterwards. The registry owns the entries for the run.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Ref.h"
#include "platform/engine/Fwd.h"
#include "platform/engine/Routine.h"

namespace quarvel {

// An argument passed to a method called by name: authored on an event binding, or the event's
// own value.
using Argument = std::variant<std::monostate, bool, int, float, std::string, Ref<Object>>;

enum class ArgumentKind { None = 0, Bool = 1, Int = 2, Float = 3, String = 4, Object = 5 };

struct MethodInfo {
  std::string name;
  ArgumentKind parameter = ArgumentKind::None;
  // Calls the method; `argument` is monostate when the caller has none.
  std::function<void(Component&, const Argument&)> call;
  // Set for methods that return a Routine: makes the routine without starting it.
  std::function<std::optional<Routine>(Component&, const Argument&)> routine;
};

// One authored field of a component type. Implemented by the reflect module; the engine only
// stores the operations.
class FieldOps {
 public:
  virtual ~FieldOps() = default;
  [[nodiscard]] virtual const std::string& name() const = 0;
  // Reads the field's authored value from a scene or template file.
  virtual Status Load(Component& component, const nlohmann::json& value, LoadContext& context) const = 0;
  // Copies the field from one component to another (instantiation), remapping references.
  virtual void Copy(const Component& from, Component& to, CloneContext& context) const = 0;
  // Drops the references the field holds (Refs, event bindings and listeners) once its component
  // was destroyed, so components that refer to each other (or to themselves) do not keep each
  // other alive. Fields that hold no references have nothing to drop.
  virtual void Release(Component& /*component*/) const {}
};

struct ComponentType {
  std::string name;
  std::type_index type = typeid(void);
  // Makes a fresh, detached instance; empty for types that cannot be added by name.
  std::function<std::shared_ptr<Component>()> create;
  std::vector<std::shared_ptr<FieldOps>> fields;
  std::vector<MethodInfo> methods;
  // The registered base class; its fields and methods belong to this type too.
  const ComponentType* base = nullptr;
};

class TypeRegistry {
 public:
  // Adds or replaces the entry of that name. Returns the stored entry (stable for the run).
  static const ComponentType& Add(ComponentType type);
  [[nodiscard]] static const ComponentType* Find(std::string_view name);
  [[nodiscard]] static const ComponentType* Find(std::type_index type);
  // The registered type of a component's dynamic class (none when it was never registered).
  [[nodiscard]] static const ComponentType* TypeOf(const Component& component);
  // A method of the component's type or of one of its bases, by name; nullptr when there is none.
  [[nodiscard]] static const MethodInfo* FindMethod(const Component& component, std::string_view name);
  [[nodiscard]] static const MethodInfo* FindMethod(const ComponentType& type, std::string_view name);
  // Among overloads of that name, the first whose parameter has `parameter`'s kind, else the first
  // of that name (bindings with an authored argument pick their overload this way).
  [[nodiscard]] static const MethodInfo* FindMethod(const Component& component, std::string_view name,
                                                    ArgumentKind parameter);
  [[nodiscard]] static std::vector<std::string> Names();
  // Release() of every registered field of the component's type and its bases (engine side, for
  // destroyed components at the end of the frame).
  static void ReleaseFields(Component& component);

 private:
  struct Storage;
  static Storage& Entries();
};

}  // namespace quarvel
