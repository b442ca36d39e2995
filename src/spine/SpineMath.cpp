/*
 * Computes the spine viewer's layouts, readout texts, pinch change, zoom bounds and tare from
 * plain arguments, keeping nothing between calls. Both readout texts format their numbers through
 * ReadoutNumber, and angles pass through FoldAngle before that.
 */
#include "spine/SpineMath.h"

#include <algorithm>
#include <cmath>

namespace quarvel::spine {

bool UsesPortraitLayout(DeviceOrientation orientation, bool portraitKeyHeld, int screenWidth, int screenHeight) {
  if (portraitKeyHeld) return true;
  return orientation == DeviceOrientation::Portrait && screenWidth <= screenHeight;
}

XRayLayout XRayLayoutFor(bool portrait) {
  if (portrait) return {{0.0f, 0.9f, 0.4f, 0.1f}, {0.0f, 0.5f, 1.0f, 0.5f}, {0.0f, 0.0f, 1.0f, 0.5f}};
  return {{0.0f, 0.8f, 0.2f, 0.2f}, {0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}};
}

// Both rectangles keep full size and only shift sideways, so in view 2 half of each lies outside
// the screen.
std::optional<ViewRects> ViewRectsFor(int view) {
  switch (view) {
    case 0:
      return ViewRects{{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f}};
    case 1:
      return ViewRects{{-1.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    case 2:
      return ViewRects{{-0.5f, 0.0f, 1.0f, 1.0f}, {0.5f, 0.0f, 1.0f, 1.0f}};
    default:
      return std::nullopt;
  }
}

int NextView(int view) {
  if (view < 0 || view > 2) return view;
  return (view + 1) % 3;
}

// Adds or removes a single turn: 350 becomes -10 and 180 stays, but 720 only comes down to 360.
float FoldAngle(float degrees) {
  if (degrees > 180.0f) return degrees - 360.0f;
  if (degrees < -180.0f) return degrees + 360.0f;
  return degrees;
}

std::string ReadoutNumber(float value) {
  std::string text = FormatFixed(value, 1);
  // Drops the minus only when every digit is 0: -0.04 formats as "-0.0" and reads "0.0", while
  // -0.06 keeps its sign as "-0.1".
  if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

std::string PositionText(const Vector3& p) {
  const float distance = glm::length(p) * 100.0f;
  return "D: " + ReadoutNumber(distance) + " cm\n" + "X: " + ReadoutNumber(p.x * 100.0f) + " cm\n" +
         "Y: " + ReadoutNumber(p.y * 100.0f) + " cm\n" + "Z: " + ReadoutNumber(p.z * 100.0f) + " cm\n";
}

std::string AngleText(const Vector3& e) {
  return "\n" + std::string("α: ") + ReadoutNumber(FoldAngle(e.x)) + "°\n" + "β: " + ReadoutNumber(FoldAngle(e.y)) +
         "°\n" + "γ: " + ReadoutNumber(FoldAngle(e.z)) + "°\n";
}

float PinchDistanceChange(const Touch& first, const Touch& second) {
  // Takes each finger back by its last move to get the earlier distance; 100 pixels before and 80
  // now give 20.
  const Vector2 before0 = first.position - first.deltaPosition;
  const Vector2 before1 = second.position - second.deltaPosition;
  return glm::length(before0 - before1) - glm::length(first.position - second.position);
}

std::optional<ZoomBounds> CheckedZoomBounds(float minSize, float maxSize) {
  if (!(minSize <= maxSize)) return std::nullopt;  // also refuses NaN
  return ZoomBounds{minSize, maxSize};
}

Pose ComposeTare(const Pose& tare, const Vector3& tareScale, const Pose& guide) {
  // Scales, rotates, then offsets the guide's position, the order in which a parent places its
  // child; normalising stops rounding error from building up when results are fed back in.
  return {tare.position + tare.rotation * (tareScale * guide.position), glm::normalize(tare.rotation * guide.rotation)};
}

float TapSlopPixels(int screenWidth, int screenHeight) {
  // The floor of 1 keeps the slop above zero for an empty screen; a short side of 720 gives 16
  // pixels.
  const int shortSide = std::max(std::min(screenWidth, screenHeight), 1);
  return 8.0f * static_cast<float>(shortSide) / 360.0f;
}

}  // namespace quarvel::spine
