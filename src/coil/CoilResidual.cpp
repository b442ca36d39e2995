/*
 * Measures one head-frame pose against another and words the result for the guidance band.
 * ToHeadFrame brings world poses into the head's frame, ResidualBetween splits the difference into
 * offset, tilt and twist, and the remaining functions read that residual to give a state, a
 * colour, lines of text or a summary. There is no shared state, and the arrow function is passed
 * in, so the texts do not depend on a camera.
 */
#include "coil/CoilResidual.h"

#include <algorithm>
#include <cmath>

#include "coil/ScalpSnap.h"

namespace quarvel {

namespace {

constexpr float kMmPerMetre = 1000.0f;
// Below this the coil's axis counts as not leaning and the offset as no offset (no arrow).
constexpr float kLeastLean = 1e-6f;
// Half of the last decimal shown: a smaller value prints as 0,0, and an arrow beside it would ask
// for a move of nothing.
constexpr float kShownZero = 0.05f;

const char* AxisArrow(int axis, float moveBy) {
  static constexpr const char* kArrows[3][2] = {{"\u2190", "\u2192"}, {"\u2193", "\u2191"}, {"\u2199", "\u2197"}};
  return kArrows[axis][moveBy > 0.0f ? 1 : 0];
}

Vector3 AxisDirection(int axis, float sign) {
  Vector3 direction(0.0f);
  direction[axis] = sign > 0.0f ? 1.0f : -1.0f;
  return direction;
}

}  // namespace

// Picks the axis with the largest part; on a tie the earlier axis stays, because only a strictly
// larger one replaces it. (0.2, -0.9, 0.1) gives the down arrow.
std::string HeadAxisArrow(const Vector3& headDirection) {
  int axis = 0;
  for (int i = 1; i < 3; ++i) {
    if (std::fabs(headDirection[i]) > std::fabs(headDirection[axis])) axis = i;
  }
  return AxisArrow(axis, headDirection[axis]);
}

std::string ScreenArrow(const Vector2& screenDirection, float depth) {
  // Across 0.3 with depth 1 is under half the depth, so it gives the mark for the line of sight;
  // across 0.8 gives an arrow.
  const float across = glm::length(screenDirection);
  // Mostly along the line of sight: a mark for "towards you" or "away from you".
  if (across < 0.5f * std::fabs(depth) || across < 1e-6f) return depth > 0.0f ? "\u2299" : "\u2297";
  static constexpr const char* kArrows[8] = {"\u2192", "\u2197", "\u2191", "\u2196",
                                             "\u2190", "\u2199", "\u2193", "\u2198"};
  const float angle = std::atan2(screenDirection.y, screenDirection.x);
  // Rounds to the nearest eighth of a turn. Straight down is -90 degrees, sector -2, which the
  // double modulo below brings to index 6; a plain % would leave it negative.
  const int sector = static_cast<int>(std::lround(angle / (3.14159265f / 4.0f)));
  return kArrows[(sector % 8 + 8) % 8];
}

std::string Decimal(float value) {
  std::string text = FormatFixed(std::round(value * 10.0f) / 10.0f, 1);
  // A small negative such as -0.04 rounds to minus zero, which would print with its sign.
  if (text == "-0.0") text = "0.0";
  if (const auto point = text.find('.'); point != std::string::npos) text[point] = ',';
  return text;
}

// fmod keeps the sign of its input, so both ends need a correction: 270 becomes -90, and -180
// becomes 180.
float WrapDegrees(float degrees) {
  float wrapped = std::fmod(degrees, 360.0f);
  if (wrapped <= -180.0f) wrapped += 360.0f;
  if (wrapped > 180.0f) wrapped -= 360.0f;
  return wrapped;
}

// Undoes the head's position first and its rotation second, the reverse of ToWorld; the two must
// stay inverses for a saved pose to come back where it was.
HeadPose ToHeadFrame(const Vector3& headPosition, const Quaternion& headRotation, const Vector3& worldPosition,
                     const Quaternion& worldRotation) {
  const Quaternion inverse = glm::inverse(headRotation);
  return HeadPose{inverse * (worldPosition - headPosition), glm::normalize(inverse * worldRotation)};
}

HeadPose ToWorld(const Vector3& headPosition, const Quaternion& headRotation, const HeadPose& pose) {
  return HeadPose{headPosition + headRotation * pose.position, glm::normalize(headRotation * pose.rotation)};
}

CoilResidual ResidualBetween(const HeadPose& coil, const HeadPose& target) {
  CoilResidual residual;
  residual.offsetMm = (coil.position - target.position) * kMmPerMetre;
  residual.distanceMm = glm::length(residual.offsetMm);
  const Vector3 coilAxis = glm::normalize(coil.rotation * vec3::kUp);
  const Vector3 targetAxis = glm::normalize(target.rotation * vec3::kUp);
  residual.tiltDegrees = AngleBetween(coilAxis, targetAxis);
  // The part of the coil's axis at right angles to the target's. It vanishes when the axes agree
  // and also when they are opposite, so a tilt of 180 degrees has no lean direction.
  const Vector3 lean = coilAxis - glm::dot(coilAxis, targetAxis) * targetAxis;
  if (glm::length(lean) > kLeastLean) residual.leanDirection = glm::normalize(lean);
  // Take the lean out by the shortest arc; what is left between the two is a turn about the
  // target's axis.
  const Quaternion aligned = RotationBetween(coilAxis, targetAxis) * coil.rotation;
  const Vector3 targetForward = target.rotation * vec3::kForward;
  const Vector3 alignedForward = aligned * vec3::kForward;
  residual.twistDegrees = WrapDegrees(SignedAngle(targetForward, alignedForward, targetAxis));
  return residual;
}

// The larger of tilt and twist decides for both. With limits of 3 mm and 3 degrees, 5 mm and 2
// degrees is amber, and 7 mm is red whatever the angle.
RingState RingStateOf(const CoilResidual& residual, const GuidanceThresholds& thresholds) {
  const float angle = std::max(residual.tiltDegrees, std::fabs(residual.twistDegrees));
  if (residual.distanceMm <= thresholds.millimetres && angle <= thresholds.degrees) return RingState::Green;
  if (residual.distanceMm <= 2.0f * thresholds.millimetres && angle <= 2.0f * thresholds.degrees) {
    return RingState::Amber;
  }
  return RingState::Red;
}

Color RingColor(RingState state) {
  switch (state) {
    case RingState::Green:
      return Color(0.18f, 0.8f, 0.44f, 1.0f);
    case RingState::Amber:
      return Color(1.0f, 0.7f, 0.1f, 1.0f);
    case RingState::Red:
      break;
  }
  // Red is returned after the switch, so a value outside the enum also gets a colour.
  return Color(0.91f, 0.3f, 0.24f, 1.0f);
}

const char* RingStateText(RingState state) {
  switch (state) {
    case RingState::Green:
      return "no alvo";
    case RingState::Amber:
      return "perto";
    case RingState::Red:
      break;
  }
  return "longe";
}

// The number is the size of the offset and the arrow carries its sign. An offset of +3.1 mm on x
// means the coil is too far along x, so the default arrows give "x ← 3,1".
std::string OffsetLine(const CoilResidual& residual, const ArrowFor& arrowFor) {
  static constexpr const char* kAxes[3] = {"x", "y", "z"};
  std::string line = Decimal(residual.distanceMm) + " mm";
  for (int axis = 0; axis < 3; ++axis) {
    const float offset = residual.offsetMm[axis];
    line += " \u00b7 ";
    line += kAxes[axis];
    // The arrow points the way to move: against the offset.
    if (std::fabs(offset) >= kShownZero) line += " " + arrowFor(AxisDirection(axis, -offset));
    line += " " + Decimal(std::fabs(offset));
  }
  return line;
}

std::string AngleLine(const CoilResidual& residual, const ArrowFor& arrowFor) {
  std::string line = "Inclina\u00e7\u00e3o " + Decimal(residual.tiltDegrees) + "\u00b0";
  if (residual.tiltDegrees >= kShownZero && glm::length(residual.leanDirection) > 0.0f) {
    // Tip the coil's top against its lean.
    line += " " + arrowFor(-residual.leanDirection);
  }
  line += " \u00b7 Giro ";
  // Turned anticlockwise: turn back clockwise.
  if (std::fabs(residual.twistDegrees) >= kShownZero) {
    line += residual.twistDegrees > 0.0f ? "\u21bb " : "\u21ba ";
  }
  line += Decimal(std::fabs(residual.twistDegrees)) + "\u00b0";
  return line;
}

// Mean and worst are taken separately for distance and angle, so the two worst figures may come
// from different attempts: 1 mm with 4° and 3 mm with 2° give a mean of 2 mm and 3°, worst 3 mm
// and 4°. The early return avoids dividing by zero.
AttemptSummary Summarise(const std::vector<CoilResidual>& attempts) {
  AttemptSummary summary;
  summary.count = static_cast<int>(attempts.size());
  if (attempts.empty()) return summary;
  for (const CoilResidual& attempt : attempts) {
    const float angle = std::max(attempt.tiltDegrees, std::fabs(attempt.twistDegrees));
    summary.meanMm += attempt.distanceMm;
    summary.meanDegrees += angle;
    summary.worstMm = std::max(summary.worstMm, attempt.distanceMm);
    summary.worstDegrees = std::max(summary.worstDegrees, angle);
  }
  summary.meanMm /= static_cast<float>(summary.count);
  summary.meanDegrees /= static_cast<float>(summary.count);
  return summary;
}

std::string SummaryLine(const AttemptSummary& summary) {
  if (summary.count == 0) return "Nenhuma tentativa";
  const std::string count =
      summary.count == 1 ? std::string("1 tentativa") : std::to_string(summary.count) + " tentativas";
  return count + " \u00b7 m\u00e9dia " + Decimal(summary.meanMm) + " mm " + Decimal(summary.meanDegrees) +
         "\u00b0 \u00b7 pior " + Decimal(summary.worstMm) + " mm " + Decimal(summary.worstDegrees) + "\u00b0";
}

}  // namespace quarvel
