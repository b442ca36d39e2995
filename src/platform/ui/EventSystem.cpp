/*
 * Turns each frame's touch, mouse and key input into calls on the handlers of UI objects. Process
 * runs once per frame and only for the current system: it lays out the canvases, handles keys for
 * the selected object, then takes each pointer through raycast, hover, press and drag in that
 * order. What must last between frames is kept in one PointerEventData per pointer id and in the
 * selected object. Click plays a whole press and release on a given object without any input,
 * using the same handler lookup.
 */
#include "platform/ui/EventSystem.h"

#include <algorithm>
#include <optional>

#include "platform/core/Log.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Input.h"
#include "platform/engine/Time.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"

namespace quarvel {
namespace {

// Rectangles that do not overlap give a zero size, not a negative one: spans 0 to 10 and 20 to 30
// yield x 20 and width 0.
Rect Intersect(const Rect& a, const Rect& b) {
  const float x = std::max(a.x, b.x);
  const float y = std::max(a.y, b.y);
  const float xMax = std::min(a.xMax(), b.xMax());
  const float yMax = std::min(a.yMax(), b.yMax());
  return {x, y, std::max(0.0f, xMax - x), std::max(0.0f, yMax - y)};
}

// Both edges count as inside, so a point on the border shared by two neighbours hits both, and the
// one drawn later wins.
bool InsideInclusive(const Rect& r, Vector2 p) {
  return p.x >= r.x && p.x <= r.xMax() && p.y >= r.y && p.y <= r.yMax();
}

// Raycast targets under `point` in drawing order (parents before children, siblings in order).
// Walks top-down carrying the parent's world matrix and rectangle, so each object costs one
// matrix product whatever its depth.
struct HitWalk {
  Vector2 point;
  Canvas* canvas;
  std::vector<RaycastResult>& out;

