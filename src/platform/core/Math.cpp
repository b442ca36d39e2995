/*
 * Converts between Euler angles, axes, directions and quaternions, and formats floats, vectors and
 * quaternions as text. Angles are in degrees at the interface and in radians inside. Euler and
 * EulerAngles share one rotation order, so a change to either must be mirrored in the other. Both
 * number formatters start from the seven significant digits of SevenDigits and differ in how they
 * place the point, while the ToString overloads for vectors and quaternions build on FormatFixed.
 */
#include "platform/core/Math.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>

namespace quarvel {

namespace {

constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kRadToDeg = 57.29577951308232f;

// Adds or removes a single turn, which is enough for the -180 to 180 degrees that EulerAngles
// passes in. -90 becomes 270, while -0.001 lies within the slack of about 0.0057 degrees and
// stays.
float MakePositive(float degrees) {
  // The reference engine keeps a slack of 0.0001 rad below 0 and below 360.
  constexpr float kNegativeFlip = -0.0001f * kRadToDeg;
  constexpr float kPositiveFlip = 360.0f + kNegativeFlip;
  if (degrees < kNegativeFlip) return degrees + 360.0f;
  if (degrees > kPositiveFlip) return degrees - 360.0f;
  return degrees;
}

// Decimal digits of `value` rounded to 7 significant digits, as the reference's float formatter
// produces them: returns the digits (no leading zeros) and the decimal exponent of the first.
struct Digits {
  std::string digits;  // exactly 7 digits, or "0"
  int exponent = 0;    // value = 0.d1d2d3... * 10^(exponent+1)
  bool negative = false;
};

Digits SevenDigits(float value) {
  Digits d;
  if (value == 0.0f) {
    d.digits = "0";
    d.negative = std::signbit(value);
    return d;
  }
  char buffer[64];
  // For 123.456 the buffer holds 1.234560e+02, which gives the digits 1234560 and exponent 2.
  // Widening to double is exact, so the only rounding is the one to seven digits.
  std::snprintf(buffer, sizeof buffer, "%.6e", static_cast<double>(value));
  std::string s(buffer);
  if (s[0] == '-') {
    d.negative = true;
    s.erase(0, 1);
  }
  const auto e = s.find('e');
  d.digits = s.substr(0, 1) + s.substr(2, e - 2);
  d.exponent = std::atoi(s.c_str() + e + 1);
  return d;
}

}  // namespace

Quaternion Euler(const Vector3& degrees) {
  const Quaternion qx = glm::angleAxis(degrees.x * kDegToRad, Vector3(1, 0, 0));
  const Quaternion qy = glm::angleAxis(degrees.y * kDegToRad, Vector3(0, 1, 0));
  const Quaternion qz = glm::angleAxis(degrees.z * kDegToRad, Vector3(0, 0, 1));
  // The rightmost factor acts first: a vector is turned about z, then x, then y.
  return qy * qx * qz;
}

Vector3 EulerAngles(const Quaternion& rotation) {
  const glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
  // glm matrices are column-major: m[col][row]. For M = Ry * Rx * Rz, M(1,2) = -sin(x).
  const float m12 = m[2][1];
  // Rounding can push the entry slightly past 1, where asin would return NaN.
  const float sinX = std::clamp(-m12, -1.0f, 1.0f);
  // asin covers only -90 to 90 degrees, so a larger x comes back as an equivalent triple:
  // Euler(100, 0, 0) reads as about (80, 180, 180).
  float x = std::asin(sinX);
  float y;
  float z;
  // Within about 0.26 degrees of straight up or down, the entries used for y and z are too close
  // to zero to separate the two. Euler(90, 30, 10) then reads as about (90, 20, 0).
  if (std::abs(sinX) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);  // M(0,2), M(2,2)
    z = std::atan2(m[0][1], m[1][1]);  // M(1,0), M(1,1)
  } else {
    // Gimbal lock: z is folded into y.
    y = std::atan2(-m[0][2], m[0][0]);  // -M(2,0), M(0,0)
    z = 0.0f;
  }
  return {MakePositive(x * kRadToDeg), MakePositive(y * kRadToDeg), MakePositive(z * kRadToDeg)};
}

Quaternion AngleAxis(float degrees, const Vector3& axis) {
  const float length = glm::length(axis);
  // A zero axis has no direction, and dividing by its length would give NaN.
  if (length < 1e-12f) return kIdentityRotation;
  return glm::angleAxis(degrees * kDegToRad, axis / length);
}

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
  if (glm::length(forward) < 1e-12f) return kIdentityRotation;
  const Vector3 f = glm::normalize(forward);
  Vector3 r = glm::cross(up, f);
  // A zero up vector also lands here, since its cross product is zero.
  if (glm::length(r) < 1e-6f) {
    // Up is parallel to forward: any perpendicular will do.
    r = glm::cross(std::abs(f.y) < 0.99f ? vec3::kUp : vec3::kForward, f);
  }
  r = glm::normalize(r);
  // Recomputed from forward and right, so the caller's up need not be perpendicular to forward.
  // The three columns are then orthonormal, as quat_cast requires.
  const Vector3 u = glm::cross(f, r);
  glm::mat3 basis(r, u, f);  // columns: right, up, forward
  return glm::normalize(glm::quat_cast(basis));
}

