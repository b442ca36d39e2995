/*
 * Pins the rotation convention and the text forms of numbers, vectors and quaternions with worked
 * values. Rotations are compared per component within a small tolerance, because they pass through
 * float trigonometry, while texts must match exactly.
 */
#include <gtest/gtest.h>

#include "platform/core/Math.h"

namespace quarvel {
namespace {

void ExpectNear(const Vector3& a, const Vector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-3f);
  EXPECT_NEAR(a.y, b.y, 1e-3f);
  EXPECT_NEAR(a.z, b.z, 1e-3f);
}

TEST(Euler, RotatesInTheReferenceAxisOrderAndHandedness) {
  ExpectNear(Euler(0, 90, 0) * vec3::kForward, vec3::kRight);
  ExpectNear(Euler(90, 0, 0) * vec3::kForward, vec3::kDown);
  ExpectNear(Euler(0, 0, 90) * vec3::kRight, vec3::kUp);
  // z first, then x, then y: the composite differs from any other order.
  ExpectNear(Euler(30, 40, 50) * vec3::kRight,
             AngleAxis(40, vec3::kUp) * (AngleAxis(30, vec3::kRight) * (AngleAxis(50, vec3::kForward) * vec3::kRight)));
}

// Turning x by 180 is the same rotation as turning y and z by 180, and that second triple is the
// one read back. At x = 90 the y and z turns share one axis, so only their combination can be
// recovered and z reads as 0.
TEST(Euler, ReadsBackMappedIntoZeroTo360) {
  const struct {
    const char* name;
    Vector3 set;
    Vector3 read;
  } kCases[] = {
      {"negatives wrap", {-10, -20, -30}, {350, 340, 330}},
      {"x of 180 reads as the equivalent triple", {180, 0, 0}, {0, 180, 180}},
      {"plain angles come back", {10, 20, 30}, {10, 20, 30}},
      {"gimbal lock folds z into y", {90, 30, 0}, {90, 30, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The comparison does not wrap: a reading of 359.9999 would fail against an expected 0.
    ExpectNear(EulerAngles(Euler(c.set)), c.read);
  }
}

TEST(TextForms, FollowTheReferenceFormatter) {
  const struct {
    float value;
    const char* text;
  } kFloats[] = {{1.0f / 3.0f, "0.3333333"},
                 {1e-5f, "1E-05"},
                 {12345678.0f, "1.234568E+07"},
                 {0.8164966f, "0.8164966"},
                 {2.5f, "2.5"},
                 {-40.0f, "-40"},
                 {0.0f, "0"}};
  for (const auto& c : kFloats) EXPECT_EQ(FloatToString(c.value), c.text) << c.value;
  // The float nearest 0.45 lies slightly below it, as does the one nearest 2.675, so rounding the
  // exact binary value would give 0.4 and 2.67. The expected texts round the short decimal form,
  // with halves away from zero: 0.125 gives 0.13.
  EXPECT_EQ(FormatFixed(0.45f, 1), "0.5");
  EXPECT_EQ(FormatFixed(0.125f, 2), "0.13");
  EXPECT_EQ(FormatFixed(2.675f, 2), "2.68");
  // A value that rounds to zero loses its minus sign.
  EXPECT_EQ(FormatFixed(-0.001f, 2), "0.00");
  EXPECT_EQ(FormatFixed(99.996f, 2), "100.00");
  EXPECT_EQ(ToString(Vector3(1, 2, 3)), "(1.00, 2.00, 3.00)");
  EXPECT_EQ(ToString(Vector3(0.125f, -2.5f, 0.0f)), "(0.13, -2.50, 0.00)");
  // The constructor takes w first, but the text puts it last.
  EXPECT_EQ(ToString(Quaternion(1, 0, 0, 0)), "(0.00000, 0.00000, 0.00000, 1.00000)");
  EXPECT_EQ(ToString(true), "True");
  EXPECT_EQ(ToString(false), "False");
}

}  // namespace
}  // namespace quarvel