  // The clip is passed by value: a mask narrows it for itself and its own subtree, while its
  // siblings keep the clip of their parent. An inactive object ends the walk for everything below
  // it.
  void Visit(SceneObject& object, const Matrix4& parentWorld, const Rect& parentRect, std::optional<Rect> clip) {
    if (!object.activeInHierarchy()) return;
    auto* rect = dynamic_cast<RectTransform*>(object.transformPtr());
    Matrix4 world = parentWorld;
    Rect own = parentRect;
    if (rect != nullptr) {
      world = parentWorld * rect->LocalMatrix();
      own = rect->RectIn(parentRect);
      // The matrix is indexed column first, so these terms are the rotation and shear parts; with
      // them zero and both scales positive, the two transformed corners describe the screen
      // rectangle exactly and no inverse is needed.
      const bool axisAligned = world[0][1] == 0.0f && world[1][0] == 0.0f && world[0][2] == 0.0f &&
                               world[1][2] == 0.0f && world[0][0] > 0.0f && world[1][1] > 0.0f;
      const Vector4 low = world * Vector4(own.x, own.y, 0.0f, 1.0f);
      const Vector4 high = world * Vector4(own.xMax(), own.yMax(), 0.0f, 1.0f);
      const Rect screen{low.x, low.y, high.x - low.x, high.y - low.y};
      if (RectMask2D::IsOn(&object)) clip = clip ? Intersect(*clip, screen) : screen;
      if (!clip || InsideInclusive(*clip, point)) {
        bool inside = false;
        if (axisAligned) {
          inside = InsideInclusive(screen, point);
        } else {
          // A rotated or mirrored rectangle is tested in its own space, where it is still a plain
          // rectangle.
          const Vector4 local = glm::inverse(world) * Vector4(point.x, point.y, 0.0f, 1.0f);
          inside = local.x >= own.x && local.x <= own.xMax() && local.y >= own.y && local.y <= own.yMax();
        }
        const std::vector<Graphic*>* graphics = inside ? Graphic::EnabledOn(&object) : nullptr;
        if (graphics != nullptr) {
          // An object is reported at most once, for its first graphic that takes raycasts, however
          // many graphics it carries.
          for (Graphic* graphic : *graphics) {
            if (graphic->raycastTarget && graphic->isActiveAndEnabled()) {
              out.push_back({Ref<SceneObject>(&object), graphic, canvas});
              break;
            }
          }
        }
      }
    }
    if (object.transformPtr() == nullptr) return;
    // Children are visited even when the point misses this object, since they may reach beyond its
    // rectangle.
    for (const auto& child : object.transformPtr()->childObjects()) Visit(*child, world, own, clip);
  }
};

// Collects in hierarchy order, parents before children, which becomes the Tab order. A field that
// cannot be used is left out, but its children are still searched.
void CollectFields(SceneObject& object, std::vector<InputField*>& out) {
  if (!object.activeInHierarchy()) return;
  if (Ref<InputField> field = object.GetComponent<InputField>();
      field && field->IsActive() && field->IsInteractable()) {
    out.push_back(field.Get());
  }
  if (object.transformPtr() == nullptr) return;
  for (const auto& child : object.transformPtr()->childObjects()) CollectFields(*child, out);
}

Vector2 CenterOf(SceneObject& object) {
  if (auto* rect = dynamic_cast<RectTransform*>(object.transformPtr())) return rect->ScreenRect().center();
  return {0.0f, 0.0f};
}

}  // namespace

// Kept in the order the systems were enabled, so the earliest one still active is the current one.
std::vector<Ref<EventSystem>> EventSystem::systems_;
const bool EventSystem::resetRegistered_ = [] {
  FrameSystems::RegisterReset("ui.event-systems", [] { systems_.clear(); });
  return true;
}();

EventSystem* EventSystem::current() {
  for (const auto& system : systems_) {
    if (system && system->isActiveAndEnabled()) return system.Get();
  }
  return nullptr;
}

void EventSystem::OnEnable() { systems_.push_back(Ref<EventSystem>(this)); }

// Besides this system, entries whose object is gone are dropped. Clearing the pointers forgets any
// press or hover in progress without telling the handlers, so nothing carries over to the next
// enable.
void EventSystem::OnDisable() {
  std::erase_if(systems_, [this](const Ref<EventSystem>& s) { return s.Get() == this || !s; });
  pointers_.clear();
}

void EventSystem::Start() {
  if (firstSelectedGameObject) SetSelectedGameObject(firstSelectedGameObject);
}

void EventSystem::SetSelectedGameObject(const Ref<SceneObject>& selected) {
  BaseEventData data(this);
  SetSelectedGameObject(selected, data);
}

// A handler that tries to change the selection from inside OnDeselect or OnSelect is refused with
// an error, so the two calls cannot nest. OnDeselect runs while selected_ still names the old
// object; OnSelect already sees the new one. Selecting the current object again calls nobody, and
// a null reference clears the selection.
void EventSystem::SetSelectedGameObject(const Ref<SceneObject>& selected, BaseEventData& eventData) {
  if (selecting_) {
    Log::Error("Attempting to select {} while already selecting an object.", selected ? selected->name : "none");
    return;
  }
  selecting_ = true;
  if (selected.Get() == selected_.Get()) {
    selecting_ = false;
    return;
  }
  const Ref<SceneObject> previous = selected_;
  if (previous) Execute<IDeselectHandler>(previous.Get(), [&](IDeselectHandler& h) { h.OnDeselect(eventData); });
  selected_ = selected;
  if (selected) Execute<ISelectHandler>(selected.Get(), [&](ISelectHandler& h) { h.OnSelect(eventData); });
  selecting_ = false;
}

// The first result is the topmost object. Canvases come topmost first, but each walk yields
// drawing order, so its hits are appended in reverse: if the upper canvas draws a1 then a2 and the
// lower one b1, the result is a2, a1, b1.
std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screenPosition) {
  std::vector<RaycastResult> results;
  std::vector<RaycastResult> canvasHits;
  for (Canvas* canvas : Canvas::ScreenCanvasesTopmostFirst()) {
    canvasHits.clear();
    SceneObject* root = canvas->owner();
    if (root == nullptr || root->transformPtr() == nullptr) continue;
    // Start from the canvas's own parent (normally none: the identity and an empty rectangle).
    Transform* above = root->transformPtr()->parentPtr();
    auto* aboveRect = dynamic_cast<RectTransform*>(above);
    HitWalk walk{screenPosition, canvas, canvasHits};
    walk.Visit(*root, above != nullptr ? above->localToWorldMatrix() : Matrix4(1.0f),
               aboveRect != nullptr ? aboveRect->rect() : Rect{}, std::nullopt);
    // The element drawn last is on top.
    results.insert(results.end(), canvasHits.rbegin(), canvasHits.rend());
  }
  return results;
}

