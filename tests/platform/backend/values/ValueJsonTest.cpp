// The plain JSON form of document values that quarvel-admin reads and prints.
#include <gtest/gtest.h>

#include "platform/backend/ValueJson.h"

namespace quarvel {
namespace {

// Whole numbers become integers and 2.5 a double. Printing puts the keys in sorted order, so "x"
// moves from second to last, and indents two spaces a level.
TEST(ValueJson, TypedFieldsComeFromAnObjectAndPrintBack) {
  auto fields = FieldsFromJsonText(R"({"n": 3, "x": 2.5, "on": true, "none": null, "tags": ["a", {"b": 1}]})");
  ASSERT_TRUE(fields.Ok()) << fields.GetError().message;
  EXPECT_EQ(fields.Value().at("n"), Value(std::int64_t{3}));
  EXPECT_EQ(fields.Value().at("x").GetKind(), Value::Kind::Double);
  EXPECT_EQ(fields.Value().at("tags").AsArray()->at(1).GetKind(), Value::Kind::Map);
  EXPECT_EQ(ToJsonText(Value(fields.Value())),
            "{\n  \"n\": 3,\n  \"none\": null,\n  \"on\": true,\n  \"tags\": [\n    \"a\",\n    {\n      \"b\": 1\n"
            "    }\n  ],\n  \"x\": 2.5\n}");
}

TEST(ValueJson, RefusesWhatHasNoDocumentForm) {
  // 18446744073709551615 is 2^64 - 1, above the signed limit of 9223372036854775807, and must be
  // refused rather than rounded to a double. It is the second element under a.b, hence "a.b[1]".
  // The 20000 nested arrays go far beyond the 64 levels allowed.
  const struct {
    const char* name;
    std::string text;
    const char* message;
  } kCases[] = {
      {"not JSON", "{\"a\": ", "must be a JSON object"},
      {"an array", "[1]", "must be a JSON object"},
      {"an integer beyond 64 bits, by its path", R"({"a": {"b": [0, 18446744073709551615]}})",
       "a.b[1]: integer too large"},
      {"nested deeper than a stored document may be",
       "{\"a\": " + std::string(20000, '[') + std::string(20000, ']') + "}", "nested deeper than 64 levels"},
  };
  // Only a part of each message is matched, so the wording around it can change.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto fields = FieldsFromJsonText(c.text);
    ASSERT_FALSE(fields.Ok());
    EXPECT_NE(fields.GetError().message.find(c.message), std::string::npos) << fields.GetError().message;
  }
}

// A timestamp prints as an object with the one key "$timestamp" and six decimals, even when they
// are zero.
TEST(ValueJson, PrintsTimestampsAndTextThatIsNotUtf8) {
  EXPECT_EQ(ToJsonText(Value(Timestamp{0, 0})), "{\n  \"$timestamp\": \"1970-01-01T00:00:00.000000Z\"\n}");
  // A stored text with a stray byte prints with a replacement character instead of throwing.
  EXPECT_EQ(ToJsonText(Value(std::string("caf\xe9"))), "\"caf\xef\xbf\xbd\"");
}

}  // namespace
}  // namespace quarvel
