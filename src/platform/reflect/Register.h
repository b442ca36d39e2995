// The builder every component's source file uses to enter its type into the engine's type
// registry, with the fields scenes and templates author and the methods UI events, delayed calls
// and routines reach by name:
//   const bool kRegistered = reflect::Register<Spinner>("Spinner").Base<Component>()
//       .Field("speed", &Spinner::speed).Method("Show", &Spinner::Show);
// Registrations run from static initialisers (link such libraries whole) or from an explicit
// call; either way the registry owns what is built here. Field kinds: bool, integers, float,
// double, std::string, enums (by number, or by name with RegisterEnum), Vector2/3/4, Quaternion
// (Euler degrees or x/y/z/w), Color ([r,g,b,a] or "#RRGGBBAA"), Rect, Ref<T> to scene objects,
// transforms, components and assets, std::vector of those, Event<...> with persistent calls, and
// plain structs registered with RegisterStruct, and std::optional of any of these (absent unless
// authored). Main thread only after start-up.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/reflect/Context.h"

namespace quarvel::reflect {

using Json = nlohmann::json;

// ---- Type traits for the field kinds

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Target = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
  using Element = T;
};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Value = T;
};
template <class T>
struct IsEvent : std::false_type {};
template <>
struct IsEvent<Event<>> : std::true_type {
  static constexpr bool kHasArgument = false;
  using First = void;
};
template <class A, class... Rest>
struct IsEvent<Event<A, Rest...>> : std::true_type {
  static constexpr bool kHasArgument = true;
  using First = A;
};

// Values copied as they are: they hold no references.
template <class T>
inline constexpr bool kIsPlainValue =
    std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> || std::is_same_v<T, Vector2> ||
    std::is_same_v<T, Vector3> || std::is_same_v<T, Vector4> || std::is_same_v<T, Quaternion> ||
    std::is_same_v<T, Rect>;

template <class T>
struct IsPlainVector : std::false_type {};
template <class T, class A>
struct IsPlainVector<std::vector<T, A>> : std::bool_constant<kIsPlainValue<T>> {};

// The argument kind a method parameter or event argument of type A is passed as.
template <class A>
constexpr ArgumentKind KindOf() {
  using D = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<D, bool>) {
    return ArgumentKind::Bool;
  } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
    return ArgumentKind::Int;
  } else if constexpr (std::is_floating_point_v<D>) {
    return ArgumentKind::Float;
  } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
    return ArgumentKind::String;
  } else if constexpr (IsRef<D>::value) {
    return ArgumentKind::Object;
  } else {
    return ArgumentKind::None;
  }
}

class StructField;