// Finds the pointer's lasting state or creates it. Starting at the current position makes the
// first delta zero instead of a jump from the origin.
PointerEventData& EventSystem::Pointer(int pointerId, Vector2 position) {
  auto it = pointers_.find(pointerId);
  if (it == pointers_.end()) {
    it = pointers_.emplace(pointerId, PointerEventData(this)).first;
    it->second.pointerId = pointerId;
    it->second.position = position;  // a new pointer has not moved yet
  }
  return it->second;
}

// Hands the question to the current system if that is another one. Calling Process first means a
// caller that asks early in the frame still gets this frame's hover; if the frame was already
// processed, that call returns at once.
bool EventSystem::IsPointerOverGameObject(int pointerId) {
  EventSystem* active = current();
  if (active != nullptr && active != this) return active->IsPointerOverGameObject(pointerId);
  Process();
  const auto it = pointers_.find(pointerId);
  return it != pointers_.end() && static_cast<bool>(it->second.pointerEnter);
}

void EventSystem::Process() {
  if (processedFrame_ == Time::frameCount()) return;
  // Marked before any work, so a handler that calls IsPointerOverGameObject during processing does
  // not start the frame again.
  processedFrame_ = Time::frameCount();
  if (current() != this) return;

  // Raycasts read the rectangles, so the layout has to be current before any pointer is handled.
  Canvas::ForceUpdateCanvases();
  ProcessKeys();

  // While any finger is down the mouse is not processed at all.
  if (Input::touchCount() > 0) {
    std::vector<int> seen;
    for (const Touch& touch : Input::touches()) {
      seen.push_back(touch.fingerId);
      const bool released = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
      PointerEventData& data = Pointer(touch.fingerId, touch.position);
      ProcessPointer(data, touch.position, touch.phase == TouchPhase::Began, released);
      if (released) {
        // A lifted finger hovers over nothing, so the exit calls go out after its up and click,
        // and before its state is erased.
        UpdateHover(data, nullptr);
        pointers_.erase(touch.fingerId);
      }
    }
    // Fingers that vanished without an end leave no data behind.
    std::erase_if(pointers_, [&seen](const auto& entry) {
      // The mouse has id -1 and is spared; only finger entries are removed.
      return entry.first >= 0 && std::find(seen.begin(), seen.end(), entry.first) == seen.end();
    });
    return;
  }
  std::erase_if(pointers_, [](const auto& entry) { return entry.first >= 0; });

  const Vector3 mouse = Input::mousePosition();
  PointerEventData& data = Pointer(-1, Vector2(mouse.x, mouse.y));
  ProcessPointer(data, Vector2(mouse.x, mouse.y), Input::GetMouseButtonDown(0), Input::GetMouseButtonUp(0));
  // Converts the axis reading to wheel notches: 0.2 becomes 2.
  const float notches = Input::GetAxis("Mouse ScrollWheel") / 0.1f;
  if (notches != 0.0f && data.pointerEnter) {
    data.scrollDelta = Vector2(0.0f, notches);
    const Ref<SceneObject> over = data.pointerEnter;
    ExecuteHierarchy<IScrollHandler>(over.Get(), [&](IScrollHandler& h) { h.OnScroll(data); });
  }
}

