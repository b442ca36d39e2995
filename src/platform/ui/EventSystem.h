// EventSystem: turns the frame's pointer, touch and key input into UI events. Once per frame
// (in its Update, or earlier when something asks whether a pointer is over the UI) it lays out
// the canvases, hit-tests every pointer against the raycast targets of the active screen-space
// canvases (topmost canvas first, then the last-drawn element), and sends press, release,
// click, drag and scroll events to the handlers found on the hit object or its ancestors. It
// owns the selection: SetSelectedGameObject sends Deselect to the old object and Select to the
// new one; a press selects an interactable, navigable control and clears a selection the
// pressed object does not handle. Keys go to the selected object (typed text to an input field;
// Enter submits, Escape cancels; Tab moves to the next input field). The first enabled event
// system is the current one and the only one that processes input. Main thread only.
#pragma once

#include <map>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/EventInterfaces.h"

namespace quarvel {

class Canvas;
class Graphic;

struct RaycastResult {
  Ref<SceneObject> gameObject;  // the object of the graphic hit
  Graphic* graphic = nullptr;
  Canvas* canvas = nullptr;
};

class EventSystem : public Component {
 public:
  Ref<SceneObject> firstSelectedGameObject;
  int pixelDragThreshold = 10;
  bool sendNavigationEvents = true;

  // The event system that processes input; null when none is enabled.
  [[nodiscard]] static EventSystem* current();

  [[nodiscard]] Ref<SceneObject> currentSelectedGameObject() const { return selected_; }
  [[nodiscard]] bool alreadySelecting() const { return selecting_; }
  // Same object: nothing. Else OnDeselect to the old selection, then OnSelect to the new one.
  // A call made from inside a Select/Deselect handler is refused with an error line.
  void SetSelectedGameObject(const Ref<SceneObject>& selected);
  void SetSelectedGameObject(const Ref<SceneObject>& selected, BaseEventData& eventData);

  // Whether pointer `pointerId` (-1 the mouse, else a touch's fingerId) is over a raycast target
  // of the UI in this frame. Touch data goes in the frame the touch ends.
  [[nodiscard]] bool IsPointerOverGameObject(int pointerId = -1);
  // Every raycast target under a screen point, topmost first.
  [[nodiscard]] static std::vector<RaycastResult> RaycastAll(Vector2 screenPosition);

  // A click from code on `target` (the script player's "click"): the press, the selection and the
  // release as a pointer would make them, without hit testing. False when the object is not
  // active or nothing on it or above it handles clicks.
  static bool Click(const Ref<SceneObject>& target);

  // Runs this frame's input through the UI; later calls in the same frame do nothing.
  void Process();

  // The first object from `object` up whose active, enabled components include a H.
  template <class H>
  [[nodiscard]] static SceneObject* GetEventHandler(SceneObject* object);
  // Calls `f(handler)` on every active, enabled H of `object`; false when there was none.
  template <class H, class F>
  static bool Execute(SceneObject* object, F&& f);
  // Execute on the first object from `object` up that has a H; that object, or none. The object
  // is held while its handlers run, so one may destroy it.
  template <class H, class F>
  static Ref<SceneObject> ExecuteHierarchy(SceneObject* object, F&& f);

  void Update() override { Process(); }
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

 private:
  PointerEventData& Pointer(int pointerId, Vector2 position);
  void ProcessPointer(PointerEventData& data, Vector2 position, bool pressed, bool released);
  void ProcessPress(PointerEventData& data, bool pressed, bool released);
  void ProcessDrag(PointerEventData& data);
  void UpdateHover(PointerEventData& data, SceneObject* over);
  void DeselectIfSelectionChanged(SceneObject* over, BaseEventData& eventData);
  bool ProcessKeys();
  void SelectNextField(bool backwards);

  std::map<int, PointerEventData> pointers_;
  Ref<SceneObject> selected_;
  bool selecting_ = false;
  int processedFrame_ = -1;

  static std::vector<Ref<EventSystem>> systems_;
  // Registers the reset of these statics with the engine's shutdown (FrameSystems).
  static const bool resetRegistered_;
};

template <class H>
SceneObject* EventSystem::GetEventHandler(SceneObject* object) {
  for (SceneObject* o = object; o != nullptr;) {
    for (const auto& c : o->components()) {
      if (dynamic_cast<H*>(c.get()) != nullptr && c->isActiveAndEnabled()) return o;
    }
    Transform* parent = o->transformPtr() != nullptr ? o->transformPtr()->parentPtr() : nullptr;
    o = parent != nullptr ? parent->owner() : nullptr;
  }
  return nullptr;
}

template <class H, class F>
bool EventSystem::Execute(SceneObject* object, F&& f) {
  if (object == nullptr) return false;
  // Copy: a handler may add or remove components of this object.
  const std::vector<std::shared_ptr<Component>> components = object->components();
  bool handled = false;
  for (const auto& c : components) {
    auto* handler = dynamic_cast<H*>(c.get());
    if (handler == nullptr || c->IsDestroyed() || !c->isActiveAndEnabled()) continue;
    f(*handler);
    handled = true;
  }
  return handled;
}

template <class H, class F>
Ref<SceneObject> EventSystem::ExecuteHierarchy(SceneObject* object, F&& f) {
  SceneObject* found = GetEventHandler<H>(object);
  if (found == nullptr) return nullptr;
  Ref<SceneObject> target(found);
  Execute<H>(found, std::forward<F>(f));
  return target;
}

}  // namespace quarvel
