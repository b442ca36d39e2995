// The scene-free arithmetic of the spine viewer: the camera layouts, the views of the 3D
// arrangement, the readout texts, the pinch distances, the tare composition and the tap slop.
// Components call these with plain values; any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/core/Math.h"
#include "platform/engine/Input.h"

namespace quarvel::spine {

// Normalised viewport rectangles of the three X-ray cameras.
struct XRayLayout {
  Rect main;
  Rect lateral;
  Rect superior;
  bool operator==(const XRayLayout&) const = default;
};

// Portrait when the device is upright (value 1) or while the portrait key is held; every other
// orientation, unknown and face up included, gives the landscape layout. A window wider than it
// is tall (a desktop, which always reports upright) gives the side-by-side one too, unless the
// key is held: stacked views there leave wide empty bands on both sides.
[[nodiscard]] bool UsesPortraitLayout(DeviceOrientation orientation, bool portraitKeyHeld, int screenWidth,
                                      int screenHeight);
[[nodiscard]] XRayLayout XRayLayoutFor(bool portrait);

// The rectangles of the main and the superior camera in one view of the 3D arrangement (the
// values of RotatePointView::cameraViews: Real 0, Virtual 1, Mixed 2); none for another value.
struct ViewRects {
  Rect main;
  Rect superior;
};
[[nodiscard]] std::optional<ViewRects> ViewRectsFor(int view);
// Real → Virtual → Mixed → Real; a value outside 0..2 stays as it is.
[[nodiscard]] int NextView(int view);

// An angle of 0..360 (as read back from a rotation) brought into -180..180: above 180 loses 360,
// below -180 gains 360.
[[nodiscard]] float FoldAngle(float degrees);
// One decimal as the readout shows it; a value that rounds to zero reads "0.0", never "-0.0".
[[nodiscard]] std::string ReadoutNumber(float value);
// "D: 5.0 cm\nX: 3.0 cm\nY: 4.0 cm\nZ: 0.0 cm\n" for a local position of (0.03, 0.04, 0) metres.
[[nodiscard]] std::string PositionText(const Vector3& localPosition);
// "\nα: -10.0°\nβ: ...°\nγ: ...°\n" from local Euler angles of 0..360, each folded first.
[[nodiscard]] std::string AngleText(const Vector3& localEulerDegrees);

// The change in distance between two fingers over their last move, previous minus current, in
// pixels: positive when they close in.
[[nodiscard]] float PinchDistanceChange(const Touch& first, const Touch& second);

// The bounds a pinch clamps to: the authored ones, or the defaults when they are inverted.
struct ZoomBounds {
  float min = 0.1f;
  float max = 0.3f;
};
[[nodiscard]] std::optional<ZoomBounds> CheckedZoomBounds(float minSize, float maxSize);

// A tare: the tare object takes over the guide's local pose, so that the guide (then zeroed)
// keeps its place in the world.
struct Pose {
  Vector3 position{0.0f};
  Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
};
[[nodiscard]] Pose ComposeTare(const Pose& tare, const Vector3& tareScale, const Pose& guide);

// How far a finger may travel between going down and lifting and still make a tap: 8 dp, with
// the screen's short side counted as 360 dp (24 px on a 1080 × 1920 phone).
[[nodiscard]] float TapSlopPixels(int screenWidth, int screenHeight);

}  // namespace quarvel::spine