void EventSystem::ProcessPointer(PointerEventData& data, Vector2 position, bool pressed, bool released) {
  data.Reset();
  data.button = PointerButton::Left;
  data.scrollDelta = Vector2(0.0f);
  // Must be computed before position is overwritten, as it is the distance from the previous
  // frame's position.
  data.delta = position - data.position;
  data.position = position;
  const std::vector<RaycastResult> hits = RaycastAll(position);
  const Ref<SceneObject> over = hits.empty() ? Ref<SceneObject>() : hits.front().gameObject;
  data.pointerCurrentRaycast = over;
  UpdateHover(data, over.Get());
  ProcessPress(data, pressed, released);
  // Skipped on release, when ProcessPress has already ended the drag and cleared its target.
  if (!released) ProcessDrag(data);
}

void EventSystem::UpdateHover(PointerEventData& data, SceneObject* over) {
  if (data.pointerEnter.Get() == over) return;
  // Exit the old chain and enter the new one, leaving their common ancestors alone.
  // Held by Ref: an enter or exit handler may destroy objects of either chain.
  auto chain = [](SceneObject* from) {
    std::vector<Ref<SceneObject>> objects;
    for (SceneObject* o = from; o != nullptr;) {
      objects.emplace_back(o);
      Transform* parent = o->transformPtr() != nullptr ? o->transformPtr()->parentPtr() : nullptr;
      o = parent != nullptr ? parent->owner() : nullptr;
    }
    return objects;
  };
  const std::vector<Ref<SceneObject>> oldChain = data.pointerEnter && data.pointerEnter->transformPtr() != nullptr
                                                     ? chain(data.pointerEnter.Get())
                                                     : std::vector<Ref<SceneObject>>{};
  const std::vector<Ref<SceneObject>> newChain = chain(over);
  // Both chains run from the innermost object to the root, so the first shared object ends the
  // loop: everything above it is shared too. Moving between two buttons of one panel exits the
  // first button and enters the second, and the panel hears nothing.
  for (const Ref<SceneObject>& o : oldChain) {
    if (std::find(newChain.begin(), newChain.end(), o) != newChain.end()) break;
    if (o) Execute<IPointerExitHandler>(o.Get(), [&](IPointerExitHandler& h) { h.OnPointerExit(data); });
  }
  // Switched between the two loops, so exit handlers still see the old object here and enter
  // handlers see the new one.
  data.pointerEnter = over != nullptr ? Ref<SceneObject>(over) : Ref<SceneObject>();
  for (const Ref<SceneObject>& o : newChain) {
    if (std::find(oldChain.begin(), oldChain.end(), o) != oldChain.end()) break;
    if (o) Execute<IPointerEnterHandler>(o.Get(), [&](IPointerEnterHandler& h) { h.OnPointerEnter(data); });
  }
}

void EventSystem::DeselectIfSelectionChanged(SceneObject* over, BaseEventData& eventData) {
  // A press on something that does not handle selection itself clears the selection.
  if (GetEventHandler<ISelectHandler>(over) != selected_.Get()) SetSelectedGameObject(nullptr, eventData);
}