// ---- Non-template workers (Values.cpp); the templates below only dispatch to them.
namespace detail {

[[nodiscard]] bool IsNull(const Json& value);
[[nodiscard]] Status LoadBool(bool& out, const Json& value, LoadContext& context);
[[nodiscard]] Status LoadInteger(std::int64_t& out, std::int64_t min, std::uint64_t max, const Json& value,
                                 LoadContext& context);
[[nodiscard]] Status LoadDouble(double& out, const Json& value, LoadContext& context);
[[nodiscard]] Status LoadString(std::string& out, const Json& value, LoadContext& context);
[[nodiscard]] Status LoadFloats(float* out, int count, const Json& value, LoadContext& context);
[[nodiscard]] Status LoadQuaternion(Quaternion& out, const Json& value, LoadContext& context);
[[nodiscard]] Status LoadColor(Color& out, const Json& value, LoadContext& context);
[[nodiscard]] Status LoadRect(Rect& out, const Json& value, LoadContext& context);
// A member of the enum: by name, or by a number that is a named member's (any number of the
// underlying type, from `min` to `max`, when the enum has no names).
[[nodiscard]] Status LoadEnum(std::int64_t& out, std::type_index type, std::int64_t min, std::uint64_t max,
                              const Json& value, LoadContext& context);
// Checks that `value` is an array (or null, which counts as empty) and gives its length.
[[nodiscard]] Status ArraySize(std::size_t& out, const Json& value, LoadContext& context);
[[nodiscard]] const Json& ArrayElement(const Json& value, std::size_t index);

// A Ref<T> field: `convert` turns a found object into a T (none when it is not one), `assign`
// stores the result. Scene references resolve after the whole file is built; asset and template
// references at once.
struct RefSlot {
  std::type_index type;
  std::string typeName;
  Ref<Object> (*convert)(const Ref<Object>&);
  std::function<void(Ref<Object>)> assign;
};
[[nodiscard]] Status LoadReference(RefSlot slot, const Json& value, LoadContext& context);

[[nodiscard]] Status LoadStruct(void* object, std::type_index type, const Json& value, LoadContext& context);
void CopyStruct(const void* from, void* to, std::type_index type, CloneContext& context);
void ReleaseStruct(void* object, std::type_index type);

// Persistent calls of an event whose first argument has kind `eventArgument` (None for none).
[[nodiscard]] Status LoadPersistentCalls(std::vector<PersistentCall>& out, ArgumentKind eventArgument,
                                         const Json& value, LoadContext& context);

std::string TypeNameOf(std::type_index type);
void AddType(ComponentType type, std::optional<std::type_index> base);
// Gives every component the bindable SetActive(bool) and SetEnabled(bool) (idempotent).
void AddComponentMethods();
void AddStructType(std::type_index type, std::string name, std::vector<std::shared_ptr<StructField>> fields);
void AddEnumNames(std::type_index type, std::vector<std::pair<std::string, std::int64_t>> names);
void AddAssetResolver(std::string prefix, std::type_index type,
                      std::function<Result<Ref<Object>>(const std::string&)> resolve);

// Converts a found object into a T: itself when it is one; for component types, a scene object
// gives its first component of that type.
template <class T>
Ref<Object> ConvertTo(const Ref<Object>& found) {
  if (found.IsNone()) return {};
  if (Ref<T> direct = found.As<T>(); !direct.IsNone()) return direct;
  if constexpr (std::is_base_of_v<Component, T>) {
    if (Ref<SceneObject> object = found.As<SceneObject>(); !object.IsNone()) {
      if constexpr (std::is_base_of_v<Transform, T>) {
        return object->transform().template As<T>();
      } else {
        return object->template GetComponent<T>();
      }
    }
  }
  return {};
}

}  // namespace detail

// ---- Loading and copying one value of a field kind

template <class T>
Status LoadValue(T& out, const Json& value, LoadContext& context);
template <class T>
void CopyValue(const T& from, T& to, CloneContext& context);
// Drops the references a value holds (for destroyed components).
template <class T>
void ReleaseValue(T& value);

