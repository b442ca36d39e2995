#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coil/CoilResidual.h"

namespace quarvel {
namespace {

// A head somewhere in the world, turned, so the head's axes are not the world's.
const Vector3 kHeadAt{0.1f, -0.05f, 0.6f};
const Quaternion kHeadTurn = Euler(10.0f, 160.0f, -5.0f);
const HeadPose kTarget{Vector3(0.02f, 0.1f, 0.01f), Euler(15.0f, 0.0f, 0.0f)};

// The coil's world pose for a pose given in the head's frame.
HeadPose InWorld(const HeadPose& inHead) { return ToWorld(kHeadAt, kHeadTurn, inHead); }

TEST(CoilResidual, KnownPosesGiveTheOffsetsAndAnglesInTheHeadsFrame) {
  const Quaternion targetTurn = kTarget.rotation;
  const Vector3 targetAxis = targetTurn * vec3::kUp;
  const struct {
    const char* name;
    HeadPose coil;  // in the head's frame
    float distanceMm;
    Vector3 offsetMm;
    float tilt;
    float twist;
  } kCases[] = {
      {"on the target", kTarget, 0.0f, Vector3(0.0f), 0.0f, 0.0f},
      {"3 mm along the head's x", {kTarget.position + Vector3(0.003f, 0, 0), targetTurn}, 3.0f, {3, 0, 0}, 0, 0},
      {"3, 4 and 12 mm", {kTarget.position + Vector3(-0.003f, 0.004f, 0.012f), targetTurn}, 13.0f, {-3, 4, 12}, 0, 0},
      {"tilted 10° about the head's x", {kTarget.position, AngleAxis(10.0f, vec3::kRight) * targetTurn}, 0, {}, 10, 0},
      {"turned 30° about its axis", {kTarget.position, AngleAxis(30.0f, targetAxis) * targetTurn}, 0, {}, 0, 30},
      {"turned 30° the other way", {kTarget.position, AngleAxis(-30.0f, targetAxis) * targetTurn}, 0, {}, 0, -30},
      {"turned 190°: wraps to −170°", {kTarget.position, AngleAxis(190.0f, targetAxis) * targetTurn}, 0, {}, 0, -170},
      {"turned 180°", {kTarget.position, AngleAxis(180.0f, targetAxis) * targetTurn}, 0, {}, 0, 180},
      {"turned 350°: −10°", {kTarget.position, AngleAxis(350.0f, targetAxis) * targetTurn}, 0, {}, 0, -10},
      {"turned 40° and tilted 20°",
       {kTarget.position, AngleAxis(20.0f, targetTurn * vec3::kRight) * AngleAxis(40.0f, targetAxis) * targetTurn},
       0,
       {},
       20,
       40},
      {"upside down", {kTarget.position, AngleAxis(180.0f, targetTurn * vec3::kRight) * targetTurn}, 0, {}, 180, 180},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const HeadPose world = InWorld(c.coil);
    const HeadPose inHead = ToHeadFrame(kHeadAt, kHeadTurn, world.position, world.rotation);
    const CoilResidual residual = ResidualBetween(inHead, kTarget);
    EXPECT_NEAR(residual.distanceMm, c.distanceMm, 1e-2f);
    EXPECT_NEAR(residual.offsetMm.x, c.offsetMm.x, 1e-2f);
    EXPECT_NEAR(residual.offsetMm.y, c.offsetMm.y, 1e-2f);
    EXPECT_NEAR(residual.offsetMm.z, c.offsetMm.z, 1e-2f);
    EXPECT_NEAR(residual.tiltDegrees, c.tilt, 0.1f);
    // 180° and −180° are one turn.
    EXPECT_NEAR(WrapDegrees(residual.twistDegrees - c.twist), 0.0f, 0.1f) << residual.twistDegrees;
    EXPECT_GT(residual.twistDegrees, -180.0f);
    EXPECT_LE(residual.twistDegrees, 180.0f);
  }
}

TEST(CoilResidual, TheHeadMovingUnderAStillCoilChangesTheResidual) {
  // The coil sits on the target, then stays where it is in the world while the head moves.
  const HeadPose coilWorld = InWorld(kTarget);
  const auto residualAfter = [&](const Vector3& headAt, const Quaternion& headTurn) {
    return ResidualBetween(ToHeadFrame(headAt, headTurn, coilWorld.position, coilWorld.rotation), kTarget);
  };
  EXPECT_NEAR(residualAfter(kHeadAt, kHeadTurn).distanceMm, 0.0f, 1e-3f);

  // 5 mm along its own x: the coil is 5 mm behind on that axis.
  const CoilResidual slid = residualAfter(kHeadAt + kHeadTurn * Vector3(0.005f, 0, 0), kHeadTurn);
  EXPECT_NEAR(slid.offsetMm.x, -5.0f, 1e-2f);
  EXPECT_NEAR(slid.distanceMm, 5.0f, 1e-2f);
  EXPECT_NEAR(slid.tiltDegrees, 0.0f, 0.1f);

  // Turned 10° about its own up axis through its origin: the target swings away by the chord
  // 2 r sin 5° (r its distance from that axis), and the tilted target's axis turns away from
  // the coil's.
  const Quaternion turned = kHeadTurn * AngleAxis(10.0f, vec3::kUp);
  const CoilResidual swung = residualAfter(kHeadAt, turned);
  const float radiusMm = glm::length(Vector2(kTarget.position.x, kTarget.position.z)) * 1000.0f;
  EXPECT_NEAR(swung.distanceMm, 2.0f * radiusMm * std::sin(glm::radians(5.0f)), 1e-2f);
  const Vector3 targetAxis = kTarget.rotation * vec3::kUp;
  const Vector3 seen = ToHeadFrame(kHeadAt, turned, coilWorld.position, coilWorld.rotation).rotation * vec3::kUp;
  EXPECT_NEAR(swung.tiltDegrees, AngleBetween(seen, targetAxis), 0.05f);
  EXPECT_GT(swung.tiltDegrees, 1.0f) << "a tilted target's axis tips when the head turns about its up";
}

TEST(CoilResidual, TheRingIsGreenInsideTheThresholdsAmberWithinTwiceRedBeyond) {
  const GuidanceThresholds thresholds{3.0f, 3.0f};
  const struct {
    const char* name;
    float mm;
    float tilt;
    float twist;
    RingState state;
  } kCases[] = {
      {"well inside", 1.0f, 1.0f, -1.0f, RingState::Green},
      {"on both thresholds", 3.0f, 3.0f, 3.0f, RingState::Green},
      {"a little too far", 3.2f, 0.0f, 0.0f, RingState::Amber},
      {"turned a little too far the negative way", 0.0f, 0.0f, -4.0f, RingState::Amber},
      {"on twice the thresholds", 6.0f, 6.0f, 0.0f, RingState::Amber},
      {"too far", 6.5f, 0.0f, 0.0f, RingState::Red},
      {"tilted too far", 1.0f, 7.0f, 0.0f, RingState::Red},
      {"turned too far", 1.0f, 0.0f, 179.0f, RingState::Red},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CoilResidual residual;
    residual.distanceMm = c.mm;
    residual.tiltDegrees = c.tilt;
    residual.twistDegrees = c.twist;
    EXPECT_EQ(RingStateOf(residual, thresholds), c.state);
  }
  CoilResidual far;
  far.distanceMm = 8.0f;
  EXPECT_EQ(RingStateOf(far, GuidanceThresholds{5.0f, 3.0f}), RingState::Amber) << "the account's thresholds count";
}

TEST(CoilResidual, TheBandSaysWhichWayToMoveAndTurn) {
  CoilResidual residual;
  residual.offsetMm = Vector3(-3.14f, 1.0f, 0.01f);
  residual.distanceMm = glm::length(residual.offsetMm);
  residual.tiltDegrees = 2.04f;
  residual.leanDirection = Vector3(0.0f, 0.0f, 1.0f);  // leans to the front
  residual.twistDegrees = 5.06f;
  // Right of the target means move left; the coil's top leans forward: tip it back.
  EXPECT_EQ(OffsetLine(residual), "3,3 mm · x → 3,1 · y ↓ 1,0 · z 0,0");
  EXPECT_EQ(AngleLine(residual), "Inclinação 2,0° ↙ · Giro ↻ 5,1°");
  residual.twistDegrees = -0.5f;
  EXPECT_EQ(AngleLine(residual), "Inclinação 2,0° ↙ · Giro ↺ 0,5°");
  // Seen on a screen: a head facing the viewer shows its right on the viewer's left.
  const ArrowFor facingTheViewer = [](const Vector3& d) { return ScreenArrow(Vector2(-d.x, d.y), d.z); };
  EXPECT_EQ(OffsetLine(residual, facingTheViewer), "3,3 mm · x ← 3,1 · y ↓ 1,0 · z 0,0");
  EXPECT_EQ(AngleLine(residual, facingTheViewer), "Inclinação 2,0° ⊗ · Giro ↺ 0,5°") << "tip it away from you";
}

TEST(CoilResidual, ScreenArrowsFollowTheDirectionOnTheScreen) {
  const struct {
    Vector2 direction;
    float depth;
    const char* arrow;
  } kCases[] = {
      {{1, 0}, 0, "→"},   {{1, 1}, 0, "↗"},  {{0, 1}, 0.2f, "↑"}, {{-1, 1}, 0, "↖"},   {{-1, 0}, 0, "←"},
      {{-1, -1}, 0, "↙"}, {{0, -1}, 0, "↓"}, {{1, -1}, 0, "↘"},   {{0.1f, 0}, 1, "⊙"}, {{0, 0}, -1, "⊗"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arrow);
    EXPECT_EQ(ScreenArrow(c.direction, c.depth), c.arrow);
  }
}

TEST(CoilResidual, AttemptsGiveTheirMeanAndWorst) {
  EXPECT_EQ(SummaryLine(Summarise({})), "Nenhuma tentativa");
  std::vector<CoilResidual> attempts(3);
  attempts[0].distanceMm = 1.0f;
  attempts[0].tiltDegrees = 0.5f;
  attempts[1].distanceMm = 2.0f;
  attempts[1].twistDegrees = -2.5f;  // the larger angle of each attempt counts, whatever its sign
  attempts[2].distanceMm = 3.0f;
  attempts[2].tiltDegrees = 1.0f;
  const AttemptSummary summary = Summarise(attempts);
  EXPECT_EQ(summary.count, 3);
  EXPECT_FLOAT_EQ(summary.meanMm, 2.0f);
  EXPECT_FLOAT_EQ(summary.worstMm, 3.0f);
  EXPECT_FLOAT_EQ(summary.worstDegrees, 2.5f);
  EXPECT_EQ(SummaryLine(summary), "3 tentativas · média 2,0 mm 1,3° · pior 3,0 mm 2,5°");
}

}  // namespace
}  // namespace quarvel
