/*
 * Converts coil targets, attempts and guide settings to document fields and back, and builds the
 * paths and ids they are stored under. On the way out, ToFields passes floats through AsStored, so
 * the document holds short decimals. On the way in, small typed readers give nothing for an absent
 * or wrong-kind field, and the FromFields functions decide which gaps reject the record and which
 * fall back to a default. The frame name is written with each target and attempt but not checked
 * on reading. The functions keep no state between calls.
 */
#include "records/CoilTargetRecord.h"

#include <cmath>
#include <cstdlib>

#include "platform/core/Strings.h"

namespace quarvel {

namespace {

Value VectorValue(const Vector3& v) {
  return Value::Map{{"x", AsStored(v.x)}, {"y", AsStored(v.y)}, {"z", AsStored(v.z)}};
}

Value RotationValue(const Quaternion& q) {
  return Value::Map{{"w", AsStored(q.w)}, {"x", AsStored(q.x)}, {"y", AsStored(q.y)}, {"z", AsStored(q.z)}};
}

// The pointer aims into the given map, so it must not outlive that map or the entry it names. Null
// means the field is absent.
const Value* Member(const FieldMap& fields, std::string_view name) {
  const auto found = fields.find(name);
  return found == fields.end() ? nullptr : &found->second;
}

// NaN and infinity count as absent, so callers need one test for a missing, non-numeric or
// non-finite field.
std::optional<float> Number(const FieldMap& fields, std::string_view name) {
  const Value* value = Member(fields, name);
  if (!value) return std::nullopt;
  const std::optional<double> number = value->AsNumber();
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return static_cast<float>(*number);
}

// All three axes or nothing: a vector without z is refused rather than filled up with 0.
std::optional<Vector3> VectorFrom(const FieldMap& fields, std::string_view name) {
  const Value* value = Member(fields, name);
  const FieldMap* map = value ? value->AsMap() : nullptr;
  if (!map) return std::nullopt;
  const auto x = Number(*map, "x");
  const auto y = Number(*map, "y");
  const auto z = Number(*map, "z");
  if (!x || !y || !z) return std::nullopt;
  return Vector3(*x, *y, *z);
}

// Rescales to unit length, because stored components are shortened decimals and seldom have a
// length of exactly 1. For example w 2 with x, y, z 0 comes back as w 1.
std::optional<Quaternion> RotationFrom(const FieldMap& fields, std::string_view name) {
  const Value* value = Member(fields, name);
  const FieldMap* map = value ? value->AsMap() : nullptr;
  if (!map) return std::nullopt;
  const auto w = Number(*map, "w");
  const auto x = Number(*map, "x");
  const auto y = Number(*map, "y");
  const auto z = Number(*map, "z");
  if (!w || !x || !y || !z) return std::nullopt;
  const Quaternion q(*w, *x, *y, *z);
  const float length = glm::length(q);
  // An all-zero quaternion has no direction and would divide by zero below. The negated comparison
  // also turns away a NaN length, which "length <= 1e-6f" would let through.
  if (!(length > 1e-6f)) return std::nullopt;
  return q / length;
}

std::optional<std::string> Text(const FieldMap& fields, std::string_view name) {
  const Value* value = Member(fields, name);
  const std::string* text = value ? value->AsString() : nullptr;
  if (!text) return std::nullopt;
  return *text;
}

// The range is checked on the 64-bit number, so the narrowing to int cannot overflow. Negative
// numbers and those above 1,000,000 count as absent.
std::optional<int> Integer(const FieldMap& fields, std::string_view name) {
  const Value* value = Member(fields, name);
  const std::optional<std::int64_t> number = value ? value->AsInteger() : std::nullopt;
  if (!number || *number < 0 || *number > 1'000'000) return std::nullopt;
  return static_cast<int>(*number);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Going through text gives the double nearest to the printed digits, where a plain cast would keep
// the float's binary tail. NaN and infinity become 0, since Number refuses them and the whole
// target or attempt would then fail to load.
double AsStored(float value) {
  if (!std::isfinite(value)) return 0.0;
  const std::string text = FloatToString(value);
  return std::strtod(text.c_str(), nullptr);
}

// Works in one pass, holding a blank back until a character follows it. In "  Ana   Lima " the
// leading blanks meet an empty name and are dropped, the middle run becomes one space, and the
// last blank is never written, which gives "Ana Lima".
std::string SubjectName(std::string_view typed) {
  std::string name;
  std::size_t codePoints = 0;
  bool pendingBlank = false;
  for (const char c : typed) {
    if (IsBlank(c)) {
      pendingBlank = !name.empty();
      continue;
    }
    // UTF-8 continuation bytes have the form 10xxxxxx and do not start a code point, so "ã" counts
    // once though it takes two bytes.
    const bool starts = (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
    // Stops only where a code point starts, so a multi-byte character is never cut in half. The
    // held-back blank counts too: with 59 code points stored and a blank waiting, the name ends at
    // 59 and not with a trailing space.
    if (starts && codePoints + (pendingBlank ? 1 : 0) >= kLongestSubject) break;
    if (pendingBlank) {
      name += ' ';
      ++codePoints;
      pendingBlank = false;
    }
    if (starts) ++codePoints;
    name += c;
  }
  return name.empty() ? std::string(kTrainingSubject) : name;
}

// All three path builders lower-case the e-mail, so an address typed with other capitals reaches
// the same document.
ResourcePath CoilAccountPath(std::string_view email) {
  return ResourcePath({kCoilTargetsCollection, AsciiLower(email)});
}
ResourcePath CoilTargetsPath(std::string_view email) {
  return ResourcePath({kCoilTargetsCollection, AsciiLower(email), "targets"});
}
ResourcePath CoilAttemptsPath(std::string_view email) {
  return ResourcePath({kCoilTargetsCollection, AsciiLower(email), "attempts"});
}

// The padding to 17 digits makes text order match time order. For example 1 s and 2500 ns give
// 1000002 microseconds, stored as "00000000001000002-0" with suffix 0. Records within one
// microsecond differ only by the suffix, so the caller must vary it.
std::string CoilRecordId(const Timestamp& at, int suffix) {
  const std::int64_t micros = at.seconds * 1'000'000 + at.nanos / 1000;
  std::string digits = std::to_string(micros);
  if (digits.size() < 17) digits.insert(0, 17 - digits.size(), '0');
  return digits + "-" + std::to_string(suffix);
}

// The id is not among the fields; TargetFromFields takes it as an argument of its own. A field
// renamed here must be renamed there too.
FieldMap ToFields(const CoilTargetRecord& target) {
  return FieldMap{
      {"subject", target.subject},
      {"number", target.number},
      {"frame", kCoilTargetFrame},
      {"position", VectorValue(target.position)},
      {"rotation", RotationValue(target.rotation)},
      {"calibration", Value::Map{{"position", VectorValue(target.calibration.position)},
                                 {"rotation", RotationValue(target.calibration.rotation)},
                                 {"scale", VectorValue(target.calibration.scale)}}},
      {"createdBy", target.createdBy},
      {"createdAt", target.createdAt},
  };
}

FieldMap ToFields(const CoilAttemptRecord& attempt) {
  return FieldMap{
      {"targetId", attempt.targetId},
      {"subject", attempt.subject},
      {"targetNumber", attempt.targetNumber},
      {"frame", kCoilTargetFrame},
      {"distanceMm", AsStored(attempt.distanceMm)},
      {"offsetMm", VectorValue(attempt.offsetMm)},
      {"tiltDegrees", AsStored(attempt.tiltDegrees)},
      {"twistDegrees", AsStored(attempt.twistDegrees)},
      {"at", attempt.at},
  };
}

FieldMap ToFields(const CoilGuideSettings& settings) {
  return FieldMap{{"thresholdMm", AsStored(settings.thresholdMm)},
                  {"thresholdDegrees", AsStored(settings.thresholdDegrees)},
                  {"tone", settings.tone}};
}

std::optional<CoilTargetRecord> TargetFromFields(std::string id, const FieldMap& fields) {
  CoilTargetRecord target;
  target.id = std::move(id);
  const auto subject = Text(fields, "subject");
  const auto number = Integer(fields, "number");
  const auto position = VectorFrom(fields, "position");
  const auto rotation = RotationFrom(fields, "rotation");
  if (!subject || !number || !position || !rotation) return std::nullopt;
  target.subject = *subject;
  target.number = *number;
  target.position = *position;
  target.rotation = *rotation;
  // Each part of the calibration falls back by itself: a record without "scale" keeps its stored
  // position and rotation and gets scale 1 on each axis.
  if (const Value* calibration = Member(fields, "calibration"); calibration && calibration->AsMap()) {
    const FieldMap& map = *calibration->AsMap();
    if (const auto p = VectorFrom(map, "position")) target.calibration.position = *p;
    if (const auto r = RotationFrom(map, "rotation")) target.calibration.rotation = *r;
    if (const auto s = VectorFrom(map, "scale")) target.calibration.scale = *s;
  }
  target.createdBy = Text(fields, "createdBy").value_or("");
  if (const Value* at = Member(fields, "createdAt"); at && at->AsTimestamp()) target.createdAt = *at->AsTimestamp();
  return target;
}

// Every measured value is needed, since a default of 0 would read as a perfect hit. Only the
// target number and the time may be absent; the number then becomes 0, while saved targets count
// from 1.
std::optional<CoilAttemptRecord> AttemptFromFields(std::string id, const FieldMap& fields) {
  CoilAttemptRecord attempt;
  attempt.id = std::move(id);
  const auto targetId = Text(fields, "targetId");
  const auto subject = Text(fields, "subject");
  const auto distance = Number(fields, "distanceMm");
  const auto offset = VectorFrom(fields, "offsetMm");
  const auto tilt = Number(fields, "tiltDegrees");
  const auto twist = Number(fields, "twistDegrees");
  if (!targetId || !subject || !distance || !offset || !tilt || !twist) return std::nullopt;
  attempt.targetId = *targetId;
  attempt.subject = *subject;
  attempt.targetNumber = Integer(fields, "targetNumber").value_or(0);
  attempt.distanceMm = *distance;
  attempt.offsetMm = *offset;
  attempt.tiltDegrees = *tilt;
  attempt.twistDegrees = *twist;
  if (const Value* at = Member(fields, "at"); at && at->AsTimestamp()) attempt.at = *at->AsTimestamp();
  return attempt;
}

// Cannot fail: a threshold that is absent, zero or negative leaves the default in place. With
// thresholdMm -2 and thresholdDegrees 5 the result is 3 mm and 5 degrees.
CoilGuideSettings GuideSettingsFromFields(const FieldMap& fields) {
  CoilGuideSettings settings;
  if (const auto mm = Number(fields, "thresholdMm"); mm && *mm > 0.0f) settings.thresholdMm = *mm;
  if (const auto degrees = Number(fields, "thresholdDegrees"); degrees && *degrees > 0.0f) {
    settings.thresholdDegrees = *degrees;
  }
  if (const Value* tone = Member(fields, "tone"); tone && tone->AsBool()) settings.tone = *tone->AsBool();
  return settings;
}

}  // namespace quarvel
