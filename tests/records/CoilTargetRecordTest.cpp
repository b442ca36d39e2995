/*
 * Checks that coil targets and attempts survive conversion to document fields and back, that
 * incomplete or invalid target documents are refused, and that typed subject names and account
 * paths are normalised. Records are written with ToFields and read with TargetFromFields or
 * AttemptFromFields, which take the id separately and return an empty result on refusal.
 */
#include <gtest/gtest.h>

#include <string>

#include "records/CoilTargetRecord.h"

namespace quarvel {
namespace {

TEST(CoilTargetRecord, TargetsAndAttemptsComeBackFromTheirDocuments) {
  CoilTargetRecord target;
  target.subject = "Ana Souza";
  target.number = 3;
  target.position = Vector3(0.035f, 0.095f, -0.01f);
  target.rotation = Euler(0.0f, 20.0f, -20.0f);
  target.calibration = HeadCalibration{Vector3(0.005f, 0.0f, -0.005f), Euler(5.0f, 0.0f, 0.0f), Vector3(1.1f)};
  target.createdBy = "padrao@quarvel.example";
  target.createdAt = Timestamp{1'800'000'000, 123'000};
  // The id is built from the creation time and the target number, so createdAt has to be set
  // first.
  target.id = CoilRecordId(target.createdAt, 3);
  const auto back = TargetFromFields(target.id, ToFields(target));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->subject, target.subject);
  EXPECT_EQ(back->number, 3);
  EXPECT_NEAR(glm::length(back->position - target.position), 0.0f, 1e-6f);
  // Rotations are compared by the angle between them, which allows for small rounding in the
  // stored components.
  EXPECT_NEAR(AngleBetween(back->rotation, target.rotation), 0.0f, 0.01f);
  EXPECT_NEAR(glm::length(back->calibration.scale - Vector3(1.1f)), 0.0f, 1e-6f);
  EXPECT_EQ(back->createdAt, target.createdAt);
  EXPECT_EQ(*ToFields(target).at("frame").AsString(), "cabeça");

  CoilAttemptRecord attempt;
  attempt.targetId = target.id;
  attempt.subject = target.subject;
  attempt.targetNumber = 3;
  // Widened to double, 1.1f is about 1.10000002, so the exact comparison with 1.1 at the end would
  // fail on a plain cast.
  attempt.distanceMm = 1.1f;
  attempt.offsetMm = Vector3(-0.6f, -0.7f, -0.6f);
  attempt.tiltDegrees = 0.5f;
  attempt.twistDegrees = -1.4f;
  const auto again = AttemptFromFields("a1", ToFields(attempt));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->targetId, target.id);
  EXPECT_FLOAT_EQ(again->twistDegrees, -1.4f);
  // Stored as the float prints, not with the float's binary tail.
  EXPECT_EQ(ToFields(attempt).at("distanceMm").AsDouble(), 1.1);
}

TEST(CoilTargetRecord, DocumentsMissingWhatATargetNeedsAreRefused) {
  CoilTargetRecord target;
  target.subject = "Treino";
  target.number = 1;
  // Each case starts from a copy of this valid document and changes one field, so a refusal can be
  // traced to that field.
  const FieldMap good = ToFields(target);
  const struct {
    const char* name;
    const char* field;
    Value value;
  } kCases[] = {
      {"no subject", "subject", nullptr},
      {"a number that is text", "number", "1"},
      {"a negative number", "number", -1},
      {"a position without z", "position", Value::Map{{"x", 0.0}, {"y", 0.1}}},
      {"a zero rotation", "rotation", Value::Map{{"w", 0.0}, {"x", 0.0}, {"y", 0.0}, {"z", 0.0}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FieldMap fields = good;
    // A null value in the table means the field is removed, not stored as null.
    if (c.value.IsNull()) {
      fields.erase(c.field);
    } else {
      fields[c.field] = c.value;
    }
    EXPECT_FALSE(TargetFromFields("t", fields));
  }
  // The unchanged document is accepted, which shows that the refusals above come from the altered
  // fields.
  EXPECT_TRUE(TargetFromFields("t", good));
}

TEST(CoilTargetRecord, ATypedSubjectIsTidiedAndEmptyMeansTraining) {
  const struct {
    const char* typed;
    const char* stored;
  } kCases[] = {
      {"", "Treino"},
      {"   ", "Treino"},
      {"  Ana   Souza ", "Ana Souza"},
      {"José\tda Silva", "José da Silva"},
      {"ÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁ",
       "ÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁ"},  // 64 cut to 60, whole letters
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    // Blanks at the ends go, and inner runs of blanks or tabs become one blank.
    EXPECT_EQ(SubjectName(c.typed), c.stored);
  }
  // The account's address is lower-cased in the path, so different spellings of its case lead to
  // one document.
  EXPECT_EQ(CoilAccountPath("Ana@Vitta.example").ToString(), "coil_targets/ana@vitta.example");
}

}  // namespace
}  // namespace quarvel