template <class T>
Status LoadValue(T& out, const Json& value, LoadContext& context) {
  if constexpr (std::is_same_v<T, bool>) {
    return detail::LoadBool(out, value, context);
  } else if constexpr (std::is_integral_v<T>) {
    std::int64_t number = 0;
    Status loaded = detail::LoadInteger(number, static_cast<std::int64_t>(std::numeric_limits<T>::min()),
                                        static_cast<std::uint64_t>(std::numeric_limits<T>::max()), value, context);
    if (loaded) out = static_cast<T>(number);
    return loaded;
  } else if constexpr (std::is_floating_point_v<T>) {
    double number = 0.0;
    Status loaded = detail::LoadDouble(number, value, context);
    // A double beyond the field's type has no value of it (1e308 in a float).
    if (loaded && std::abs(number) > static_cast<double>(std::numeric_limits<T>::max())) {
      return context.Fail("the number " + std::to_string(number) + " is out of range");
    }
    if (loaded) out = static_cast<T>(number);
    return loaded;
  } else if constexpr (std::is_enum_v<T>) {
    std::int64_t number = 0;
    using Underlying = std::underlying_type_t<T>;
    Status loaded = detail::LoadEnum(
        number, std::type_index(typeid(T)), static_cast<std::int64_t>(std::numeric_limits<Underlying>::min()),
        static_cast<std::uint64_t>(std::numeric_limits<Underlying>::max()), value, context);
    if (loaded) out = static_cast<T>(number);
    return loaded;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return detail::LoadString(out, value, context);
  } else if constexpr (std::is_same_v<T, Vector2>) {
    return detail::LoadFloats(&out.x, 2, value, context);
  } else if constexpr (std::is_same_v<T, Vector3>) {
    return detail::LoadFloats(&out.x, 3, value, context);
  } else if constexpr (std::is_same_v<T, Quaternion>) {
    return detail::LoadQuaternion(out, value, context);
  } else if constexpr (std::is_same_v<T, Vector4>) {
    // Vector4 and Color are one type: [r,g,b,a], {"x".."w"} or {"r".."a"}, or "#RRGGBBAA".
    return detail::LoadColor(out, value, context);
  } else if constexpr (std::is_same_v<T, Rect>) {
    return detail::LoadRect(out, value, context);
  } else if constexpr (IsRef<T>::value) {
    using Target = typename IsRef<T>::Target;
    T* slot = &out;
    return detail::LoadReference(
        detail::RefSlot{std::type_index(typeid(Target)), detail::TypeNameOf(std::type_index(typeid(Target))),
                        &detail::ConvertTo<Target>, [slot](Ref<Object> found) { *slot = found.As<Target>(); }},
        value, context);
  } else if constexpr (IsOptional<T>::value) {
    // An optional field is absent while not authored (or authored as null), present otherwise,
    // even when what is authored is an empty list.
    if (detail::IsNull(value)) {
      out.reset();
      return OkStatus();
    }
    out.emplace();
    return LoadValue(*out, value, context);
  } else if constexpr (IsVector<T>::value) {
    std::size_t size = 0;
    if (Status sized = detail::ArraySize(size, value, context); !sized) return sized;
    // Sized once, before any element loads: deferred reference fix-ups point into the elements.
    out.clear();
    out.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
      FieldScope element(context, i);
      if constexpr (std::is_same_v<typename IsVector<T>::Element, bool>) {
        bool flag = false;  // std::vector<bool> has no bool& to load into
        if (Status loaded = LoadValue(flag, detail::ArrayElement(value, i), context); !loaded) return loaded;
        out[i] = flag;
      } else {
        if (Status loaded = LoadValue(out[i], detail::ArrayElement(value, i), context); !loaded) return loaded;
      }
    }
    return OkStatus();
  } else if constexpr (IsEvent<T>::value) {
    constexpr ArgumentKind kEventArgument = [] {
      if constexpr (IsEvent<T>::kHasArgument) {
        return KindOf<typename IsEvent<T>::First>();
      } else {
        return ArgumentKind::None;
      }
    }();
    return detail::LoadPersistentCalls(out.persistent, kEventArgument, value, context);
  } else if constexpr (std::is_class_v<T>) {
    return detail::LoadStruct(&out, std::type_index(typeid(T)), value, context);
  } else {
    static_assert(std::is_class_v<T>, "this field type cannot be authored");
    return OkStatus();
  }
}

template <class T>
void CopyValue(const T& from, T& to, CloneContext& context) {
  if constexpr (IsRef<T>::value) {
    to = context.Remap(from);
  } else if constexpr (IsOptional<T>::value) {
    if (!from) {
      to.reset();
      return;
    }
    to.emplace();
    CopyValue(*from, *to, context);
  } else if constexpr (IsPlainVector<T>::value) {
    to = from;
  } else if constexpr (IsVector<T>::value) {
    to.clear();
    to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) CopyValue(from[i], to[i], context);
  } else if constexpr (IsEvent<T>::value) {
    // Listeners added in code belong to the original; only the authored calls are copied.
    to.persistent = from.persistent;
    for (PersistentCall& call : to.persistent) {
      call.target = context.Remap(call.target);
      if (auto* object = std::get_if<Ref<Object>>(&call.argument)) *object = context.Remap(*object);
    }
  } else if constexpr (kIsPlainValue<T>) {
    to = from;
  } else {
    detail::CopyStruct(&from, &to, std::type_index(typeid(T)), context);
  }
}

template <class T>
void ReleaseValue(T& value) {
  if constexpr (IsRef<T>::value) {
    value.Reset();
  } else if constexpr (IsOptional<T>::value) {
    if (value) ReleaseValue(*value);
  } else if constexpr (IsVector<T>::value) {
    // Plain values stay readable on a destroyed component; only what may hold references goes.
    if constexpr (!kIsPlainValue<typename IsVector<T>::Element>) {
      for (auto& element : value) ReleaseValue(element);
      value.clear();
    }
  } else if constexpr (IsEvent<T>::value) {
    value.persistent.clear();
    value.RemoveAllListeners();
  } else if constexpr (std::is_class_v<T> && !kIsPlainValue<T>) {
    detail::ReleaseStruct(&value, std::type_index(typeid(T)));
  }
}

