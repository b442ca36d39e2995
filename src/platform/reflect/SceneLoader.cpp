/*
 * Turns the JSON text of a scene or template into trees of scene objects. The text is parsed, each
 * entry under "objects" is built depth first as a detached object, and references between objects
 * are resolved once all of them exist. One LoadContext runs through the whole build and carries
 * the error location, the ids and the deferred references. A failure at any step destroys what was
 * made and returns the error; on success the ids are recorded for later lookup and, for a scene,
 * the roots go live together. A separate function at the end prints a live scene as indented text.
 */
#include "platform/reflect/SceneLoader.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/JsonText.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/reflect/EngineTestProbe.h"
#include "platform/reflect/Register.h"
#include "platform/reflect/Templates.h"
#include "platform/reflect/Values.h"

namespace quarvel::reflect {

namespace {

// The registered type and its bases, base first.
std::vector<const ComponentType*> TypeChain(const ComponentType* type) {
  // Inserting at the front leaves the root base at index 0: a Spinner based on Component gives
  // [Component, Spinner]. A null type gives an empty chain.
  std::vector<const ComponentType*> chain;
  for (; type != nullptr; type = type->base) chain.insert(chain.begin(), type);
  return chain;
}

// Loads the authored fields of one component (or transform) in registration order, base first,
// after checking that every authored key names a field.
Status LoadFields(Component& component, const ComponentType* type, const Json& fields, LoadContext& context,
                  const std::vector<std::string>& reservedKeys = {}) {
  if (!fields.is_object()) return context.Fail("expected the fields as an object {...}, got " + Describe(fields));
  std::vector<const ComponentType*> chain = TypeChain(type);
  // Searches from the most derived type back, so when a type and its base both register "speed",
  // the derived one is found.
  auto findField = [&chain](const std::string& key) -> const FieldOps* {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      for (const auto& field : (*it)->fields) {
        if (field->name() == key) return field.get();
      }
    }
    return nullptr;
  };
  // Every key is checked before any field loads, so a misspelt key fails with the component's
  // fields still untouched. With a null type the chain is empty and any key that is not reserved
  // is unknown.
  for (const auto& [key, value] : fields.items()) {
    // Reserved keys were already read by the caller and are not registered fields.
    if (std::find(reservedKeys.begin(), reservedKeys.end(), key) != reservedKeys.end()) continue;
    if (findField(key) == nullptr) {
      FieldScope scope(context, key);
      return context.Fail("unknown field" + (type != nullptr ? " of " + type->name : std::string()));
    }
  }
  std::vector<std::string> loaded;
  // The loop follows the registered fields, not the JSON keys, so the order in which a file lists
  // them has no effect on the order of loading.
  for (const ComponentType* link : chain) {
    for (const auto& field : link->fields) {
      auto value = fields.find(field->name());
      if (value == fields.end()) continue;
      if (std::find(loaded.begin(), loaded.end(), field->name()) != loaded.end()) continue;
      // A derived type's field of the same name wins over its base's.
      if (findField(field->name()) != field.get()) continue;
      loaded.push_back(field->name());
      FieldScope scope(context, field->name());
      if (Status status = field->Load(component, *value, context); !status) return status;
    }
  }
  return OkStatus();
}

// Reads position, rotation and scale through the setters, then passes the same JSON object to
// LoadFields for whatever else it holds. Parts that are not authored keep their current values.
Status LoadTransform(Transform& transform, const std::string& key, const Json& value, LoadContext& context) {
  FieldScope scope(context, key);
  if (!value.is_object()) return context.Fail("expected an object {...}, got " + Describe(value));
  if (auto position = value.find("position"); position != value.end()) {
    FieldScope part(context, "position");
    // Loads into a copy, so a value that fails to load never reaches the transform.
    Vector3 read = transform.localPosition();
    if (Status status = LoadValue(read, *position, context); !status) return status;
    transform.SetLocalPosition(read);
  }
  if (auto rotation = value.find("rotation"); rotation != value.end()) {
    FieldScope part(context, "rotation");
    Quaternion read = transform.localRotation();
    if (Status status = LoadValue(read, *rotation, context); !status) return status;
    transform.SetLocalRotation(read);
  }
  if (auto scale = value.find("scale"); scale != value.end()) {
    FieldScope part(context, "scale");
    Vector3 read = transform.localScale();
    if (Status status = LoadValue(read, *scale, context); !status) return status;
    transform.SetLocalScale(read);
  }
  // Further keys are the registered fields of the transform's own class (a RectTransform's).
  return LoadFields(transform, TypeRegistry::TypeOf(transform), value, context, {"position", "rotation", "scale"});
}

// Makes the objects of one file and remembers every one of them, finished or not, so that
// BuildText can clean up after a failure. The ids are kept here too and are published only when
// the whole file has succeeded.
class FileBuilder {
 public:
  explicit FileBuilder(LoadContext& context) : context_(context) {}

