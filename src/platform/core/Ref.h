// Object, the base of everything the engine hands out by reference (scene objects, components,
// accounts), and Ref<T>, the handle app code holds to something it does not own. A Ref keeps its
// target's memory alive, so plain fields of a destroyed target stay readable, but the Ref itself
// tests as none once the target was destroyed. Main thread only, except IsDestroyed().
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

#include "platform/core/Assert.h"

namespace quarvel {

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  // True once the owner destroyed this object; the memory stays valid while any Ref holds it.
  [[nodiscard]] bool IsDestroyed() const { return destroyed_.load(std::memory_order_acquire); }
  // Unique for the run; two Refs to the same object share it.
  [[nodiscard]] std::uint64_t InstanceId() const { return instanceId_; }

 protected:
  // Called by the owner (the scene, an object for its components) when the object goes away.
  void MarkDestroyed() { destroyed_.store(true, std::memory_order_release); }
  friend class ObjectAccess;

 private:
  std::atomic<bool> destroyed_{false};
  std::uint64_t instanceId_;
  static std::atomic<std::uint64_t> nextInstanceId_;
};

// Lets owners outside the class hierarchy (scenes, the template library) mark objects destroyed.
class ObjectAccess {
 public:
  static void MarkDestroyed(Object& object) { object.MarkDestroyed(); }
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): a none Ref, as in `Ref<T> r = nullptr`
  Ref(std::shared_ptr<T> target) : target_(std::move(target)) {}  // NOLINT(google-explicit-constructor)
  // From a raw pointer to an object owned by a shared_ptr (the engine makes every Object that way),
  // so a component can write Ref(this). A raw pointer to an unowned object gives a none Ref.
  explicit Ref(T* raw) {
    if (raw == nullptr) return;
    auto owner = raw->weak_from_this().lock();
    if (owner) target_ = std::shared_ptr<T>(owner, raw);
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : target_(other.Shared()) {}  // NOLINT(google-explicit-constructor)

  // The engine's "is it still there" test: false for none and for a destroyed target.
  [[nodiscard]] bool IsAlive() const { return target_ && !target_->IsDestroyed(); }
  explicit operator bool() const { return IsAlive(); }

  // Access works for a destroyed target too (its fields stay readable); never for none.
  T* operator->() const {
    QUARVEL_ASSERT(target_ != nullptr, "a none Ref dereferenced");
    return target_.get();
  }
  T& operator*() const {
    QUARVEL_ASSERT(target_ != nullptr, "a none Ref dereferenced");
    return *target_;
  }
  [[nodiscard]] T* Get() const { return target_.get(); }
  [[nodiscard]] const std::shared_ptr<T>& Shared() const { return target_; }
  // True when the Ref names nothing at all (not even a destroyed object).
  [[nodiscard]] bool IsNone() const { return target_ == nullptr; }
  void Reset() { target_.reset(); }

  // A cast that gives none when the target is not a U.
  template <class U>
  [[nodiscard]] Ref<U> As() const {
    return Ref<U>(std::dynamic_pointer_cast<U>(target_));
  }

  // Identity comparison: two Refs are equal when they name the same object.
  template <class U>
  bool operator==(const Ref<U>& other) const {
    return static_cast<const Object*>(target_.get()) == static_cast<const Object*>(other.Get());
  }
  // Against nullptr a destroyed target counts as none, as the engine's objects do.
  bool operator==(std::nullptr_t) const { return !IsAlive(); }

 private:
  std::shared_ptr<T> target_;
};

template <class T, class... Args>
[[nodiscard]] Ref<T> MakeRef(Args&&... args) {
  return Ref<T>(std::make_shared<T>(std::forward<Args>(args)...));
}

}  // namespace quarvel

template <class T>
struct std::hash<quarvel::Ref<T>> {
  std::size_t operator()(const quarvel::Ref<T>& r) const noexcept { return std::hash<const void*>()(r.Get()); }
};