// ---- Field operations

// A data member of a component.
template <class C, class T>
class MemberField final : public FieldOps {
 public:
  MemberField(std::string name, T C::*member) : name_(std::move(name)), member_(member) {}
  [[nodiscard]] const std::string& name() const override { return name_; }

  Status Load(Component& component, const Json& value, LoadContext& context) const override {
    return LoadValue(static_cast<C&>(component).*member_, value, context);
  }
  void Copy(const Component& from, Component& to, CloneContext& context) const override {
    CopyValue(static_cast<const C&>(from).*member_, static_cast<C&>(to).*member_, context);
  }
  void Release(Component& component) const override { ReleaseValue(static_cast<C&>(component).*member_); }

 private:
  std::string name_;
  T C::*member_;
};

// One field of a registered plain struct; `object` points at the struct.
class StructField {
 public:
  virtual ~StructField() = default;
  [[nodiscard]] virtual const std::string& name() const = 0;
  virtual Status Load(void* object, const Json& value, LoadContext& context) const = 0;
  virtual void Copy(const void* from, void* to, CloneContext& context) const = 0;
  virtual void Release(void* object) const = 0;
};

template <class S, class T>
class StructMember final : public StructField {
 public:
  StructMember(std::string name, T S::*member) : name_(std::move(name)), member_(member) {}
  [[nodiscard]] const std::string& name() const override { return name_; }
  Status Load(void* object, const Json& value, LoadContext& context) const override {
    return LoadValue(static_cast<S*>(object)->*member_, value, context);
  }
  void Copy(const void* from, void* to, CloneContext& context) const override {
    CopyValue(static_cast<const S*>(from)->*member_, static_cast<S*>(to)->*member_, context);
  }
  void Release(void* object) const override { ReleaseValue(static_cast<S*>(object)->*member_); }

 private:
  std::string name_;
  T S::*member_;
};

// A value behind a getter and a setter (a setter that must not notify, for instance).
template <class C, class T>
class PropertyField final : public FieldOps {
 public:
  PropertyField(std::string name, std::function<T(const C&)> get, std::function<void(C&, T)> set)
      : name_(std::move(name)), get_(std::move(get)), set_(std::move(set)) {}
  [[nodiscard]] const std::string& name() const override { return name_; }

  Status Load(Component& component, const Json& value, LoadContext& context) const override {
    static_assert(!IsRef<T>::value && !IsVector<T>::value, "reference properties are not supported; use a field");
    C& owner = static_cast<C&>(component);
    T loaded = get_(owner);
    Status status = LoadValue(loaded, value, context);
    if (status) set_(owner, std::move(loaded));
    return status;
  }
  void Copy(const Component& from, Component& to, CloneContext& context) const override {
    T copy = get_(static_cast<const C&>(from));
    T value = copy;
    CopyValue(copy, value, context);
    set_(static_cast<C&>(to), std::move(value));
  }

 private:
  std::string name_;
  std::function<T(const C&)> get_;
  std::function<void(C&, T)> set_;
};

// ---- Methods

namespace detail {

// Converts an event or authored argument to a parameter of type A; nullopt when it cannot.
template <class A>
std::optional<std::remove_cvref_t<A>> ArgumentAs(const Argument& argument) {
  using D = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<D, bool>) {
    if (auto* b = std::get_if<bool>(&argument)) return *b;
    if (auto* i = std::get_if<int>(&argument)) return *i != 0;
    if (std::holds_alternative<std::monostate>(argument)) return false;
  } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
    if (auto* i = std::get_if<int>(&argument)) return static_cast<D>(*i);
    if (auto* f = std::get_if<float>(&argument)) return static_cast<D>(static_cast<long long>(std::lround(*f)));
    if (auto* b = std::get_if<bool>(&argument)) return static_cast<D>(*b ? 1 : 0);
    if (std::holds_alternative<std::monostate>(argument)) return D{};
  } else if constexpr (std::is_floating_point_v<D>) {
    if (auto* f = std::get_if<float>(&argument)) return static_cast<D>(*f);
    if (auto* i = std::get_if<int>(&argument)) return static_cast<D>(*i);
    if (std::holds_alternative<std::monostate>(argument)) return D{};
  } else if constexpr (std::is_same_v<D, std::string>) {
    if (auto* s = std::get_if<std::string>(&argument)) return *s;
    if (std::holds_alternative<std::monostate>(argument)) return std::string();
  } else if constexpr (IsRef<D>::value) {
    using Target = typename IsRef<D>::Target;
    if (auto* o = std::get_if<Ref<Object>>(&argument)) return ConvertTo<Target>(*o).template As<Target>();
    if (std::holds_alternative<std::monostate>(argument)) return D{};
  }
  return std::nullopt;
}

