// Registration tables and the field kinds that need them: references by id, template or asset,
// persistent event calls, enums by name, and plain structs.
#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/reflect/Register.h"
#include "platform/reflect/Templates.h"
#include "platform/reflect/Values.h"

namespace quarvel::reflect {

// The function-local static is built on the first call, so a registration that runs during static
// initialization finds the tables ready whichever source file is initialized first.
Tables& GetTables() {
  static Tables tables;
  return tables;
}

namespace {

// Falls back to the raw name when demangling fails. The demangled buffer is allocated with malloc,
// hence the free, which also accepts the null pointer of a failed call.
std::string Demangle(const char* name) {
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string text = (status == 0 && readable != nullptr) ? readable : name;
  std::free(readable);
  // Messages name the class, not its namespaces.
  if (text.find('<') == std::string::npos) {
    // "quarvel::Door" becomes "Door". A name with template arguments is left whole, because its
    // last "::" may lie inside the angle brackets and cutting there would leave a fragment.
    if (std::size_t colon = text.rfind("::"); colon != std::string::npos) text = text.substr(colon + 2);
  }
  return text;
}

// Each phrase is written to stand before the word "argument" in the binding errors, as in "needs a
// whole-number argument".
const char* KindName(ArgumentKind kind) {
  switch (kind) {
    case ArgumentKind::None:
      return "no";
    case ArgumentKind::Bool:
      return "a true/false";
    case ArgumentKind::Int:
      return "a whole-number";
    case ArgumentKind::Float:
      return "a number";
    case ArgumentKind::String:
      return "a text";
    case ArgumentKind::Object:
      return "an object";
  }
  return "an unknown";
}

// "#id" or "#id/Component" split into its parts.
struct SceneReference {
  std::string id;
  std::string component;
};

// Needs a text that starts with '#', since the first character is dropped unchecked. "#door/Light"
// gives id "door" and component "Light"; "#door" has no slash and leaves the component empty,
// which means the object itself.
SceneReference SplitSceneReference(std::string_view text) {
  text.remove_prefix(1);
  SceneReference reference;
  std::size_t slash = text.find('/');
  reference.id = std::string(text.substr(0, slash));
  if (slash != std::string_view::npos) reference.component = std::string(text.substr(slash + 1));
  return reference;
}

// The object or component a "#id[/Component]" names in this file.
Result<Ref<Object>> FindInFile(const SceneReference& reference, LoadContext& context) {
  // Looks only among objects that already exist, so callers run this from deferred steps, once the
  // whole file has been built.
  Ref<SceneObject> object = context.FindObject(reference.id);
  if (object.IsNone()) {
    return context.Fail("dangling reference \"#" + reference.id + "\": no object has that id in this file");
  }
  if (reference.component.empty()) return Ref<Object>(object);
  Ref<Transform> transform = object->transform();
  if (!transform.IsNone() && transform->TypeName() == reference.component) return Ref<Object>(transform);
  // Exact names are tried on all components before base names. If a Lamp derived from Light is
  // listed before a plain Light, "#id/Light" still gives the plain Light.
  for (const auto& component : object->components()) {
    if (component->TypeName() == reference.component) return Ref<Object>(Ref<Component>(component));
  }
  // A base type name finds a component of a derived type, as GetComponent<Base>() would.
  for (const auto& component : object->components()) {
    for (const ComponentType* type = TypeRegistry::TypeOf(*component); type != nullptr; type = type->base) {
      if (type->name == reference.component) return Ref<Object>(Ref<Component>(component));
    }
  }
  return context.Fail("dangling reference \"#" + reference.id + "/" + reference.component + "\": object \"" +
                      reference.id + "\" has no " + reference.component + " component");
}

// "@kind/NAME" split into its parts; nullopt when malformed.
struct AssetReference {
  std::string prefix;
  std::string name;
};

// Splits at the first slash after the '@': "@icons/ui/close" gives prefix "icons" and name
// "ui/close". Both parts must have text, so "@icons/" and "@/close" give nullopt.
std::optional<AssetReference> SplitAssetReference(std::string_view text) {
  std::string_view body = text.substr(1);
  std::size_t slash = body.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == body.size()) return std::nullopt;
  return AssetReference{std::string(body.substr(0, slash)), std::string(body.substr(slash + 1))};
}

}  // namespace