  // Builds one object and, by recursion, its children. `where` is the label used in errors until
  // an id replaces it, such as "objects[0]/children[1]". The result is detached and has no parent
  // yet; the caller attaches it.
  Result<Ref<SceneObject>> Build(const Json& entry, const std::string& where) {
    context_.SetObject(where);
    if (!entry.is_object()) return context_.Fail("expected an object {...}, got " + Describe(entry));
    std::string id;
    if (auto it = entry.find("id"); it != entry.end()) {
      FieldScope scope(context_, "id");
      if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
        return context_.Fail("expected a non-empty text, got " + Describe(*it));
      }
      id = it->get<std::string>();
      context_.SetObject(id);
    }
    // A key must be listed here before Build may read it; the error text below repeats the list
    // and has to change with it.
    static constexpr const char* kKeys[] = {"id",   "name",      "tag",        "active",  "layer",
                                            "rect", "transform", "components", "children"};
    for (const auto& [key, value] : entry.items()) {
      if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) {
        FieldScope scope(context_, key);
        return context_.Fail(
            "unknown key of an object (known: id, name, tag, active, layer, transform or rect, "
            "components, children)");
      }
    }
    // The name falls back to the id, then to "GameObject"; an authored "name" overrides both.
    std::string name = id.empty() ? "GameObject" : id;
    if (auto it = entry.find("name"); it != entry.end()) {
      FieldScope scope(context_, "name");
      if (Status status = LoadValue(name, *it, context_); !status) return status.GetError();
      // Without an id the name makes the label easier to find, as in "objects[2] (Lamp)".
      if (id.empty()) context_.SetObject(where + " (" + name + ")");
    }
    bool isRect = entry.contains("rect");
    if (isRect && entry.contains("transform")) {
      return context_.Fail("an object has either a \"transform\" or a \"rect\", not both");
    }
    // The kind of transform is fixed at creation, which is why "rect" and "transform" are sorted
    // out before this call.
    Ref<SceneObject> object = SceneObject::CreateDetached(name, isRect ? TransformKind::Rect : TransformKind::Default);
    if (!object) return context_.Fail("the object cannot be made");
    // Stored before the next step that can fail; an object missing from this list would not be
    // destroyed by BuildText's cleanup.
    built_.push_back(object);
    // typeid of a reference to a polymorphic object gives its dynamic type, so a plain Transform
    // here shows that no rect transform was made.
    const Transform& madeTransform = *object->transformPtr();
    if (isRect && typeid(madeTransform) == typeid(Transform)) {
      return context_.Fail("\"rect\" needs the RectTransform type, which is not registered");
    }
    // The context is shared by the whole file, so an id must be unique across all roots and their
    // descendants, not just among siblings.
    if (!id.empty() && !context_.AddObject(id, object)) return context_.Fail("the id \"" + id + "\" is used twice");
    if (!id.empty()) ids_.emplace_back(object, id);

