// The two contexts the field operations of the type registry work in. LoadContext follows the
// loader through one scene or template file: where it is (file, object, field) for error texts,
// the objects of the file by id, and the reference fix-ups that run once every object of the file
// exists. CloneContext maps the objects of an original hierarchy to their copies while
// Instantiate copies fields. Both are short-lived, main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Ref.h"
#include "platform/engine/Fwd.h"

namespace quarvel {

class LoadContext {
 public:
  explicit LoadContext(std::string file) : file_(std::move(file)) {}
  LoadContext(const LoadContext&) = delete;
  LoadContext& operator=(const LoadContext&) = delete;

  [[nodiscard]] const std::string& file() const { return file_; }

  // The object being loaded, as its id (or its name when it has none).
  void SetObject(std::string object) { object_ = std::move(object); }
  [[nodiscard]] const std::string& object() const { return object_; }

  // The field being loaded, a dotted path such as "MenuController.items[2].target".
  [[nodiscard]] std::string field() const;
  void PushField(std::string part) { fieldPath_.push_back(std::move(part)); }
  void PushIndex(std::size_t index) { fieldPath_.push_back("[" + std::to_string(index) + "]"); }
  void PopField() {
    if (!fieldPath_.empty()) fieldPath_.pop_back();
  }

  // An error naming the file, the object and the field in effect, then `what`.
  [[nodiscard]] Error Fail(std::string_view what) const;

  // Runs `fixup` once every object of the file exists; it reports failures through Fail, which
  // then names the object and field in effect when Defer was called.
  void Defer(std::function<Status()> fixup);
  // Runs the deferred fix-ups in the order they were given; stops at the first failure.
  [[nodiscard]] Status RunDeferred();

  // Objects of this file by their authored id.
  [[nodiscard]] Ref<SceneObject> FindObject(std::string_view id) const;
  [[nodiscard]] bool AddObject(const std::string& id, Ref<SceneObject> object);

  // Set while a template file is loaded: "@templates/<name>" inside it names its own root.
  std::string templateName;
  Ref<SceneObject> templateRoot;

 private:
  struct Deferred {
    std::string object;
    std::vector<std::string> fieldPath;
    std::function<Status()> fixup;
  };
  std::string file_;
  std::string object_;
  std::vector<std::string> fieldPath_;
  std::vector<Deferred> deferred_;
  std::unordered_map<std::string, Ref<SceneObject>> objects_;
};

// Keeps a field name pushed while it is alive.
class FieldScope {
 public:
  FieldScope(LoadContext& context, std::string part) : context_(context) { context_.PushField(std::move(part)); }
  FieldScope(LoadContext& context, std::size_t index) : context_(context) { context_.PushIndex(index); }
  ~FieldScope() { context_.PopField(); }
  FieldScope(const FieldScope&) = delete;
  FieldScope& operator=(const FieldScope&) = delete;

 private:
  LoadContext& context_;
};

class CloneContext {
 public:
  CloneContext() = default;
  CloneContext(const CloneContext&) = delete;
  CloneContext& operator=(const CloneContext&) = delete;

  // Records that `copy` stands for `original` inside the copied hierarchy.
  void Map(const Object& original, Ref<Object> copy) { map_[&original] = std::move(copy); }

  // The copy of the target when it lies inside the copied hierarchy, else the same target.
  template <class T>
  [[nodiscard]] Ref<T> Remap(const Ref<T>& reference) const {
    if (reference.IsNone()) return reference;
    auto it = map_.find(static_cast<const Object*>(reference.Get()));
    if (it == map_.end()) return reference;
    Ref<T> copy = it->second.template As<T>();
    return copy.IsNone() ? reference : copy;
  }
  [[nodiscard]] Ref<Object> RemapObject(const Ref<Object>& reference) const { return Remap(reference); }

 private:
  std::unordered_map<const Object*, Ref<Object>> map_;
};

}  // namespace quarvel