namespace detail {

// Gives the name used in error messages. Registered names win, as they are the ones authors write
// in files; the demangled C++ name is the last resort.
std::string TypeNameOf(std::type_index type) {
  if (type == std::type_index(typeid(Object))) return "object";
  if (type == std::type_index(typeid(SceneObject))) return "scene object";
  if (const ComponentType* registered = TypeRegistry::Find(type)) return registered->name;
  if (auto it = GetTables().structs.find(type); it != GetTables().structs.end()) return it->second.name;
  return Demangle(type.name());
}

namespace {

MethodInfo BoolMethod(std::string name, void (*apply)(Component&, bool)) {
  MethodInfo method;
  method.name = name;
  method.parameter = ArgumentKind::Bool;
  // Captures the function pointer and the name by value, because the method table keeps this
  // closure long after BoolMethod has returned.
  method.call = [apply, name](Component& component, const Argument& argument) {
    const bool* value = std::get_if<bool>(&argument);
    if (value == nullptr) {
      Log::Error("{}: needs a true/false argument; call skipped", name);
      return;
    }
    apply(component, *value);
  };
  return method;
}

}  // namespace

void AddComponentMethods() {
  // Buttons and toggles commonly show or hide an object, or switch a behaviour on or off: offer
  // SetActive and SetEnabled to bindings on every registered component type.
  const ComponentType* base = TypeRegistry::Find(std::type_index(typeid(Component)));
  // Makes repeated calls harmless, as AddType calls this on each registration: nothing happens
  // before Component itself is registered, nor once SetActive has been added.
  if (base == nullptr || TypeRegistry::FindMethod(*base, "SetActive") != nullptr) return;
  ComponentType extended = *base;
  extended.methods.push_back(BoolMethod("SetActive", [](Component& component, bool value) {
    if (Ref<SceneObject> object = component.gameObject()) object->SetActive(value);
  }));
  extended.methods.push_back(
      BoolMethod("SetEnabled", [](Component& component, bool value) { component.SetEnabled(value); }));
  // Replacing the entry keeps its address, so the types that link to it as their base still do.
  TypeRegistry::Add(std::move(extended));
}

void AddType(ComponentType type, std::optional<std::type_index> base) {
  AddComponentMethods();
  Tables& tables = GetTables();
  if (base) {
    type.base = TypeRegistry::Find(*base);
    // The type is still registered, with a null base for now. If Door is added before its base
    // Prop, the pair waits here and the loop below links it during the AddType call that brings in
    // Prop.
    if (type.base == nullptr) tables.pendingBases.emplace_back(type.type, *base);
  }
  TypeRegistry::Add(std::move(type));
  // Registrations run in no particular order: link the types that waited for a base now present.
  for (std::size_t i = 0; i < tables.pendingBases.size();) {
    const ComponentType* derived = TypeRegistry::Find(tables.pendingBases[i].first);
    const ComponentType* found = TypeRegistry::Find(tables.pendingBases[i].second);
    if (derived != nullptr && found != nullptr) {
      // The registry keeps its entries at stable addresses for the run; only the link is set.
      const_cast<ComponentType*>(derived)->base = found;
      // The next pair moves into slot i, so i is advanced only when nothing was erased.
      tables.pendingBases.erase(tables.pendingBases.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// Registering the same type again replaces its name and its whole field list.
void AddStructType(std::type_index type, std::string name, std::vector<std::shared_ptr<StructField>> fields) {
  GetTables().structs[type] = StructType{std::move(name), std::move(fields)};
}

// Replaces any earlier list for the type. The order given here is also the order in which LoadEnum
// searches and lists the members.
void AddEnumNames(std::type_index type, std::vector<std::pair<std::string, std::int64_t>> names) {
  GetTables().enums[type] = std::move(names);
}

void AddAssetResolver(std::string prefix, std::type_index type,
                      std::function<Result<Ref<Object>>(const std::string&)> resolve) {
  // "@icons/", "@icons" and "icons" all end up as "icons", the form in which SplitAssetReference
  // gives the prefix of a reference.
  if (!prefix.empty() && prefix.front() == '@') prefix.erase(0, 1);
  if (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  auto& entries = GetTables().assets[prefix];
  // A prefix holds at most one resolver per type. A repeated registration swaps the function in
  // place, so the order in which LoadReference tries the resolvers stays the same.
  for (AssetResolverEntry& entry : entries) {
    if (entry.type == type) {
      entry.resolve = std::move(resolve);
      return;
    }
  }
  entries.push_back(AssetResolverEntry{type, std::move(resolve)});
}

void ReportBadArgument(std::string_view typeName, std::string_view method) {
  Log::Error("{}.{}: the argument passed does not fit the method's parameter; call skipped", typeName, method);
}

// Accepts a member's registered name or its number. A type without registered names takes numbers
// only, and then any number within min and max. On failure `out` is left as it was.
Status LoadEnum(std::int64_t& out, std::type_index type, std::int64_t min, std::uint64_t max, const Json& value,
                LoadContext& context) {
  const auto& enums = GetTables().enums;
  auto names = enums.find(type);
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    if (names != enums.end()) {
      for (const auto& [name, number] : names->second) {
        if (name == text) {
          out = number;
          return OkStatus();
        }
      }
      std::string known;
      for (const auto& entry : names->second) known += (known.empty() ? "" : ", ") + entry.first;
      return context.Fail("unknown " + TypeNameOf(type) + " member \"" + text + "\" (known: " + known + ")");
    }
    return context.Fail("expected the number of a " + TypeNameOf(type) + " member, got " + Describe(value));
  }
  std::int64_t number = 0;
  // The range is checked first, so the membership test below works on a number that fits the
  // enum's limits.
  if (Status status = LoadInteger(number, min, max, value, context); !status) return status;
  if (names != enums.end()) {
    std::string known;
    for (const auto& [name, member] : names->second) {
      if (member == number) {
        out = number;
        return OkStatus();
      }
      known += (known.empty() ? "" : ", ") + name + "=" + std::to_string(member);
    }
    // With Open=0 and Closed=1 registered, 5 fails with "known: Open=0, Closed=1". Sums of members
    // are refused too unless registered themselves: 3 fails when only 1 and 2 are.
    return context.Fail(std::to_string(number) + " is not a " + TypeNameOf(type) + " member (known: " + known + ")");
  }
  out = number;
  return OkStatus();
}

// Null and the empty text clear the slot. Most "@" references are resolved at once, while "#id"
// and a template's reference to itself are only queued, so an OK status from here can still be
// followed by an error when the deferred step runs.
Status LoadReference(RefSlot slot, const Json& value, LoadContext& context) {
  if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) {
    slot.assign({});
    return OkStatus();
  }
  constexpr std::string_view kForms = "a reference \"#id\", \"#id/Component\" or \"@kind/NAME\"";
  if (!value.is_string())
    return context.Fail(std::string("expected ") + std::string(kForms) + ", got " + Describe(value));
  const std::string& text = value.get_ref<const std::string&>();

  // Slot and text are captured by value because deferred steps use this closure after the function
  // has returned. The context is captured by reference and must outlive those steps.
  auto accept = [slot, text, &context](const Ref<Object>& found) -> Status {
    Ref<Object> converted = slot.convert(found);
    // An object was found but cannot be converted to the slot's type; the slot keeps its earlier
    // value.
    if (converted.IsNone()) return context.Fail("\"" + text + "\" does not refer to a " + slot.typeName);
    slot.assign(std::move(converted));
    return OkStatus();
  };

  if (text.front() == '#') {
    SceneReference reference = SplitSceneReference(text);
    if (reference.id.empty()) return context.Fail("malformed reference \"" + text + "\"");
    // The type name does not depend on the file's objects, so a misspelt component is reported
    // right here instead of in the deferred step.
    if (!reference.component.empty() && TypeRegistry::Find(reference.component) == nullptr) {
      return context.Fail("unknown component type \"" + reference.component + "\" in reference \"" + text + "\"");
    }
    // Objects later in the file are not built yet: resolve once the whole file exists.
    context.Defer([reference, accept, &context]() -> Status {
      Result<Ref<Object>> found = FindInFile(reference, context);
      if (!found) return found.GetError();
      return accept(found.Value());
    });
    return OkStatus();
  }
  if (text.front() != '@')
    return context.Fail(std::string("expected ") + std::string(kForms) + ", got " + Describe(value));

  std::optional<AssetReference> asset = SplitAssetReference(text);
  if (!asset) return context.Fail("malformed reference \"" + text + "\" (expected \"@kind/NAME\")");
  const std::string& prefix = asset->prefix;
  const std::string& name = asset->name;
  if (prefix == "templates") {
    // Without this case Templates::Load would be asked for the template that is still being
    // loaded.
    if (!context.templateName.empty() && name == context.templateName) {
      // The template being loaded refers to itself: its root, made before references resolve.
      context.Defer([accept, &context]() { return accept(Ref<Object>(context.templateRoot)); });
      return OkStatus();
    }
    Result<Ref<SceneObject>> loaded = Templates::Load(name);
    if (!loaded) return context.Fail("template \"" + name + "\" cannot be loaded: " + loaded.GetError().message);
    return accept(Ref<Object>(loaded.Value()));
  }
  // An asset: ask the resolvers of that prefix, the one for this exact type first.
  auto entries = GetTables().assets.find(prefix);
  if (entries == GetTables().assets.end() || entries->second.empty()) {
    return context.Fail("no asset kind \"@" + prefix + "\" is known (reference \"" + text + "\")");
  }
  std::vector<const AssetResolverEntry*> order;
  for (const AssetResolverEntry& entry : entries->second) {
    // For a slot of type B and resolvers registered for A, B and C, the order becomes B, A, C: the
    // exact type moves to the front and the rest keep their registration order.
    if (entry.type == slot.type)
      order.insert(order.begin(), &entry);
    else
      order.push_back(&entry);
  }
  std::string failure;
  // The first result that converts to the slot's type wins. An error is remembered while the
  // search goes on, with a later one replacing it; a none result or one of an unsuitable type is
  // passed over silently.
  for (const AssetResolverEntry* entry : order) {
    Result<Ref<Object>> resolved = entry->resolve(name);
    if (!resolved) {
      failure = resolved.GetError().message;
      continue;
    }
    if (resolved.Value().IsNone()) continue;
    if (Ref<Object> converted = slot.convert(resolved.Value()); !converted.IsNone()) {
      slot.assign(std::move(converted));
      return OkStatus();
    }
  }
  // A resolver's own error says more than the plain "no asset" message, so it is preferred when
  // there is one.
  if (!failure.empty()) return context.Fail("asset \"" + text + "\" cannot be loaded: " + failure);
  return context.Fail("no " + slot.typeName + " asset \"" + text + "\"");
}

// Walks the keys of the JSON object, not the registered fields, so a field without a key keeps the
// value it already had. Loading stops at the first failure, and fields loaded before it stay
// written.
Status LoadStruct(void* object, std::type_index type, const Json& value, LoadContext& context) {
  auto it = GetTables().structs.find(type);
  if (it == GetTables().structs.end()) {
    return context.Fail("the field's type " + TypeNameOf(type) + " is not registered for authoring");
  }
  if (!value.is_object())
    return context.Fail("expected an object {...} for " + it->second.name + ", got " + Describe(value));
  for (const auto& [key, member] : value.items()) {
    const StructField* field = nullptr;
    for (const auto& candidate : it->second.fields) {
      if (candidate->name() == key) field = candidate.get();
    }
    // Opened before the null check, so an unknown key is reported under its own name as well.
    FieldScope scope(context, key);
    if (field == nullptr) return context.Fail("unknown field of " + it->second.name);
    if (Status loaded = field->Load(object, member, context); !loaded) return loaded;
  }
  return OkStatus();
}

// Copies member by member instead of assigning the whole struct, so that each field can remap its
// references through the context. Members that are not registered are left alone in `to`.
void CopyStruct(const void* from, void* to, std::type_index type, CloneContext& context) {
  auto it = GetTables().structs.find(type);
  if (it == GetTables().structs.end()) return;  // never loadable either; nothing authored to copy
  for (const auto& field : it->second.fields) field->Copy(from, to, context);
}

// Hands the release on to each registered member; for an unregistered type it does nothing.
void ReleaseStruct(void* object, std::type_index type) {
  auto it = GetTables().structs.find(type);
  if (it == GetTables().structs.end()) return;
  for (const auto& field : it->second.fields) field->Release(object);
}

namespace {

// Whether an authored JSON argument fits a parameter kind, converted to the Argument passed.
// Object arguments are resolved by the caller.
std::optional<Argument> AuthoredArgument(ArgumentKind parameter, const Json& value) {
  switch (parameter) {
    case ArgumentKind::Bool:
      if (value.is_boolean()) return Argument(value.get<bool>());
      break;
    case ArgumentKind::Int:
      if (value.is_number()) {
        // 3 and 3.0 are whole numbers; 3.5 is not.
        double number = value.get<double>();
        // The range is tested before the cast, since converting an out-of-range double to int is
        // undefined behaviour. With a 32-bit int, 3000000000 is refused here although it is a
        // whole number.
        if (std::floor(number) == number && number >= std::numeric_limits<int>::min() &&
            number <= std::numeric_limits<int>::max()) {
          return Argument(static_cast<int>(number));
        }
      }
      break;
    case ArgumentKind::Float:
      if (value.is_number()) return Argument(static_cast<float>(value.get<double>()));
      break;
    case ArgumentKind::String:
      if (value.is_string()) return Argument(value.get<std::string>());
      break;
    // Neither kind is converted here: the caller refuses an authored argument for a method without
    // a parameter, and resolves objects as references.
    case ArgumentKind::None:
    case ArgumentKind::Object:
      break;
  }
  return std::nullopt;
}

// Decides whether the event's own argument can feed the method when none is authored. A method
// without a parameter fits any event, and whole and fractional numbers stand in for each other: a
// Float event fits an Int method, a String event does not.
bool Fits(ArgumentKind eventArgument, ArgumentKind parameter) {
  if (parameter == ArgumentKind::None || parameter == eventArgument) return true;
  bool numericEvent = eventArgument == ArgumentKind::Int || eventArgument == ArgumentKind::Float;
  bool numericParameter = parameter == ArgumentKind::Int || parameter == ArgumentKind::Float;
  return numericEvent && numericParameter;
}

}  // namespace

// Works in two stages. The shape of each binding is checked at once, while targets, methods and
// arguments are resolved in deferred steps, because a target may be an object that comes later in
// the file.
Status LoadPersistentCalls(std::vector<PersistentCall>& out, ArgumentKind eventArgument, const Json& value,
                           LoadContext& context) {
  std::size_t size = 0;
  if (Status sized = ArraySize(size, value, context); !sized) return sized;
  out.clear();
  out.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    FieldScope element(context, i);
    const Json& entry = value[i];
    if (!entry.is_object()) {
      return context.Fail("expected a binding {\"target\": \"#id\", \"method\": \"Name\"}, got " + Describe(entry));
    }
    for (const auto& [key, member] : entry.items()) {
      // Refusing unknown keys turns a misspelling such as "arguments" into an error instead of a
      // binding that silently lacks its argument.
      if (key != "target" && key != "method" && key != "argument") {
        FieldScope scope(context, key);
        return context.Fail("unknown key of an event binding");
      }
    }
    auto target = entry.find("target");
    auto method = entry.find("method");
    if (method == entry.end() || !method->is_string() || method->get_ref<const std::string&>().empty()) {
      return context.Fail("the binding needs a \"method\" name");
    }
    // Only '#' forms are accepted, so the target is an object or component of the same file; an
    // "@kind/NAME" text is refused here.
    if (target == entry.end() || !target->is_string() || target->get_ref<const std::string&>().empty() ||
        target->get_ref<const std::string&>().front() != '#') {
      return context.Fail("the binding needs a \"target\" \"#id\" or \"#id/Component\"");
    }
    std::string methodName = method->get<std::string>();
    SceneReference reference = SplitSceneReference(target->get_ref<const std::string&>());
    // The JSON is copied, as the deferred step runs after this function has returned and should
    // not depend on the caller's value.
    std::optional<Json> argument;
    if (auto a = entry.find("argument"); a != entry.end()) argument = *a;
    // The deferred step writes through this pointer, so `out` must be neither resized nor moved to
    // another address until the step has run. That is also why the vector gets its full size
    // before the loop.
    PersistentCall* call = &out[i];
    context.Defer([call, reference, methodName, argument, eventArgument, &context]() -> Status {
      Result<Ref<Object>> found = FindInFile(reference, context);
      if (!found) return found.GetError();
      // The component that has the method: the named one, or the first on the object that has it.
      std::vector<Ref<Component>> candidates;
      // A target that names a component leaves just that one to search. A plain "#id" offers the
      // transform first and then the components in their order on the object.
      if (Ref<Component> component = found.Value().As<Component>(); !component.IsNone()) {
        candidates.push_back(component);
      } else if (Ref<SceneObject> object = found.Value().As<SceneObject>(); !object.IsNone()) {
        if (!object->transform().IsNone()) candidates.push_back(object->transform());
        for (const auto& c : object->components()) candidates.push_back(Ref<Component>(c));
      }
      const MethodInfo* info = nullptr;
      Ref<Component> owner;
      // An authored argument picks among overloads of one name: "#id" and "@kind/NAME" are objects.
      ArgumentKind authoredKind = ArgumentKind::None;
      if (argument && argument->is_string()) {
        const auto& text = argument->get_ref<const std::string&>();
        authoredKind =
            !text.empty() && (text.front() == '#' || text.front() == '@') ? ArgumentKind::Object : ArgumentKind::String;
      } else if (argument && argument->is_boolean()) {
        authoredKind = ArgumentKind::Bool;
      } else if (argument && argument->is_number_integer()) {
        // Tested ahead of is_number, which is true for integers as well: an authored 3 gives Int
        // and 3.0 gives Float.
        authoredKind = ArgumentKind::Int;
      } else if (argument && argument->is_number()) {
        authoredKind = ArgumentKind::Float;
      }
      for (const Ref<Component>& candidate : candidates) {
        // The search ends at the first candidate with a match, so when two components offer the
        // method, the earlier one is bound. Naming the component in the target selects the other.
        info = TypeRegistry::FindMethod(*candidate, methodName, authoredKind);
        if (info != nullptr) {
          owner = candidate;
          break;
        }
      }
      std::string where = "#" + reference.id + (reference.component.empty() ? "" : "/" + reference.component);
      if (info == nullptr) return context.Fail("no method \"" + methodName + "\" on " + where);

      // Stores the component that owns the method, even when the binding named only the object.
      call->target = Ref<Object>(owner);
      call->method = methodName;
      call->hasArgument = false;
      call->argument = std::monostate{};
      // An authored null counts the same as no argument, so the event's own argument has to fit
      // the method in that case.
      if (argument && !argument->is_null()) {
        if (info->parameter == ArgumentKind::None) {
          return context.Fail("method \"" + methodName + "\" takes no argument, but one is authored");
        }
        if (info->parameter == ArgumentKind::Object) {
          if (!argument->is_string() || argument->get_ref<const std::string&>().empty()) {
            return context.Fail("method \"" + methodName + "\" needs an object argument \"#id\" or \"@kind/NAME\"");
          }
          std::string text = argument->get<std::string>();
          if (text.front() == '#') {
            // Can look the object up directly, because this code already runs in a deferred step,
            // when the file's objects exist.
            Result<Ref<Object>> object = FindInFile(SplitSceneReference(text), context);
            if (!object) return object.GetError();
            call->argument = object.Value();
          } else {
            // Written through the call itself: a template's reference to itself resolves later.
            call->argument = Ref<Object>();
            // The slot asks for a plain Object, so the reference is not narrowed to a particular
            // class. Its assign function holds the call pointer by value and so still works if
            // LoadReference queues a further step.
            RefSlot slot{std::type_index(typeid(Object)), "object", &ConvertTo<Object>,
                         [call](Ref<Object> chosen) { call->argument = std::move(chosen); }};
            if (Status loaded = LoadReference(slot, *argument, context); !loaded) return loaded;
          }
        } else {
          // The method's parameter decides the conversion, not the kind that was authored: 3
          // becomes 3.0 for a Float method, while 3.5 fails for an Int method.
          std::optional<Argument> converted = AuthoredArgument(info->parameter, *argument);
          if (!converted) {
            return context.Fail("method \"" + methodName + "\" needs " + KindName(info->parameter) + " argument, got " +
                                Describe(*argument));
          }
          call->argument = std::move(*converted);
        }
        // Set only after the argument has been accepted, so a failed conversion leaves the flag
        // false.
        call->hasArgument = true;
      } else if (!Fits(eventArgument, info->parameter)) {
        // An event without an argument bound to a true/false method ends here when the binding
        // gives no value, since there is nothing to pass.
        return context.Fail("method \"" + methodName + "\" needs " + KindName(info->parameter) +
                            " argument and none is authored");
      }
      return OkStatus();
    });
  }
  return OkStatus();
}

}  // namespace detail
}  // namespace quarvel::reflect