    if (auto it = entry.find("tag"); it != entry.end()) {
      FieldScope scope(context_, "tag");
      if (Status status = LoadValue(object->tag, *it, context_); !status) return status.GetError();
    }
    if (auto it = entry.find("layer"); it != entry.end()) {
      FieldScope scope(context_, "layer");
      if (Status status = LoadValue(object->layer, *it, context_); !status) return status.GetError();
    }
    if (auto it = entry.find("active"); it != entry.end()) {
      FieldScope scope(context_, "active");
      bool active = true;
      if (Status status = LoadValue(active, *it, context_); !status) return status.GetError();
      object->SetActive(active);
    }
    if (auto it = entry.find(isRect ? "rect" : "transform"); it != entry.end()) {
      if (Status status = LoadTransform(*object->transformPtr(), isRect ? "rect" : "transform", *it, context_);
          !status) {
        return status.GetError();
      }
    }
    if (auto it = entry.find("components"); it != entry.end()) {
      if (Status status = LoadComponents(*object, *it); !status) return status.GetError();
    }
    if (auto it = entry.find("children"); it != entry.end()) {
      std::size_t count = 0;
      {
        // The scope ends before the recursion, so errors inside a child carry the child's own
        // label without a leading "children". A null list counts as empty and gives no children.
        FieldScope scope(context_, "children");
        if (Status status = detail::ArraySize(count, *it, context_); !status) return status.GetError();
      }
      // Each child overwrites the context's object label, so this one is saved for building the
      // child labels and put back after the loop.
      std::string label = context_.object();
      for (std::size_t i = 0; i < count; ++i) {
        Result<Ref<SceneObject>> child = Build((*it)[i], label + "/children[" + std::to_string(i) + "]");
        if (!child) return child.GetError();
        // A child is attached only once it is complete. One that fails stays without a parent, and
        // BuildText relies on that to find it.
        child.Value()->transform()->SetParent(object->transform(), false);
      }
      context_.SetObject(label);
    }
    return object;
  }

  // Objects in order of creation, each parent before its children, including those whose build
  // failed partway.
  [[nodiscard]] const std::vector<Ref<SceneObject>>& built() const { return built_; }
  [[nodiscard]] const std::vector<std::pair<Ref<SceneObject>, std::string>>& ids() const { return ids_; }

 private:
  // Adds the listed components in file order, each with its enabled flag set before its fields
  // load. References in the fields may name objects that are not built yet; those wait for
  // RunDeferred.
  Status LoadComponents(SceneObject& object, const Json& list) {
    std::size_t count = 0;
    {
      FieldScope scope(context_, "components");
      if (Status status = detail::ArraySize(count, list, context_); !status) return status;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const Json& entry = list[i];
      Result<const ComponentType*> type = ComponentTypeOf(entry, i);
      if (!type) return type.GetError();
      std::shared_ptr<Component> component = type.Value()->create();
      // ComponentTypeOf follows only the registered bases. The cast also catches a C++ subclass of
      // Transform whose registration does not name that base.
      if (component == nullptr || dynamic_cast<Transform*>(component.get()) != nullptr) {
        FieldScope scope(context_, "components");
        FieldScope element(context_, i);
        return context_.Fail("component type \"" + type.Value()->name + "\" cannot be added from a file");
      }
      Ref<Component> added = object.AddComponentInstance(component);
      // Errors inside the component read as "Type.field".
      FieldScope named(context_, type.Value()->name);
      if (added.IsNone()) return context_.Fail("the component cannot be added");
      if (auto enabled = entry.find("enabled"); enabled != entry.end()) {
        FieldScope part(context_, "enabled");
        bool value = true;
        if (Status status = LoadValue(value, *enabled, context_); !status) return status;
        added->SetEnabled(value);
      }
      if (auto fields = entry.find("fields"); fields != entry.end()) {
        if (Status status = LoadFields(*added, type.Value(), *fields, context_); !status) return status;
      }
    }
    return OkStatus();
  }

  // The registered type a component entry names, checked to be addable from a file.
  Result<const ComponentType*> ComponentTypeOf(const Json& entry, std::size_t index) {
    // These scopes end with the function, so later errors in the component start from its type
    // name instead of "components[i]".
    FieldScope scope(context_, "components");
    FieldScope element(context_, index);
    if (!entry.is_object()) return context_.Fail("expected a component {\"type\": ...}, got " + Describe(entry));
    for (const auto& [key, value] : entry.items()) {
      if (key != "type" && key != "enabled" && key != "fields") {
        FieldScope bad(context_, key);
        return context_.Fail("unknown key of a component (known: type, enabled, fields)");
      }
    }
    auto typeName = entry.find("type");
    if (typeName == entry.end() || !typeName->is_string()) return context_.Fail("the component needs a \"type\"");
    const ComponentType* type = TypeRegistry::Find(typeName->get_ref<const std::string&>());
    if (type == nullptr) return context_.Fail("unknown component type \"" + typeName->get<std::string>() + "\"");
    // Registration leaves `create` empty for abstract types and for those without a default
    // constructor.
    if (!type->create) return context_.Fail("component type \"" + type->name + "\" cannot be added from a file");
    bool isTransform = false;
    // The walk starts at the type itself, so Transform is refused as well as anything registered
    // on top of it.
    for (const ComponentType* link = type; link != nullptr; link = link->base) {
      isTransform = isTransform || link->type == std::type_index(typeid(Transform));
    }
    if (isTransform) {
      return context_.Fail("\"" + type->name +
                           "\" is the object's transform; author it under \"transform\" or "
                           "\"rect\"");
    }
    return type;
  }

  // Held by reference, so the context must outlive the builder.
  LoadContext& context_;
  std::vector<Ref<SceneObject>> built_;
  std::vector<std::pair<Ref<SceneObject>, std::string>> ids_;
};

