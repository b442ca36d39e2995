// Canvas: the root of a UI tree. A screen-space canvas covers the screen: every frame its
// RectTransform is placed over the screen (world units = screen pixels, origin bottom left) and
// scaled by the canvas's scale factor, so authored layouts keep their proportions across screen
// sizes (a 1080 x 1920 portrait reference shown in a 540 x 960 window gets the factor 0.5). The
// camera of a camera-space canvas is an opaque Ref the renderer interprets; hit testing treats
// both screen-space modes alike. Enabled canvases are listed in a static registry that the event
// system, the renderer and the UI dump walk. Main thread only.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"

namespace quarvel {

class RectTransform;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };
enum class CanvasScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

class Canvas : public Component {
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  int sortingOrder = 0;     // higher draws later (on top) and is hit first
  Ref<Object> worldCamera;  // ScreenSpaceCamera: the camera that draws it
  float planeDistance = 100.0f;
  CanvasScaleMode scaleMode = CanvasScaleMode::ConstantPixelSize;
  float scaleFactor = 1.0f;  // ConstantPixelSize: the factor used
  Vector2 referenceResolution{1080.0f, 1920.0f};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  float matchWidthOrHeight = 0.0f;  // 0: match width, 1: match height

  // The factor in effect for a screen of that size.
  [[nodiscard]] float EffectiveScaleFactor(Vector2 screenSize) const;
  [[nodiscard]] bool isRootCanvas() const;
  // This canvas when it is a root, else the root canvas above it.
  [[nodiscard]] Canvas* rootCanvas();
  [[nodiscard]] RectTransform* rectTransform() const;

  // Places a root screen-space canvas over a screen of that size and lays out its tree.
  void LayoutForScreen(Vector2 screenSize);

  // Enabled root canvases in hit order: overlay before camera canvases, then higher sorting
  // order first, then the one enabled later first. World-space canvases are left out.
  [[nodiscard]] static std::vector<Canvas*> ScreenCanvasesTopmostFirst();
  // Every enabled canvas (roots and nested) in the order they were enabled.
  [[nodiscard]] static std::vector<Canvas*> EnabledCanvases();
  // Lays out every enabled root screen-space canvas for the current screen size.
  static void ForceUpdateCanvases();
  // The current screen size in pixels.
  [[nodiscard]] static Vector2 ScreenSize();

  void OnEnable() override;
  void OnDisable() override;
  // A root canvas in a scene without an event system makes one, as a UI without it would take
  // no input at all.
  void Start() override;

 private:
  static std::vector<Ref<Canvas>> enabled_;
  std::uint64_t enableOrder_ = 0;
  static std::uint64_t nextEnableOrder_;
  // Registers the reset of these statics with the engine's shutdown (FrameSystems).
  static const bool resetRegistered_;
};

// Clips raycasts (and drawing) of the objects below it to its own rectangle, as the viewport of
// a scroll view does.
class RectMask2D : public Component {
 public:
  // Whether an enabled mask sits on the object (hit testing asks per object).
  [[nodiscard]] static bool IsOn(const SceneObject* object) { return masked_.contains(object); }
  void OnEnable() override;
  void OnDisable() override;

 private:
  SceneObject* registeredOn_ = nullptr;
  static std::unordered_multiset<const SceneObject*> masked_;
  // Registers the reset of these statics with the engine's shutdown (FrameSystems).
  static const bool resetRegistered_;
};

}  // namespace quarvel