void EventSystem::ProcessPress(PointerEventData& data, bool pressed, bool released) {
  SceneObject* over = data.pointerCurrentRaycast.Get();
  if (pressed) {
    data.eligibleForClick = true;
    // A zero delta makes ProcessDrag return at once, so no drag begins in the frame of the press.
    data.delta = Vector2(0.0f);
    data.dragging = false;
    // Restored for each press, before OnInitializePotentialDrag gives the drag handler its chance
    // to turn it off.
    data.useDragThreshold = true;
    data.isPressed = true;
    data.pressPosition = data.position;
    // Comes before the down call, so an object that selects itself on press is not deselected
    // again.
    DeselectIfSelectionChanged(over, data);
    Ref<SceneObject> press =
        ExecuteHierarchy<IPointerDownHandler>(over, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
    // When nobody handles the down event, the click handler is taken as the pressed object.
    // Without this an object that handles only clicks would never match pointerPress on release.
    if (press.IsNone()) {
      SceneObject* clickHandler = GetEventHandler<IPointerClickHandler>(over);
      if (clickHandler != nullptr) press = Ref<SceneObject>(clickHandler);
    }
    data.pointerPress = press;
    data.rawPointerPress = data.pointerCurrentRaycast;
    data.clickCount = 1;
    SceneObject* drag = GetEventHandler<IDragHandler>(over);
    data.pointerDrag = drag != nullptr ? Ref<SceneObject>(drag) : Ref<SceneObject>();
    if (drag != nullptr) {
      Execute<IInitializePotentialDragHandler>(
          drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(data); });
    }
  }
  if (released) {
    if (data.pointerPress) {
      Execute<IPointerUpHandler>(data.pointerPress.Get(), [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
    }
    // Looked up from what lies under the pointer now, so a click needs the release to land on the
    // same handler as the press; leaving a button and coming back before the release still counts.
    SceneObject* clickHandler = GetEventHandler<IPointerClickHandler>(over);
    if (data.pointerPress && data.pointerPress.Get() == clickHandler && data.eligibleForClick) {
      Execute<IPointerClickHandler>(clickHandler, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
    }
    if (data.pointerDrag && data.dragging) {
      Execute<IEndDragHandler>(data.pointerDrag.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(data); });
    }
    // Cleared only after the up, click and end-drag calls, which can still read the state of the
    // press.
    data.eligibleForClick = false;
    data.isPressed = false;
    data.dragging = false;
    data.pointerPress.Reset();
    data.rawPointerPress.Reset();
    data.pointerDrag.Reset();
  }
}

void EventSystem::ProcessDrag(PointerEventData& data) {
  // No drag call is made while the pointer rests.
  if (!data.pointerDrag || !data.isPressed || data.delta == Vector2(0.0f)) return;
  SceneObject* drag = data.pointerDrag.Get();
  if (!data.dragging) {
    const Vector2 moved = data.position - data.pressPosition;
    const auto threshold = static_cast<float>(pixelDragThreshold);
    // Compares squares to avoid a root: with a threshold of 10, a move of (6, 8) gives 100 against
    // 100 and starts the drag. The distance is taken from the press position, so slow movement
    // adds up over frames.
    if (!data.useDragThreshold || moved.x * moved.x + moved.y * moved.y >= threshold * threshold) {
      Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(data); });
      data.dragging = true;
    }
  }
  if (!data.dragging) return;
  // A drag taken by something else (the scroll view around a button) cancels the press.
  if (data.pointerPress && data.pointerPress.Get() != drag) {
    Execute<IPointerUpHandler>(data.pointerPress.Get(), [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
    // The release may still come over the button, and this stops it from counting as a click.
    data.eligibleForClick = false;
    data.pointerPress.Reset();
    data.rawPointerPress.Reset();
  }
  Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(data); });
}

bool EventSystem::ProcessKeys() {
  // Tab is handled first, so the newly selected field already gets this frame's OnUpdateSelected.
  if (sendNavigationEvents && Input::GetKeyDown(KeyCode::Tab)) {
    SelectNextField(Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift));
  }
  bool used = false;
  if (selected_ && selected_->activeInHierarchy()) {
    BaseEventData data(this);
    Execute<IUpdateSelectedHandler>(selected_.Get(), [&](IUpdateSelectedHandler& h) { h.OnUpdateSelected(data); });
    used = data.used();
  }
  // The selection is tested again because the update handler may have changed or deactivated it.
  // If that handler used the event, Return and Escape are not passed on as submit or cancel.
  if (!sendNavigationEvents || used || !selected_ || !selected_->activeInHierarchy()) return used;
  BaseEventData data(this);
  if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter)) {
    Execute<ISubmitHandler>(selected_.Get(), [&](ISubmitHandler& h) { h.OnSubmit(data); });
  } else if (Input::GetKeyDown(KeyCode::Escape)) {
    Execute<ICancelHandler>(selected_.Get(), [&](ICancelHandler& h) { h.OnCancel(data); });
  }
  return data.used();
}

