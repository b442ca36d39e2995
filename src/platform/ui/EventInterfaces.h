// The event data and handler interfaces of the UI's event system. A component receives pointer,
// drag, scroll, submit and selection events by also deriving from the matching interface; the
// EventSystem finds handlers on the hit object and its ancestors, and only calls components that
// are active and enabled. Main thread only.
#pragma once

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Fwd.h"

namespace quarvel {

class EventSystem;

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

class BaseEventData {
 public:
  explicit BaseEventData(EventSystem* system = nullptr) : eventSystem_(system) {}
  virtual ~BaseEventData() = default;
  BaseEventData(const BaseEventData&) = default;
  BaseEventData& operator=(const BaseEventData&) = default;

  [[nodiscard]] EventSystem* eventSystem() const { return eventSystem_; }
  // A handler that consumed the event marks it used.
  void Use() { used_ = true; }
  [[nodiscard]] bool used() const { return used_; }
  void Reset() { used_ = false; }

 private:
  EventSystem* eventSystem_ = nullptr;
  bool used_ = false;
};

// The state of one pointer (the mouse, id -1, or a finger by its fingerId) across frames.
class PointerEventData : public BaseEventData {
 public:
  using BaseEventData::BaseEventData;

  int pointerId = -1;
  PointerButton button = PointerButton::Left;
  Vector2 position{0.0f, 0.0f};       // screen pixels, origin bottom left
  Vector2 delta{0.0f, 0.0f};          // since the previous frame
  Vector2 pressPosition{0.0f, 0.0f};  // where the current press began
  Vector2 scrollDelta{0.0f, 0.0f};
  int clickCount = 0;
  bool eligibleForClick = false;
  bool dragging = false;
  bool useDragThreshold = true;  // a slider turns it off so a press drags at once
  bool isPressed = false;
  Ref<SceneObject> pointerEnter;           // the topmost raycast target under the pointer
  Ref<SceneObject> pointerPress;           // the object that took the press
  Ref<SceneObject> rawPointerPress;        // the raycast target hit when the press began
  Ref<SceneObject> pointerDrag;            // the object that receives drag events
  Ref<SceneObject> pointerCurrentRaycast;  // hit of this frame (same as pointerEnter)
};

class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& eventData) = 0;
};
class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& eventData) = 0;
};
class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
class IInitializePotentialDragHandler {
 public:
  virtual ~IInitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(PointerEventData& eventData) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& eventData) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& eventData) = 0;
};
class IScrollHandler {
 public:
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData& eventData) = 0;
};
class ISelectHandler {
 public:
  virtual ~ISelectHandler() = default;
  virtual void OnSelect(BaseEventData& eventData) = 0;
};
class IDeselectHandler {
 public:
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect(BaseEventData& eventData) = 0;
};
class ISubmitHandler {
 public:
  virtual ~ISubmitHandler() = default;
  virtual void OnSubmit(BaseEventData& eventData) = 0;
};
class ICancelHandler {
 public:
  virtual ~ICancelHandler() = default;
  virtual void OnCancel(BaseEventData& eventData) = 0;
};
// Called every frame for the selected object (the input field reads typed text here).
class IUpdateSelectedHandler {
 public:
  virtual ~IUpdateSelectedHandler() = default;
  virtual void OnUpdateSelected(BaseEventData& eventData) = 0;
};

}  // namespace quarvel
