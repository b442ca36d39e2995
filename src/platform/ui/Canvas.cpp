/*
 * Fits root canvases to the screen and tracks which canvases are enabled. OnEnable() and
 * OnDisable() maintain enabled_; EnabledCanvases() filters it into a list, which
 * ScreenCanvasesTopmostFirst() sorts and ForceUpdateCanvases() passes to LayoutForScreen() for the
 * roots. Start() also makes an EventSystem when it finds none. RectMask2D keeps a similar register
 * of the objects that carry a mask. Both registers are static, so they are emptied through
 * callbacks registered with FrameSystems.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/reflect/Register.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"

namespace quarvel {

std::vector<Ref<Canvas>> Canvas::enabled_;
std::uint64_t Canvas::nextEnableOrder_ = 0;
// The bool exists so that its initialiser runs during static initialisation and registers the
// callback.
const bool Canvas::resetRegistered_ = [] {
  FrameSystems::RegisterReset("ui.canvases", [] {
    enabled_.clear();
    nextEnableOrder_ = 0;
  });
  return true;
}();

float Canvas::EffectiveScaleFactor(Vector2 screenSize) const {
  // Besides the constant mode, this catches sizes of zero or less, which would break the divisions
  // and logarithms below.
  if (scaleMode == CanvasScaleMode::ConstantPixelSize || referenceResolution.x <= 0.0f ||
      referenceResolution.y <= 0.0f || screenSize.x <= 0.0f || screenSize.y <= 0.0f) {
    return scaleFactor > 0.0f ? scaleFactor : 1.0f;
  }
  const float widthRatio = screenSize.x / referenceResolution.x;
  const float heightRatio = screenSize.y / referenceResolution.y;
  // Example: a reference of 800x600 on a 1600x900 screen has ratios 2 and 1.5. Expand takes 1.5,
  // so the canvas is about 1067x600 and never smaller than the reference; Shrink takes 2, giving
  // 800x450, never larger.
  switch (screenMatchMode) {
    case ScreenMatchMode::Expand:
      return std::min(widthRatio, heightRatio);
    case ScreenMatchMode::Shrink:
      return std::max(widthRatio, heightRatio);
    case ScreenMatchMode::MatchWidthOrHeight:
      break;
  }
  // Interpolate in log space so that matching halfway between a doubled width and a halved
  // height gives 1, not 1.25.
  const float match = Clamp01(matchWidthOrHeight);
  // A match of 0 follows the width and 1 the height. With ratios 2 and 1.5 and a match of 0.5, the
  // logarithms 1 and 0.585 average 0.792, and the factor is about 1.73.
  const float logWeighted = std::log2(widthRatio) + (std::log2(heightRatio) - std::log2(widthRatio)) * match;
  return std::exp2(logWeighted);
}

bool Canvas::isRootCanvas() const {
  const SceneObject* object = owner();
  if (object == nullptr) return true;
  // Starts at the parent, because the owner carries this canvas itself.
  for (const Transform* t = object->transformPtr()->parentPtr(); t != nullptr; t = t->parentPtr()) {
    if (t->owner() != nullptr && t->owner()->GetComponent<Canvas>()) return false;
  }
  return true;
}

Canvas* Canvas::rootCanvas() {
  Canvas* root = this;
  const SceneObject* object = owner();
  if (object == nullptr) return root;
  for (const Transform* t = object->transformPtr()->parentPtr(); t != nullptr; t = t->parentPtr()) {
    if (t->owner() == nullptr) continue;
    // Overwritten on the way up, so the canvas nearest the top of the hierarchy wins.
    if (Ref<Canvas> above = t->owner()->GetComponent<Canvas>()) root = above.Get();
  }
  return root;
}

// Null without an owner or when the owner has a plain Transform; LayoutForScreen() then does
// nothing.
RectTransform* Canvas::rectTransform() const {
  const SceneObject* object = owner();
  return object != nullptr ? dynamic_cast<RectTransform*>(object->transformPtr()) : nullptr;
}

void Canvas::LayoutForScreen(Vector2 screenSize) {
  RectTransform* rect = rectTransform();
  if (rect == nullptr) return;
  if (renderMode != RenderMode::WorldSpace && isRootCanvas()) {
    const float factor = EffectiveScaleFactor(screenSize);
    // Size times scale has to cover the screen: at 1600x900 and factor 2 the size is 800x450, and
    // the middle pivot sits at (800, 450). These fields are overwritten on each layout, so
    // authored values do not last on a screen-space root.
    rect->anchorMin = Vector2(0.0f);
    rect->anchorMax = Vector2(0.0f);
    rect->pivot = Vector2(0.5f);
    rect->sizeDelta = screenSize / factor;
    rect->anchoredPosition = screenSize * 0.5f;
    if (rect->localScale() != Vector3(factor, factor, factor)) rect->SetLocalScale(Vector3(factor, factor, factor));
    if (rect->localRotation() != kIdentityRotation) rect->SetLocalRotation(kIdentityRotation);
  }
  // World-space and nested canvases keep their own rectangle and still lay out what is below them.
  rect->ApplyLayoutRecursive();
}

// Returns raw pointers that own nothing, so fetch a new list instead of keeping one across frames.
std::vector<Canvas*> Canvas::EnabledCanvases() {
  std::vector<Canvas*> out;
  out.reserve(enabled_.size());
  for (const auto& canvas : enabled_) {
    if (canvas && canvas->isActiveAndEnabled()) out.push_back(canvas.Get());
  }
  return out;
}

std::vector<Canvas*> Canvas::ScreenCanvasesTopmostFirst() {
  std::vector<Canvas*> out;
  for (Canvas* canvas : EnabledCanvases()) {
    if (canvas->renderMode != RenderMode::WorldSpace && canvas->isRootCanvas()) out.push_back(canvas);
  }
  // Overlay canvases come before camera ones whatever their sortingOrder; then the higher
  // sortingOrder wins, then the one enabled last.
  std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
    const bool aOverlay = a->renderMode == RenderMode::ScreenSpaceOverlay;
    const bool bOverlay = b->renderMode == RenderMode::ScreenSpaceOverlay;
    if (aOverlay != bOverlay) return aOverlay;
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder > b->sortingOrder;
    return a->enableOrder_ > b->enableOrder_;
  });
  return out;
}

Vector2 Canvas::ScreenSize() { return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}; }

void Canvas::ForceUpdateCanvases() {
  const Vector2 screen = ScreenSize();
  for (Canvas* canvas : EnabledCanvases()) {
    if (canvas->isRootCanvas()) canvas->LayoutForScreen(screen);
  }
}

void Canvas::OnEnable() {
  // Enabling again takes a new number, which moves the canvas in front of others with equal
  // sortingOrder.
  enableOrder_ = ++nextEnableOrder_;
  enabled_.push_back(Ref<Canvas>(this));
}

void Canvas::Start() {
  // A size of nothing has a safe meaning (the constant scale factor), but rarely the one meant.
  if (scaleMode == CanvasScaleMode::ScaleWithScreenSize &&
      !(referenceResolution.x > 0.0f && referenceResolution.y > 0.0f)) {
    Log::Warning("UI: Canvas of {}: referenceResolution {}x{} is not a size; it keeps the scale factor {}",
                 owner() != nullptr ? owner()->name : std::string("?"), referenceResolution.x, referenceResolution.y,
                 scaleFactor > 0.0f ? scaleFactor : 1.0f);
  }
  // Nested canvases leave this to their root, and a current EventSystem ends the search early.
  if (!isRootCanvas() || EventSystem::current() != nullptr || owner() == nullptr) return;
  for (const Ref<EventSystem>& system : Engine::FindObjectsOfType<EventSystem>(true)) {
    if (system) return;  // an authored one, only switched off for now
  }
  Ref<SceneObject> object = SceneObject::Create("EventSystem", owner()->scene());
  object->AddComponent<EventSystem>();
  Log::Info("UI: no EventSystem in the scene of {}; made one", owner()->name);
}

void Canvas::OnDisable() {
  // Also sweeps out references whose canvas is gone.
  std::erase_if(enabled_, [this](const Ref<Canvas>& c) { return c.Get() == this || !c; });
}

// A multiset, so an object with two masks stays registered until both are disabled.
std::unordered_multiset<const SceneObject*> RectMask2D::masked_;
const bool RectMask2D::resetRegistered_ = [] {
  FrameSystems::RegisterReset("ui.masks", [] { masked_.clear(); });
  return true;
}();

void RectMask2D::OnEnable() {
  // Remembered so that OnDisable() removes the same key without asking owner() again.
  registeredOn_ = owner();
  masked_.insert(registeredOn_);
}

void RectMask2D::OnDisable() {
  // Erasing by iterator removes one entry; erasing by key would drop those of other masks on the
  // object too.
  if (const auto it = masked_.find(registeredOn_); it != masked_.end()) masked_.erase(it);
  registeredOn_ = nullptr;
}

// enableOrder_ is not among the fields, as OnEnable() assigns it anew.
const bool kCanvasRegistered = reflect::Register<Canvas>("Canvas")
                                   .Field("renderMode", &Canvas::renderMode)
                                   .Field("sortingOrder", &Canvas::sortingOrder)
                                   .Field("worldCamera", &Canvas::worldCamera)
                                   .Field("planeDistance", &Canvas::planeDistance)
                                   .Field("scaleMode", &Canvas::scaleMode)
                                   .Field("scaleFactor", &Canvas::scaleFactor)
                                   .Field("referenceResolution", &Canvas::referenceResolution)
                                   .Field("screenMatchMode", &Canvas::screenMatchMode)
                                   .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
const bool kRectMaskRegistered = reflect::Register<RectMask2D>("RectMask2D");
// Evaluated left to right: each enum is registered only after the one before it returned true.
const bool kCanvasEnumsRegistered =
    reflect::RegisterEnum<RenderMode>({{"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay},
                                       {"ScreenSpaceCamera", RenderMode::ScreenSpaceCamera},
                                       {"WorldSpace", RenderMode::WorldSpace}}) &&
    reflect::RegisterEnum<CanvasScaleMode>({{"ConstantPixelSize", CanvasScaleMode::ConstantPixelSize},
                                            {"ScaleWithScreenSize", CanvasScaleMode::ScaleWithScreenSize}}) &&
    reflect::RegisterEnum<ScreenMatchMode>({{"MatchWidthOrHeight", ScreenMatchMode::MatchWidthOrHeight},
                                            {"Expand", ScreenMatchMode::Expand},
                                            {"Shrink", ScreenMatchMode::Shrink}});

}  // namespace quarvel