float AngleBetween(const Quaternion& a, const Quaternion& b) {
  // A quaternion and its negation are the same rotation, hence the absolute value. The dot product
  // is the cosine of half the angle: 0.7071 gives 45 degrees, doubled to 90.
  const float dot = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
  // Differences below roughly 0.16 degrees are reported as exactly 0.
  return dot > 1.0f - 1e-6f ? 0.0f : std::acos(dot) * 2.0f * kRadToDeg;
}

float AngleBetween(const Vector3& from, const Vector3& to) {
  const float denominator = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
  // An angle to a zero vector is reported as 0 instead of dividing by zero.
  if (denominator < 1e-15f) return 0.0f;
  const float dot = std::clamp(glm::dot(from, to) / denominator, -1.0f, 1.0f);
  return std::acos(dot) * kRadToDeg;
}

float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
  const float unsignedAngle = AngleBetween(from, to);
  const Vector3 c = glm::cross(from, to);
  // With axis z, turning from x to y gives 90 and from y to x gives -90. Opposite vectors have a
  // zero cross product, so they give +180.
  const float sign = glm::dot(axis, c) < 0.0f ? -1.0f : 1.0f;
  return unsignedAngle * sign;
}

// Rounds twice, first to seven significant digits and then to the requested places, so 1.005f with
// two decimals prints 1.01 although the stored float is slightly below 1.005.
std::string FormatFixed(float value, int decimals) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
  const Digits d = SevenDigits(value);
  if (d.digits == "0") return decimals > 0 ? "0." + std::string(static_cast<size_t>(decimals), '0') : "0";
  // Place the 7 digits, then round half away from zero at `decimals` places.
  // Integer digits count: exponent + 1 (may be <= 0).
  std::string digits = d.digits;
  int pointPos = d.exponent + 1;         // digits before the decimal point
  const int keep = pointPos + decimals;  // digits to keep
  // The value is under a tenth of the last shown place, so it cannot round up: 0.0004 with two
  // decimals is 0.00.
  if (keep < 0) {
    return decimals > 0 ? "0." + std::string(static_cast<size_t>(decimals), '0') : "0";
  }
  // When keep is 0 no digit survives, yet the first one still decides: 0.006 with two decimals
  // rounds up to a lone 1 and prints 0.01.
  if (keep < static_cast<int>(digits.size())) {
    const bool roundUp = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (roundUp) {
      int i = keep - 1;
      for (; i >= 0; --i) {
        if (digits[static_cast<size_t>(i)] == '9') {
          digits[static_cast<size_t>(i)] = '0';
        } else {
          ++digits[static_cast<size_t>(i)];
          break;
        }
      }
      // The carry ran through every kept digit, so the number gains a place: 9.996 with two
      // decimals goes from 999 to 1000 and prints 10.00.
      if (i < 0) {
        digits.insert(digits.begin(), '1');
        ++pointPos;
      }
    }
  }
  // Pad with zeros to the needed length.
  const int needed = pointPos + decimals;
  while (static_cast<int>(digits.size()) < needed) digits.push_back('0');
  std::string integerPart;
  std::string fraction;
  if (pointPos <= 0) {
    integerPart = "0";
    fraction = std::string(static_cast<size_t>(-pointPos), '0') + digits;
  } else {
    integerPart = digits.substr(0, static_cast<size_t>(pointPos));
    fraction = digits.substr(static_cast<size_t>(pointPos));
  }
  fraction.resize(static_cast<size_t>(decimals), '0');
  std::string out = integerPart;
  if (decimals > 0) out += "." + fraction;
  // The sign is dropped when nothing but zeros is left, so -0.001 with two decimals prints 0.00.
  const bool allZero = out.find_first_not_of("0.") == std::string::npos;
  if (d.negative && !allZero) out = "-" + out;
  return out;
}

std::string FloatToString(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  const Digits d = SevenDigits(value);
  if (d.digits == "0") return "0";
  std::string digits = d.digits;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  // Plain notation covers 0.0001 up to just below 10000000. Outside it, 12345678 becomes
  // 1.234568E+07 and 0.00001 becomes 1E-05.
  if (d.exponent >= 7 || d.exponent <= -5) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += fmt::format("E{}{:02}", d.exponent < 0 ? '-' : '+', std::abs(d.exponent));
  } else if (d.exponent < 0) {
    out = "0." + std::string(static_cast<size_t>(-d.exponent - 1), '0') + digits;
  } else {
    const auto integerDigits = static_cast<size_t>(d.exponent + 1);
    // Trailing zeros were stripped above, so whole numbers get theirs back: 1200 is held as 12 and
    // padded to four digits, while 1234.5 takes the other branch.
    if (digits.size() <= integerDigits) {
      out = digits + std::string(integerDigits - digits.size(), '0');
    } else {
      out = digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
    }
  }
  return d.negative ? "-" + out : out;
}

std::string ToString(const Vector2& v) { return "(" + FormatFixed(v.x, 2) + ", " + FormatFixed(v.y, 2) + ")"; }

std::string ToString(const Vector3& v) {
  return "(" + FormatFixed(v.x, 2) + ", " + FormatFixed(v.y, 2) + ", " + FormatFixed(v.z, 2) + ")";
}

std::string ToString(const Quaternion& q) {
  return "(" + FormatFixed(q.x, 5) + ", " + FormatFixed(q.y, 5) + ", " + FormatFixed(q.z, 5) + ", " +
         FormatFixed(q.w, 5) + ")";
}

std::string ToString(bool value) { return value ? "True" : "False"; }

}  // namespace quarvel
