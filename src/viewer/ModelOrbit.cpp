/*
 * Lets a pointer or two fingers turn and zoom the models of one target in camera space. Update
 * picks the target and a mode: PlaceLost holds a lost target in front of the camera,
 * PlaceSimulated lets a hand take over one that simulated tracking moves, and a target tracked by
 * the camera is left alone. Both placers call ReadInput, which edits `view_`, and use OrbitPose to
 * build a pose from `start_`, `startMetres_` and `view_`. Those three belong together, because the
 * zoom is the ratio of the view's distance to the start distance.
 */
#include "viewer/ModelOrbit.h"

#include <algorithm>
#include <cmath>

#include "platform/ar/TargetBehaviour.h"
#include "platform/ar/TargetEventHandler.h"
#include "platform/ar/TargetTracker.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/reflect/Register.h"
#include "platform/render/Camera.h"
#include "platform/ui/EventSystem.h"

namespace quarvel {

namespace {

constexpr float kMaxPitchDegrees = 85.0f;
constexpr float kDoubleTapPixels = 40.0f;
constexpr float kWheelStep = 1.1f;  // per notch

float Distance(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

float Length(Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

bool OverControl(Vector2 screenPoint) { return !EventSystem::RaycastAll(screenPoint).empty(); }

}  // namespace

// A drag as long as the screen is high turns by 180 degrees: at 1000 pixels, 100 pixels in x take
// 18 degrees off the yaw. The yaw wraps within one turn either side of zero, while the pitch stops
// at 85 degrees, short of the pole.
OrbitView Orbited(OrbitView view, Vector2 dragPixels, float screenHeight) {
  if (screenHeight <= 0.0f) return view;
  const float degreesPerPixel = 180.0f / screenHeight;
  view.yawDegrees = std::fmod(view.yawDegrees - dragPixels.x * degreesPerPixel, 360.0f);
  view.pitchDegrees =
      std::clamp(view.pitchDegrees + dragPixels.y * degreesPerPixel, -kMaxPitchDegrees, kMaxPitchDegrees);
  return view;
}

OrbitView Zoomed(OrbitView view, float factor, float minMetres, float maxMetres) {
  // Written as a negation so that NaN is refused along with zero and negative factors.
  if (!(factor > 0.0f) || !std::isfinite(factor)) return view;
  // A factor above 1 brings the model closer: 1 m at factor 2 becomes 0.5 m, if the limits allow
  // it. The inner max keeps clamp's bounds in order when maxMetres is below minMetres.
  view.distanceMetres = std::clamp(view.distanceMetres / factor, minMetres, std::max(minMetres, maxMetres));
  return view;
}

CameraPose OrbitPose(const CameraPose& start, float startMetres, const OrbitView& view) {
  CameraPose pose;
  // Scales the start position along its own line from the camera, so the model keeps its
  // direction: (0, 0.3, 0.4) at half the start distance becomes (0, 0.15, 0.2). A start distance
  // of zero has no such line, so the model goes along z.
  pose.position = startMetres > 0.0f ? start.position * (view.distanceMetres / startMetres)
                                     : Vector3(0.0f, 0.0f, view.distanceMetres);
  pose.rotation = OrbitRotation(view, start.rotation);
  return pose;
}

Quaternion OrbitRotation(const OrbitView& view, const Quaternion& base) {
  // The rightmost factor acts first: the base rotation, then pitch about x, then yaw about y.
  return AngleAxis(view.yawDegrees, Vector3(0.0f, 1.0f, 0.0f)) *
         AngleAxis(view.pitchDegrees, Vector3(1.0f, 0.0f, 0.0f)) * base;
}

void ModelOrbit::Start() { ResetView(); }

void ModelOrbit::ResetView() {
  view_ = OrbitView{};
  // Copies the start distance, so code that changes `startMetres_` must do so before it calls
  // ResetView.
  view_.distanceMetres = startMetres_;
  // Over simulated tracking "as it started" is where the replay puts the models.
  handHolds_ = false;
  returning_ = false;
}

Ref<SceneObject> ModelOrbit::Controlled() const {
  // List order decides when several targets are active: the first one wins.
  for (const Ref<SceneObject>& target : targets) {
    if (target && target->activeInHierarchy()) return target;
  }
  return nullptr;
}

void ModelOrbit::Release() {
  holding_ = false;
  dragging_ = false;
  pinchPixels_ = 0.0f;
  handHolds_ = false;
  returning_ = false;
}

void ModelOrbit::Update() {
  const Ref<SceneObject> target = Controlled();
  Ref<TargetBehaviour> tracked = target ? target->GetComponent<TargetBehaviour>() : nullptr;
  // Stays Tracked when there is no target or it has no TargetBehaviour, so both placers below can
  // rely on a non-null target.
  Mode mode = Mode::Tracked;
  if (target && tracked) {
    const TargetSource* source = TargetTracker::source();
    const bool simulated = source == nullptr || source->driver() != TrackingDriver::Camera;
    if (!tracked->isFound()) {
      mode = Mode::Lost;
    } else if (simulated) {
      mode = Mode::Simulated;
    }
  }
  if (mode != mode_) {
    // A gesture begun in one mode must not run on in the next. Clearing `handHolds_` also makes
    // PlaceSimulated capture a new start on its first pass.
    Release();
    mode_ = mode;
    if (mode == Mode::Lost) {
      const float distance = std::clamp(viewDistance, minDistance, std::max(minDistance, maxDistance));
      start_ = CameraPose{Vector3(0.0f, viewHeight, distance), Euler(viewRotation)};
      // The start distance includes the height: height 0.3 and distance 0.4 give 0.5 m.
      startMetres_ = Length(start_.position);
      ResetView();
    }
  }
  if (mode_ == Mode::Lost) PlaceLost(target);
  if (mode_ == Mode::Simulated) PlaceSimulated(target);
}

void ModelOrbit::PlaceLost(const Ref<SceneObject>& target) {
  // A lost target is held whether or not there is input, so the result of ReadInput below is
  // ignored.
  holding_ = true;
  (void)ReadInput();
  Ref<Camera> camera = Camera::main();
  if (!camera) return;
  const Ref<Transform> view = camera->transform();
  const Ref<Transform> own = target->transform();
  const CameraPose pose = OrbitPose(start_, startMetres_, view_);
  own->SetPosition(view->TransformPoint(pose.position));
  own->SetRotation(view->rotation() * pose.rotation);
  // The tracker hid what hangs below a target it does not see; here it is held in view instead.
  if (Ref<TargetEventHandler> handler = target->GetComponent<TargetEventHandler>()) handler->ShowContent(true);
}

void ModelOrbit::PlaceSimulated(const Ref<SceneObject>& target) {
  Ref<Camera> camera = Camera::main();
  if (!camera) return;
  const Ref<Transform> view = camera->transform();
  const Ref<Transform> own = target->transform();
  // The tracker placed the target where the replay has it this frame.
  const CameraPose replayed{view->InverseTransformPoint(own->position()),
                            glm::inverse(view->rotation()) * own->rotation()};
  const float now = Time::time();
  CameraPose shown = replayed;
  if (returning_) {
    const float done = returnSeconds > 0.0f ? (now - returnStart_) / returnSeconds : 1.0f;
    if (done >= 1.0f) {
      returning_ = false;
    } else {
      shown.position = glm::mix(lastHandPose_.position, replayed.position, done);
      shown.rotation = glm::slerp(lastHandPose_.rotation, replayed.rotation, done);
    }
  }
  if (!handHolds_) {
    // A hand that takes the models starts from where they are seen, so nothing jumps.
    start_ = shown;
    // Must be set before ReadInput, which takes its zoom limits from `startMetres_` and edits
    // `view_`.
    startMetres_ = Length(shown.position);
    view_ = OrbitView{};
    view_.distanceMetres = startMetres_;
  }
  if (ReadInput()) {
    handHolds_ = true;
    returning_ = false;
    // Each input moves the deadline: with `handSeconds` at 5, input at 12 s holds the models until
    // 17 s.
    handUntil_ = now + handSeconds;
  } else if (!handHolds_ && !returning_) {
    // A double tap gave the models back, or nothing touched them: the replay's pose stands.
    holding_ = false;
    return;
  }
  if (handHolds_ && dragging_) handUntil_ = now + handSeconds;  // a finger resting on them keeps them
  if (handHolds_ && now > handUntil_) {
    handHolds_ = false;
    returning_ = true;
    returnStart_ = now;
    lastHandPose_ = OrbitPose(start_, startMetres_, view_);
  }
  const CameraPose pose = handHolds_ ? OrbitPose(start_, startMetres_, view_) : returning_ ? lastHandPose_ : shown;
  holding_ = true;
  own->SetPosition(view->TransformPoint(pose.position));
  own->SetRotation(view->rotation() * pose.rotation);
}

bool ModelOrbit::ReadInput() {
  const Vector2 pointer(Input::mousePosition().x, Input::mousePosition().y);
  // The limits widen to include the start distance, so a model that starts at 3 m with a
  // `maxDistance` of 2 is not pulled in by the first zoom step.
  const float nearest = std::min(minDistance, startMetres_);
  const float farthest = std::max({minDistance, maxDistance, startMetres_});
  if (Input::touchCount() >= 2) {
    // Two fingers zoom; the drag of the first one does not turn the models meanwhile.
    dragging_ = false;
    const float pixels = Distance(Input::GetTouch(0).position, Input::GetTouch(1).position);
    // The first frame with two fingers just records their spacing, as there is nothing to compare
    // it with. After that, 200 pixels growing to 220 gives a factor of 1.1.
    const bool zooms = pinchPixels_ > 0.0f && pixels > 0.0f;
    if (zooms) view_ = Zoomed(view_, pixels / pinchPixels_, nearest, farthest);
    pinchPixels_ = pixels;
    return true;
  }
  pinchPixels_ = 0.0f;
  bool moved = false;
  if (Input::GetMouseButtonDown(0)) {
    if (OverControl(pointer)) {
      dragging_ = false;
    } else {
      const float now = Time::time();
      if (now - lastTapTime_ <= doubleTapSeconds && Distance(pointer, lastTapPosition_) <= kDoubleTapPixels) {
        ResetView();
        // Puts the last tap far in the past, so a third quick tap starts a new pair instead of
        // resetting again.
        lastTapTime_ = -1000.0f;
        dragging_ = false;
        return false;
      }
      lastTapTime_ = now;
      lastTapPosition_ = pointer;
      dragging_ = true;
      // Makes the drag zero on the frame of the press; otherwise the models would turn by the
      // distance from where the previous drag ended.
      lastPointer_ = pointer;
      moved = true;
    }
  }
  if (dragging_ && Input::GetMouseButton(0)) {
    if (pointer != lastPointer_) moved = true;
    view_ = Orbited(view_, pointer - lastPointer_, static_cast<float>(Screen::height()));
    lastPointer_ = pointer;
  }
  if (Input::GetMouseButtonUp(0)) dragging_ = false;
  const float notches = Input::state().scrollNotches();
  if (notches != 0.0f && !OverControl(pointer)) {
    // Two notches give 1.1 squared, 1.21, and two the other way 1 / 1.21, so opposite scrolling
    // returns to the same distance unless a limit was reached.
    view_ = Zoomed(view_, std::pow(kWheelStep, notches), nearest, farthest);
    moved = true;
  }
  return moved;
}

namespace {

const bool kRegistered = reflect::Register<ModelOrbit>("ModelOrbit")
                             .Base<Component>()
                             .Field("targets", &ModelOrbit::targets)
                             .Field("viewDistance", &ModelOrbit::viewDistance)
                             .Field("viewHeight", &ModelOrbit::viewHeight)
                             .Field("viewRotation", &ModelOrbit::viewRotation)
                             .Field("minDistance", &ModelOrbit::minDistance)
                             .Field("maxDistance", &ModelOrbit::maxDistance)
                             .Field("doubleTapSeconds", &ModelOrbit::doubleTapSeconds)
                             .Field("handSeconds", &ModelOrbit::handSeconds)
                             .Field("returnSeconds", &ModelOrbit::returnSeconds)
                             .Method("ResetView", &ModelOrbit::ResetView);

}  // namespace

}  // namespace quarvel
