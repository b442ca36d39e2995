// How far the live coil is from a target, in the head's own frame: the offset along the head's
// axes, the tilt of the coil's required axis (its local up, the normal it keeps to the scalp) and
// the twist about that axis, with the ring state the thresholds give and the texts of the
// guidance band. Plain functions on poses; any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace quarvel {

// A pose in the head's frame: metres along the head's x (right), y (up) and z (front) axes.
struct HeadPose {
  Vector3 position{0.0f};
  Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool operator==(const HeadPose&) const = default;
};

struct CoilResidual {
  float distanceMm = 0.0f;
  Vector3 offsetMm{0.0f};    // coil minus target along the head's axes
  float tiltDegrees = 0.0f;  // 0..180: angle between the coil's axis and the target's
  // How far the coil is turned about the target's axis, once the axes agree: (−180, 180],
  // positive anticlockwise seen from the tip of the axis.
  float twistDegrees = 0.0f;
  // Head-frame direction, across the target's axis, in which the coil's axis leans (zero when
  // it does not lean).
  Vector3 leanDirection{0.0f};
};

enum class RingState { Green = 0, Amber = 1, Red = 2 };

struct GuidanceThresholds {
  float millimetres = 3.0f;
  float degrees = 3.0f;
  bool operator==(const GuidanceThresholds&) const = default;
};

// The pose of `world` (position and rotation in the world) in the frame of `head` (the head's
// world pose; its scale is left out, so millimetres stay millimetres).
[[nodiscard]] HeadPose ToHeadFrame(const Vector3& headPosition, const Quaternion& headRotation,
                                   const Vector3& worldPosition, const Quaternion& worldRotation);
// The world pose of a head-frame pose.
[[nodiscard]] HeadPose ToWorld(const Vector3& headPosition, const Quaternion& headRotation, const HeadPose& pose);

[[nodiscard]] CoilResidual ResidualBetween(const HeadPose& coil, const HeadPose& target);

// Green inside both thresholds (distance and both angles), amber within twice, red beyond.
[[nodiscard]] RingState RingStateOf(const CoilResidual& residual, const GuidanceThresholds& thresholds);
[[nodiscard]] Color RingColor(RingState state);
// The state in words beside the colour: "no alvo", "perto", "longe".
[[nodiscard]] const char* RingStateText(RingState state);

// Angle in degrees mapped into (−180, 180].
[[nodiscard]] float WrapDegrees(float degrees);

// The arrow of a way to move, given in the head's frame (unit length). The guidance band asks
// the view for one that points the same way on the screen; without a view the arrows follow
// the head's axes (x ←/→, y ↓/↑, z ↙ to the back and ↗ to the front).
using ArrowFor = std::function<std::string(const Vector3& headDirection)>;
[[nodiscard]] std::string HeadAxisArrow(const Vector3& headDirection);
// The arrow of a direction on the screen (x right, y up, in pixels) that moves `depth` towards
// the viewer (+) or away (−) for each unit it moves across: one of ← ↖ ↑ ↗ → ↘ ↓ ↙, or ⊙ (towards
// the viewer) and ⊗ (away) when the direction is mostly along the line of sight.
[[nodiscard]] std::string ScreenArrow(const Vector2& screenDirection, float depth);

// The band's two lines: "4,2 mm · x ← 3,1 · y ↑ 1,0 · z ↙ 2,5" (each arrow points the way to
// move the coil along that axis of the head) and "Inclinação 2,0° → · Giro ↺ 5,1°" (the way to
// tip the coil's top to take the lean out; the turn to make, seen from above the coil).
[[nodiscard]] std::string OffsetLine(const CoilResidual& residual, const ArrowFor& arrowFor = HeadAxisArrow);
[[nodiscard]] std::string AngleLine(const CoilResidual& residual, const ArrowFor& arrowFor = HeadAxisArrow);

// The mean and the worst distance and angle of the attempts at one target.
struct AttemptSummary {
  int count = 0;
  float meanMm = 0.0f;
  float worstMm = 0.0f;
  float meanDegrees = 0.0f;  // of the larger of tilt and |twist| per attempt
  float worstDegrees = 0.0f;
};
[[nodiscard]] AttemptSummary Summarise(const std::vector<CoilResidual>& attempts);
// "3 tentativas · média 1,2 mm 0,8° · pior 2,0 mm 1,5°"; "Nenhuma tentativa" for none.
[[nodiscard]] std::string SummaryLine(const AttemptSummary& summary);

// One decimal, decimal comma: "4,2".
[[nodiscard]] std::string Decimal(float value);

}  // namespace quarvel