void EventSystem::SelectNextField(bool backwards) {
  std::vector<InputField*> fields;
  std::vector<Canvas*> canvases = Canvas::ScreenCanvasesTopmostFirst();
  // Reversed to run from the bottom canvas up, matching the drawing order inside each canvas.
  std::reverse(canvases.begin(), canvases.end());
  for (Canvas* canvas : canvases) {
    if (SceneObject* root = canvas->owner()) CollectFields(*root, fields);
  }
  if (fields.empty()) return;
  const auto it =
      std::find_if(fields.begin(), fields.end(), [this](const InputField* f) { return f->owner() == selected_.Get(); });
  std::size_t next = 0;
  if (it != fields.end()) {
    const auto index = static_cast<std::size_t>(it - fields.begin());
    // Wraps at both ends. Adding the size first keeps the unsigned index from dropping below zero:
    // of three fields, going back from 0 gives (0 + 3 - 1) % 3 = 2. If no field is selected, Tab
    // takes the first and Shift+Tab the last.
    next = backwards ? (index + fields.size() - 1) % fields.size() : (index + 1) % fields.size();
  } else if (backwards) {
    next = fields.size() - 1;
  }
  SetSelectedGameObject(fields[next]->gameObject());
}

// Sends down, up and click to the target as if it had been hit. No raycast is made, so objects
// covering the target do not matter. Returns true only if a click was delivered and the handler
// was interactable; it also works without a current system, leaving the selection alone then.
bool EventSystem::Click(const Ref<SceneObject>& target) {
  if (!target || !target->activeInHierarchy()) {
    Log::Warning("click: {} is not an active object", target.IsNone() ? std::string("none") : target->name);
    return false;
  }
  EventSystem* system = current();
  SceneObject* object = target.Get();
  Canvas::ForceUpdateCanvases();
  PointerEventData data(system);
  data.pointerId = -1;
  data.button = PointerButton::Left;
  data.position = data.pressPosition = CenterOf(*object);
  data.pointerCurrentRaycast = target;
  data.eligibleForClick = true;
  data.isPressed = true;
  if (system != nullptr) system->DeselectIfSelectionChanged(object, data);
  Ref<SceneObject> press =
      ExecuteHierarchy<IPointerDownHandler>(object, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
  SceneObject* clickHandler = GetEventHandler<IPointerClickHandler>(object);
  if (press.IsNone() && clickHandler != nullptr) press = Ref<SceneObject>(clickHandler);
  data.pointerPress = press;
  if (press) Execute<IPointerUpHandler>(press.Get(), [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
  data.isPressed = false;
  // Looked up again, since the down and up handlers may have changed the objects involved.
  clickHandler = GetEventHandler<IPointerClickHandler>(object);
  if (clickHandler == nullptr || clickHandler != press.Get()) {
    Log::Warning("click: nothing on {} takes clicks", target->name);
    return false;
  }
  Ref<Selectable> selectable = clickHandler->GetComponent<Selectable>();
  // Read before the click, whose handler may itself change the state. The click is sent either
  // way; only the result and the warning depend on this.
  const bool interactable = !selectable || selectable->IsInteractable();
  Execute<IPointerClickHandler>(clickHandler, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
  if (!interactable) Log::Warning("click: {} is not interactable", clickHandler->name);
  return interactable;
}

const bool kEventSystemRegistered = reflect::Register<EventSystem>("EventSystem")
                                        .Field("firstSelectedGameObject", &EventSystem::firstSelectedGameObject)
                                        .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
                                        .Field("sendNavigationEvents", &EventSystem::sendNavigationEvents);

}  // namespace quarvel