void ReportBadArgument(std::string_view typeName, std::string_view method);

template <class M>
struct MethodTraits;
template <class R, class Owner, class... Args>
struct MethodTraits<R (Owner::*)(Args...)> {
  using Result = R;
  using Class = Owner;
  static constexpr std::size_t kArity = sizeof...(Args);
  using Params = std::tuple<Args...>;
};
template <class R, class Owner, class... Args>
struct MethodTraits<R (Owner::*)(Args...) const> : MethodTraits<R (Owner::*)(Args...)> {};

}  // namespace detail

// ---- The builders

template <class C>
class Register {
  static_assert(std::is_base_of_v<Component, C>, "Register<C>: C must be a Component");

 public:
  explicit Register(std::string name) : type_(MakeType(std::move(name))) {}
  ~Register() { detail::AddType(std::move(type_), base_); }
  Register(const Register&) = delete;
  Register& operator=(const Register&) = delete;

  // The registered base whose fields and methods this type also has (Component when not given).
  template <class B>
  Register& Base() {
    static_assert(std::is_base_of_v<B, C>, "Base<B>: B must be a base of the registered type");
    base_ = std::type_index(typeid(B));
    return *this;
  }

  template <class T, class Owner>
  Register& Field(std::string name, T Owner::*member) {
    static_assert(std::is_base_of_v<Owner, C>, "Field: the member must belong to the registered type");
    type_.fields.push_back(std::make_shared<MemberField<C, T>>(std::move(name), static_cast<T C::*>(member)));
    return *this;
  }

  // A value read and written through functions, e.g. `.Property("isOn", &Toggle::isOn,
  // &Toggle::SetIsOnWithoutNotify)`; getter `T (C::*)() const`, setter `void (C::*)(T)`.
  template <class G, class S>
  Register& Property(std::string name, G getter, S setter) {
    using T = std::remove_cvref_t<typename detail::MethodTraits<G>::Result>;
    std::function<T(const C&)> get = [getter](const C& c) { return (c.*getter)(); };
    std::function<void(C&, T)> set = [setter](C& c, T value) { (c.*setter)(std::move(value)); };
    type_.fields.push_back(std::make_shared<PropertyField<C, T>>(std::move(name), std::move(get), std::move(set)));
    return *this;
  }

