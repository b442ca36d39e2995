// The stored records of the coil targets: a target (a saved coil pose in the head's frame, with
// the head model's calibration at the time), an attempt (the residual of one confirmation at a
// target) and the account's guidance settings. They live under the account's own document,
// `coil_targets/<e-mail>`, which holds the settings; its collections `targets` and `attempts`
// hold the rest, each with the subject's name. Only that account may write there (the backends
// refuse others). Plain values and their document form; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/Documents.h"
#include "platform/backend/Value.h"
#include "platform/core/Math.h"

namespace quarvel {

inline constexpr const char* kCoilTargetsCollection = "coil_targets";
// Every position and rotation of these records is in this frame: the tracked head, metres along
// its x (right), y (up) and z (front) axes; residuals in millimetres and degrees.
inline constexpr const char* kCoilTargetFrame = "cabe\u00e7a";
// The subject a trainee practises on when no name is typed.
inline constexpr const char* kTrainingSubject = "Treino";
inline constexpr std::size_t kLongestSubject = 60;

struct HeadCalibration {
  Vector3 position{0.0f};
  Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vector3 scale{1.0f};
  bool operator==(const HeadCalibration&) const = default;
};

struct CoilTargetRecord {
  std::string id;
  std::string subject;
  int number = 0;  // 1, 2, ... in the order the subject's targets were saved
  Vector3 position{0.0f};
  Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
  HeadCalibration calibration;
  std::string createdBy;  // the account's e-mail
  Timestamp createdAt;
  bool operator==(const CoilTargetRecord&) const = default;
};

struct CoilAttemptRecord {
  std::string id;
  std::string targetId;
  std::string subject;
  int targetNumber = 0;
  float distanceMm = 0.0f;
  Vector3 offsetMm{0.0f};
  float tiltDegrees = 0.0f;
  float twistDegrees = 0.0f;
  Timestamp at;
  bool operator==(const CoilAttemptRecord&) const = default;
};

struct CoilGuideSettings {
  float thresholdMm = 3.0f;
  float thresholdDegrees = 3.0f;
  bool tone = false;
  bool operator==(const CoilGuideSettings&) const = default;
};

// A float as a double that prints as the float does (0.104f as 0.104, not 0.10400000214576721).
[[nodiscard]] double AsStored(float value);

// A typed subject name as it is stored: blanks at the ends dropped, inner runs of blanks made
// one, at most kLongestSubject code points; "Treino" when nothing is left.
[[nodiscard]] std::string SubjectName(std::string_view typed);

// "coil_targets/<e-mail>", "…/targets", "…/attempts": the e-mail (in lower case) is one path
// segment whatever characters it holds.
[[nodiscard]] ResourcePath CoilAccountPath(std::string_view email);
[[nodiscard]] ResourcePath CoilTargetsPath(std::string_view email);
[[nodiscard]] ResourcePath CoilAttemptsPath(std::string_view email);
// A document id that sorts by time: the microseconds of `at`, then `suffix`.
[[nodiscard]] std::string CoilRecordId(const Timestamp& at, int suffix);

[[nodiscard]] FieldMap ToFields(const CoilTargetRecord& target);
[[nodiscard]] FieldMap ToFields(const CoilAttemptRecord& attempt);
[[nodiscard]] FieldMap ToFields(const CoilGuideSettings& settings);
// None when a needed field is missing or of the wrong kind.
[[nodiscard]] std::optional<CoilTargetRecord> TargetFromFields(std::string id, const FieldMap& fields);
[[nodiscard]] std::optional<CoilAttemptRecord> AttemptFromFields(std::string id, const FieldMap& fields);
// Defaults for what is missing; thresholds must be positive.
[[nodiscard]] CoilGuideSettings GuideSettingsFromFields(const FieldMap& fields);

}  // namespace quarvel