// Reads the bytes unchanged. `ok` turns false when the file cannot be opened or the stream goes
// bad; an empty file is still ok and gives empty text, which is left to the parser.
std::string ReadAll(const std::filesystem::path& file, bool& ok) {
  std::ifstream in(file, std::ios::binary);
  ok = static_cast<bool>(in);
  if (!ok) return {};
  std::ostringstream text;
  text << in.rdbuf();
  ok = !in.bad();
  return text.str();
}

}  // namespace

void DiscardDetached(const std::vector<Ref<SceneObject>>& roots) {
  for (const Ref<SceneObject>& root : roots) {
    // Null references are skipped, and so are live objects, which already belong to a scene.
    if (root && !root->isLive()) Engine::DestroyImmediate(root);
  }
}

// Shared by all loaded files. The entries hold weak pointers, so a recorded id does not keep its
// object alive.
std::vector<AuthoredIds::Entry> AuthoredIds::entries_;

void AuthoredIds::Record(const Ref<SceneObject>& object, std::string id) {
  // Drop the entries of destroyed objects only when the list is about to grow, so that loading a
  // scene with many ids stays linear.
  if (entries_.size() == entries_.capacity()) {
    // Erasing keeps the capacity: with 8 entries in room for 8 and 3 of them dead, 5 remain and
    // the new one fits without growing.
    std::erase_if(entries_, [](const Entry& entry) {
      std::shared_ptr<SceneObject> held = entry.object.lock();
      return held == nullptr || held->IsDestroyed();
    });
  }
  entries_.push_back(Entry{object.Shared(), std::move(id)});
}

// Ids are unique only within a file, so several entries may match. The first live object that is
// active in the hierarchy wins; failing that, the first live inactive one is returned, or none.
// Detached objects are passed over.
Ref<SceneObject> AuthoredIds::Find(std::string_view id) {
  Ref<SceneObject> inactive;
  for (const Entry& entry : entries_) {
    if (entry.id != id) continue;
    Ref<SceneObject> object(entry.object.lock());
    if (!object || !object->isLive()) continue;
    if (object->activeInHierarchy()) return object;
    if (inactive.IsNone()) inactive = object;
  }
  return inactive;
}

std::string AuthoredIds::Of(const SceneObject& object) {
  for (const Entry& entry : entries_) {
    // An expired entry locks to null, so it cannot match a new object that happens to reuse the
    // old address.
    if (entry.object.lock().get() == &object) return entry.id;
  }
  return {};
}

// An empty `templateName` means a scene, which may have any number of roots; a template must have
// exactly one. The roots come back detached, and making them live or discarding them is up to the
// caller.
Result<std::vector<Ref<SceneObject>>> BuildText(std::string_view text, const std::string& fileLabel,
                                                const std::string& templateName) {
  LoadContext context(fileLabel);
  Result<Json> parsed = ParseJsonText(text);
  if (!parsed) return context.Fail(parsed.GetError().message);
  const Json& document = parsed.Value();
  if (!document.is_object() || !document.contains("objects")) {
    return context.Fail("expected {\"objects\": [...]} at the top of the file");
  }
  for (const auto& [key, value] : document.items()) {
    if (key != "objects") {
      FieldScope scope(context, key);
      return context.Fail("unknown key at the top of the file");
    }
  }
  // The contains check above is needed for this: operator[] on a const JSON object requires the
  // key to exist.
  const Json& objects = document["objects"];
  std::size_t count = 0;
  {
    FieldScope scope(context, "objects");
    // A null list is an empty one inside an object, but a whole scene of nothing is a mistake.
    if (objects.is_null()) return context.Fail("expected a list [...], got null");
    if (Status status = detail::ArraySize(count, objects, context); !status) return status.GetError();
  }
  if (!templateName.empty() && count != 1) {
    return context.Fail("a template file holds exactly one root object, this one has " + std::to_string(count));
  }
  context.templateName = templateName;

  FileBuilder builder(context);
  std::vector<Ref<SceneObject>> roots;
  Status status = OkStatus();
  // Stops at the first root that fails, and the status then skips the deferred step as well.
  for (std::size_t i = 0; i < count && status; ++i) {
    Result<Ref<SceneObject>> root = builder.Build(objects[i], "objects[" + std::to_string(i) + "]");
    if (!root) {
      status = root.GetError();
    } else {
      roots.push_back(root.Value());
      // Set once the root is complete, so it is available while the deferred references run; it is
      // cleared on both ways out.
      if (!templateName.empty()) context.templateRoot = root.Value();
    }
  }
  // Runs after the last root, so a field in objects[0] may refer to an id that first appears in
  // objects[1].
  if (status) status = context.RunDeferred();
  if (!status) {
    // Objects may refer to each other by now; releasing them breaks those links.
    std::vector<Ref<SceneObject>> made;
    // Goes through builder.built() because `roots` lacks the root that failed. If a root's second
    // child fails, both that root and the child have no parent and are collected here, while the
    // finished first child is reached through its parent.
    for (const Ref<SceneObject>& object : builder.built()) {
      if (object->transform() && object->transform()->parent().IsNone()) made.push_back(object);
    }
    context.templateRoot = nullptr;
    DiscardDetached(made);
    return status.GetError();
  }
  context.templateRoot = nullptr;
  // Recorded only now, so a file that fails leaves no ids behind.
  for (const auto& [object, id] : builder.ids()) AuthoredIds::Record(object, id);
  return roots;
}