  // A method with no parameter or one (bool, an integer or enum, float, std::string, a Ref);
  // its result is dropped, except a Routine, which is started on the component (and also
  // offered to StartCoroutine by name).
  template <class M>
  Register& Method(std::string name, M method) {
    using Traits = detail::MethodTraits<M>;
    using R = typename Traits::Result;
    static_assert(std::is_base_of_v<typename Traits::Class, C>, "Method: must belong to the registered type");
    static_assert(Traits::kArity <= 1, "Method: bindable methods take at most one parameter");
    // A Routine method gives its routine back; any other result is dropped.
    using Out = std::conditional_t<std::is_same_v<R, Routine>, std::optional<Routine>, bool>;
    MethodInfo info;
    info.name = std::move(name);
    std::function<Out(Component&, const Argument&)> invoke;
    if constexpr (Traits::kArity == 0) {
      info.parameter = ArgumentKind::None;
      invoke = [method](Component& component, const Argument&) -> Out {
        C* self = dynamic_cast<C*>(&component);
        if (self == nullptr) return Out{};
        if constexpr (std::is_same_v<R, Routine>) {
          return Out((self->*method)());
        } else {
          (void)(self->*method)();
          return true;
        }
      };
    } else {
      using A = std::tuple_element_t<0, typename Traits::Params>;
      static_assert(KindOf<A>() != ArgumentKind::None, "Method: unsupported parameter type");
      info.parameter = KindOf<A>();
      invoke = [method, typeName = type_.name, methodName = info.name](Component& component,
                                                                       const Argument& argument) -> Out {
        C* self = dynamic_cast<C*>(&component);
        if (self == nullptr) return Out{};
        auto value = detail::ArgumentAs<A>(argument);
        if (!value) {
          detail::ReportBadArgument(typeName, methodName);
          return Out{};
        }
        if constexpr (std::is_same_v<R, Routine>) {
          return Out((self->*method)(std::move(*value)));
        } else {
          (void)(self->*method)(std::move(*value));
          return true;
        }
      };
    }
    if constexpr (std::is_same_v<R, Routine>) {
      info.routine = invoke;
      info.call = [invoke](Component& component, const Argument& argument) {
        std::optional<Routine> routine = invoke(component, argument);
        if (routine) component.StartCoroutine(std::move(*routine));
      };
    } else {
      info.call = [invoke](Component& component, const Argument& argument) { (void)invoke(component, argument); };
    }
    type_.methods.push_back(std::move(info));
    return *this;
  }

  // Lets the registration stand as `const bool kRegistered = Register<...>(...)...;`.
  operator bool() const { return true; }  // NOLINT(google-explicit-constructor)

 private:
  static ComponentType MakeType(std::string name) {
    ComponentType type{std::move(name), std::type_index(typeid(C)), {}, {}, {}, nullptr};
    if constexpr (!std::is_abstract_v<C> && std::is_default_constructible_v<C>) {
      type.create = [] { return std::static_pointer_cast<Component>(std::make_shared<C>()); };
    }
    return type;
  }

  ComponentType type_;
  std::optional<std::type_index> base_ = std::type_index(typeid(Component));
};

// A plain struct used as a field (or inside a vector), with its own authored fields.
template <class S>
class RegisterStruct {
 public:
  explicit RegisterStruct(std::string name) : name_(std::move(name)) {}
  ~RegisterStruct() { detail::AddStructType(std::type_index(typeid(S)), std::move(name_), std::move(fields_)); }
  RegisterStruct(const RegisterStruct&) = delete;
  RegisterStruct& operator=(const RegisterStruct&) = delete;

  template <class T, class Owner>
  RegisterStruct& Field(std::string name, T Owner::*member) {
    static_assert(std::is_base_of_v<Owner, S>, "Field: the member must belong to the registered struct");
    fields_.push_back(std::make_shared<StructMember<S, T>>(std::move(name), static_cast<T S::*>(member)));
    return *this;
  }
  operator bool() const { return true; }  // NOLINT(google-explicit-constructor)

 private:
  std::string name_;
  std::vector<std::shared_ptr<StructField>> fields_;
};

// Names for an enum's members, so scenes may author a member by its name as well as by its value.
template <class E>
bool RegisterEnum(std::vector<std::pair<std::string, E>> names) {
  static_assert(std::is_enum_v<E>);
  std::vector<std::pair<std::string, std::int64_t>> numbers;
  numbers.reserve(names.size());
  for (auto& [name, value] : names) numbers.emplace_back(std::move(name), static_cast<std::int64_t>(value));
  detail::AddEnumNames(std::type_index(typeid(E)), std::move(numbers));
  return true;
}

// Resolves "@<prefix>/NAME" for Ref fields of asset type T ("images", "materials", "models",
// "text"). `resolve` gets NAME and returns the asset, an error, or none for "no such asset"; it
// runs on the main thread while a file loads. A later registration for the same prefix and type
// replaces the earlier one.
template <class T>
bool RegisterAssetResolver(std::string prefix, std::function<Result<Ref<T>>(const std::string& name)> resolve) {
  detail::AddAssetResolver(std::move(prefix), std::type_index(typeid(T)),
                           [resolve = std::move(resolve)](const std::string& name) -> Result<Ref<Object>> {
                             Result<Ref<T>> found = resolve(name);
                             if (!found) return found.GetError();
                             return Ref<Object>(found.Value());
                           });
  return true;
}

}  // namespace quarvel::reflect
