// The value types the app computes with (vectors, quaternions, colours, rectangles), over GLM,
// in the reference engine's conventions: left-handed, y up, z forward, angles in degrees, and
// Euler angles applied z, then x, then y (q = Qy * Qx * Qz). Plain values; any thread.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>

namespace quarvel {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;  // note: glm's constructor order is (w, x, y, z)
using Matrix4 = glm::mat4;
using Color = glm::vec4;  // r, g, b, a in 0..1

namespace vec3 {
inline constexpr Vector3 kZero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 kOne{1.0f, 1.0f, 1.0f};
inline constexpr Vector3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 kDown{0.0f, -1.0f, 0.0f};
inline constexpr Vector3 kRight{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 kLeft{-1.0f, 0.0f, 0.0f};
inline constexpr Vector3 kForward{0.0f, 0.0f, 1.0f};
inline constexpr Vector3 kBack{0.0f, 0.0f, -1.0f};
}  // namespace vec3

namespace colors {
inline constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color kGreen{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color kBlue{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color kYellow{1.0f, 0.92f, 0.016f, 1.0f};
inline constexpr Color kClear{0.0f, 0.0f, 0.0f, 0.0f};
}  // namespace colors

inline const Quaternion kIdentityRotation{1.0f, 0.0f, 0.0f, 0.0f};

// Rotation from Euler angles in degrees: z first, then x, then y, about the fixed axes.
[[nodiscard]] Quaternion Euler(const Vector3& degrees);
[[nodiscard]] inline Quaternion Euler(float x, float y, float z) { return Euler(Vector3(x, y, z)); }
// Euler angles in degrees of a rotation, each mapped into [0, 360) with the reference engine's
// small slack (values a hair below 0 stay slightly negative).
[[nodiscard]] Vector3 EulerAngles(const Quaternion& rotation);
[[nodiscard]] Quaternion AngleAxis(float degrees, const Vector3& axis);
// Rotation that turns forward (+z) towards `forward` with `up` as the up hint.
[[nodiscard]] Quaternion LookRotation(const Vector3& forward, const Vector3& up = vec3::kUp);
[[nodiscard]] float AngleBetween(const Quaternion& a, const Quaternion& b);  // degrees
[[nodiscard]] float AngleBetween(const Vector3& from, const Vector3& to);    // degrees, 0..180
[[nodiscard]] float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);

// Rectangle with its origin at (x, y) and a size; for viewports the origin is the bottom left.
struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  [[nodiscard]] float xMax() const { return x + width; }
  [[nodiscard]] float yMax() const { return y + height; }
  [[nodiscard]] Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  [[nodiscard]] bool Contains(const Vector2& p) const { return p.x >= x && p.x < xMax() && p.y >= y && p.y < yMax(); }
  bool operator==(const Rect&) const = default;
};

// The reference engine's default text forms, culture-independent: "(1.00, 2.00, 3.00)" for
// vectors (2 decimals), 5 decimals for quaternions, "True"/"False" for booleans, and floats
// with 7 significant digits ("0.3333333", "1E-05", "1.234568E+07").
[[nodiscard]] std::string ToString(const Vector2& v);
[[nodiscard]] std::string ToString(const Vector3& v);
[[nodiscard]] std::string ToString(const Quaternion& q);
[[nodiscard]] std::string ToString(bool value);
[[nodiscard]] std::string FloatToString(float value);
// Fixed decimals with the reference's rounding (7 significant digits first, then half away from
// zero): FormatFixed(0.45f, 1) == "0.5".
[[nodiscard]] std::string FormatFixed(float value, int decimals);

[[nodiscard]] inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
[[nodiscard]] inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }

}  // namespace quarvel