Result<std::vector<Ref<SceneObject>>> BuildFile(const std::filesystem::path& file, const std::string& templateName) {
  bool ok = false;
  std::string text = ReadAll(file, ok);
  if (!ok) return Error(errc::kNotFound, file.generic_string() + ": the file cannot be read");
  return BuildText(text, file.generic_string(), templateName);
}

namespace {

// Takes the build result as it is: an error is passed on before the scene is touched, so a failed
// file adds nothing to it.
Status PlaceRoots(Scene& scene, Result<std::vector<Ref<SceneObject>>> roots) {
  if (!roots) return roots.GetError();
  // The scene is being built: its objects go live together once the builder returns.
  for (const Ref<SceneObject>& root : roots.Value()) root->MakeLive(nullptr, &scene);
  return OkStatus();
}

}  // namespace

Status LoadSceneFile(Scene& scene, const std::filesystem::path& file) { return PlaceRoots(scene, BuildFile(file)); }

Status LoadSceneText(Scene& scene, std::string_view text, const std::string& fileLabel) {
  return PlaceRoots(scene, BuildText(text, fileLabel));
}

// May be called again, since adding the component methods is idempotent.
void RegisterBuiltinTypes() {
  (void)EngineTestProbe::IsRegistered();
  detail::AddComponentMethods();
}

// Registers the built-in types first, because the scenes loaded through the builder may name them.
void InstallSceneBuilder(const std::filesystem::path& assetsRoot) {
  RegisterBuiltinTypes();
  Templates::SetFolder(assetsRoot / "templates");
  std::filesystem::path scenes = assetsRoot / "scenes";
  // The lambda outlives this call, so it holds its own copy of the folder path.
  SceneManager::SetSceneBuilder([scenes](Scene& scene, std::string_view name) -> Status {
    // Checked before the name becomes part of a path; "Level1" then loads scenes/Level1.json under
    // the assets root.
    if (!IsSafeAssetName(name))
      return Error(errc::kInvalidArgument, "\"" + std::string(name) + "\" is not a scene name");
    return LoadSceneFile(scene, scenes / (std::string(name) + ".json"));
  });
}

}  // namespace quarvel::reflect

namespace quarvel {

namespace {

// Writes one line per object, indented by two spaces per level, then its children one level
// deeper. A line at depth 2 reads "    Lamp [active] (Spinner, Toggle [disabled])".
void DescribeObject(const SceneObject& object, int depth, std::string& out) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += object.name;
  // This is the object's own flag, so a child of an inactive parent can still read [active].
  out += object.activeSelf() ? " [active]" : " [inactive]";
  out += " (";
  bool first = true;
  for (const auto& component : object.components()) {
    if (!first) out += ", ";
    first = false;
    out += component->TypeName();
    if (!component->enabled()) out += " [disabled]";
  }
  out += ")\n";
  if (Transform* transform = object.transformPtr()) {
    for (const auto& child : transform->childObjects()) DescribeObject(*child, depth + 1, out);
  }
}

}  // namespace

std::string DescribeSceneTree(const Scene& scene) {
  std::string out = "Scene \"" + scene.name() + "\"";
  // A negative build index is left out of the heading.
  if (scene.buildIndex() >= 0) out += " (build index " + std::to_string(scene.buildIndex()) + ")";
  out += "\n";
  for (const Ref<SceneObject>& root : scene.GetRootGameObjects()) DescribeObject(*root, 1, out);
  return out;
}

}  // namespace quarvel
