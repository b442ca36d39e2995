#include "viewer/ModelOrbit.h"

#include <algorithm>
#include <cmath>

#include "platform/ar/TargetBehaviour.h"
#include "platform/ar/TargetEventHandler.h"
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

bool OverControl(Vector2 screenPoint) { return !EventSystem::RaycastAll(screenPoint).empty(); }

}  // namespace

OrbitView Orbited(OrbitView view, Vector2 dragPixels, float screenHeight) {
  if (screenHeight <= 0.0f) return view;
  const float degreesPerPixel = 180.0f / screenHeight;
  view.yawDegrees = std::fmod(view.yawDegrees - dragPixels.x * degreesPerPixel, 360.0f);
  view.pitchDegrees =
      std::clamp(view.pitchDegrees + dragPixels.y * degreesPerPixel, -kMaxPitchDegrees, kMaxPitchDegrees);
  return view;
}

OrbitView Zoomed(OrbitView view, float factor, float minMetres, float maxMetres) {
  if (!(factor > 0.0f) || !std::isfinite(factor)) return view;
  view.distanceMetres = std::clamp(view.distanceMetres / factor, minMetres, std::max(minMetres, maxMetres));
  return view;
}

Vector3 OrbitPosition(const OrbitView& view, float heightMetres) { return {0.0f, heightMetres, view.distanceMetres}; }

Quaternion OrbitRotation(const OrbitView& view, const Vector3& baseDegrees) {
  return AngleAxis(view.yawDegrees, Vector3(0.0f, 1.0f, 0.0f)) *
         AngleAxis(view.pitchDegrees, Vector3(1.0f, 0.0f, 0.0f)) * Euler(baseDegrees);
}

void ModelOrbit::Start() { ResetView(); }

void ModelOrbit::ResetView() {
  view_ = OrbitView{};
  view_.distanceMetres = std::clamp(viewDistance, minDistance, std::max(minDistance, maxDistance));
}

Ref<SceneObject> ModelOrbit::Controlled() const {
  for (const Ref<SceneObject>& target : targets) {
    if (target && target->activeInHierarchy()) return target;
  }
  return nullptr;
}

void ModelOrbit::Update() {
  const Ref<SceneObject> target = Controlled();
  Ref<TargetBehaviour> tracked = target ? target->GetComponent<TargetBehaviour>() : nullptr;
  if (!target || !tracked || tracked->isFound()) {
    holding_ = false;
    dragging_ = false;
    pinchPixels_ = 0.0f;
    return;
  }
  holding_ = true;
  ReadInput();
  Ref<Camera> camera = Camera::main();
  if (!camera) return;
  const Ref<Transform> view = camera->transform();
  const Ref<Transform> own = target->transform();
  own->SetPosition(view->TransformPoint(OrbitPosition(view_, viewHeight)));
  own->SetRotation(view->rotation() * OrbitRotation(view_, viewRotation));
  // The tracker hid what hangs below a target it does not see; here it is held in view instead.
  if (Ref<TargetEventHandler> handler = target->GetComponent<TargetEventHandler>()) handler->ShowContent(true);
}

void ModelOrbit::ReadInput() {
  const Vector2 pointer(Input::mousePosition().x, Input::mousePosition().y);
  if (Input::touchCount() >= 2) {
    // Two fingers zoom; the drag of the first one does not turn the models meanwhile.
    dragging_ = false;
    const float pixels = Distance(Input::GetTouch(0).position, Input::GetTouch(1).position);
    if (pinchPixels_ > 0.0f && pixels > 0.0f) view_ = Zoomed(view_, pixels / pinchPixels_, minDistance, maxDistance);
    pinchPixels_ = pixels;
    return;
  }
  pinchPixels_ = 0.0f;
  if (Input::GetMouseButtonDown(0)) {
    if (OverControl(pointer)) {
      dragging_ = false;
    } else {
      const float now = Time::time();
      if (now - lastTapTime_ <= doubleTapSeconds && Distance(pointer, lastTapPosition_) <= kDoubleTapPixels) {
        ResetView();
        lastTapTime_ = -1000.0f;
        dragging_ = false;
        return;
      }
      lastTapTime_ = now;
      lastTapPosition_ = pointer;
      dragging_ = true;
      lastPointer_ = pointer;
    }
  }
  if (dragging_ && Input::GetMouseButton(0)) {
    view_ = Orbited(view_, pointer - lastPointer_, static_cast<float>(Screen::height()));
    lastPointer_ = pointer;
  }
  if (Input::GetMouseButtonUp(0)) dragging_ = false;
  const float notches = Input::state().scrollNotches();
  if (notches != 0.0f && !OverControl(pointer)) {
    view_ = Zoomed(view_, std::pow(kWheelStep, notches), minDistance, maxDistance);
  }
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
                             .Method("ResetView", &ModelOrbit::ResetView);

}  // namespace

}  // namespace quarvel
