// Component: the base of every behaviour attached to a scene object. The engine drives the
// lifecycle hooks below on the main thread; the object owns its components, and a component
// points back at its object without owning it. Timed work (routines, delayed calls by method
// name) belongs to the component and ends with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Fwd.h"
#include "platform/engine/Routine.h"
#include "platform/engine/TypeRegistry.h"

namespace quarvel {

struct ContactPoint {
  Vector3 point{0.0f};
  Vector3 normal{0.0f};     // points from the other body towards the receiving one
  float separation = 0.0f;  // negative while the bodies overlap
  Ref<SceneObject> thisObject;
  Ref<SceneObject> otherObject;
};

// A physics contact as the receiving object sees it: every contact point of every manifold of
// the pair, gathered during the step and sent after it.
struct Collision {
  Ref<SceneObject> other;
  std::vector<ContactPoint> contacts;
  Vector3 relativeVelocity{0.0f};
  [[nodiscard]] int contactCount() const { return static_cast<int>(contacts.size()); }
  // The point at `index`, or a default point when the index is outside the list.
  [[nodiscard]] ContactPoint GetContact(int index) const {
    return index >= 0 && index < contactCount() ? contacts[static_cast<std::size_t>(index)] : ContactPoint{};
  }
  // Copies the points into `out` (cleared first) and returns how many there are.
  int GetContacts(std::vector<ContactPoint>& out) const {
    out = contacts;
    return contactCount();
  }
};

class Component : public Object {
 public:
  Component();
  ~Component() override;

  // The owning object; none once the component was destroyed and released.
  [[nodiscard]] Ref<SceneObject> gameObject() const;
  [[nodiscard]] Ref<Transform> transform() const;
  // Raw access for engine modules that iterate hot lists; null once released.
  [[nodiscard]] SceneObject* owner() const { return gameObject_; }

  [[nodiscard]] bool enabled() const { return enabled_; }
  // Runs OnEnable/OnDisable when this changes whether the component takes part in the frame.
  void SetEnabled(bool value);
  [[nodiscard]] bool isActiveAndEnabled() const;
  // The registered type name ("Button"), or the class name for unregistered types.
  [[nodiscard]] const std::string& TypeName() const { return typeName_; }

  // Companions on the same object (these forward to the object; see SceneObject).
  template <class T>
  [[nodiscard]] Ref<T> GetComponent() const;
  template <class T>
  [[nodiscard]] std::vector<Ref<T>> GetComponents() const;
  template <class T>
  [[nodiscard]] Ref<T> GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  [[nodiscard]] std::vector<Ref<T>> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  [[nodiscard]] Ref<T> GetComponentInParent() const;

  // Lifecycle hooks, all no-ops by default. The default Update, FixedUpdate, LateUpdate and OnGUI also tell
  // the engine that this component needs no such pass, so it is left out of it afterwards.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update();
  // Once per fixed step (Time::fixedDeltaTime), before the physics step.
  virtual void FixedUpdate();
  virtual void LateUpdate();
  virtual void OnGUI();
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionStay(const Collision&) {}
  virtual void OnCollisionExit(const Collision&) {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}
  // After the object's parent changed, and after a child was added or removed.
  virtual void OnTransformParentChanged() {}
  virtual void OnTransformChildrenChanged() {}

  // Starts a routine owned by this component; runs it up to its first wait before returning.
  // On an inactive object it logs an error and returns none.
  Ref<Coroutine> StartCoroutine(Routine routine);
  // By the name of a registered method that returns a Routine (with an optional argument).
  Ref<Coroutine> StartCoroutine(std::string_view methodName);
  Ref<Coroutine> StartCoroutine(std::string_view methodName, const Argument& argument);
  void StopCoroutine(const Ref<Coroutine>& coroutine);
  // Stops every routine of this component started by that method name.
  void StopCoroutine(std::string_view methodName);
  void StopAllCoroutines();

  // Calls the registered method `methodName` after `seconds` of scaled time (negative = 0).
  // Not cancelled by deactivation or disabling; dropped when the component is destroyed.
  void Invoke(std::string_view methodName, float seconds);
  void InvokeRepeating(std::string_view methodName, float seconds, float repeatSeconds);
  void CancelInvoke();
  void CancelInvoke(std::string_view methodName);
  [[nodiscard]] bool IsInvoking() const;
  [[nodiscard]] bool IsInvoking(std::string_view methodName) const;

 private:
  friend class SceneObject;
  friend class Transform;
  friend class Engine;
  friend class EngineWorld;
  friend class Coroutine;

  enum Hook : std::uint8_t { kNoUpdate = 1, kNoLateUpdate = 2, kNoGui = 4, kNoFixedUpdate = 8 };
  void RefreshRunnable();
  void MarkUnused(std::uint8_t hook);

  SceneObject* gameObject_ = nullptr;
  std::string typeName_;
  std::size_t listIndex_ = static_cast<std::size_t>(-1);  // slot in the frame list
  bool enabled_ = true;
  bool awoken_ = false;       // Awake ran
  bool enableSent_ = false;   // OnEnable ran and OnDisable has not since
  bool started_ = false;      // Start ran
  bool startQueued_ = false;  // waiting for Start
  bool destroyPending_ = false;
  bool runnable_ = false;  // takes part in Update/LateUpdate/OnGUI
  std::uint8_t unusedHooks_ = 0;
  int routineCount_ = 0;
};

}  // namespace quarvel

// The template members above need SceneObject complete; it includes this header first.
#include "platform/engine/SceneObject.h"
