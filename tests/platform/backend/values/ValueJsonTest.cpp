// The plain JSON form of document values that quarvel-admin reads and prints.
#include <gtest/gtest.h>

#include <limits>

#include "platform/backend/ValueJson.h"

namespace quarvel {
namespace {

// One object holds each plain kind, so the test covers both directions: text to typed fields, then
// the same fields back to text.
TEST(ValueJson, TypedFieldsComeFromAnObjectAndPrintBack) {
  auto fields = FieldsFromJsonText(R"({"n": 3, "x": 2.5, "on": true, "none": null, "tags": ["a", {"b": 1}]})");
  ASSERT_TRUE(fields.Ok()) << fields.GetError().message;
  EXPECT_EQ(fields.Value().at("n"), Value(std::int64_t{3}));
  // The fraction decides the kind: 2.5 becomes a double, while 3 above equals a 64-bit integer
  // value.
  EXPECT_EQ(fields.Value().at("x").GetKind(), Value::Kind::Double);
  EXPECT_EQ(fields.Value().at("tags").AsArray()->at(1).GetKind(), Value::Kind::Map);
  // Keys print in sorted order, not in the order read: "x" came second in the input and is last
  // here. Each level indents by two spaces.
  EXPECT_EQ(ToJsonText(Value(fields.Value())),
            "{\n  \"n\": 3,\n  \"none\": null,\n  \"on\": true,\n  \"tags\": [\n    \"a\",\n    {\n      \"b\": 1\n"
            "    }\n  ],\n  \"x\": 2.5\n}");
}

// Integers that fit no signed 64-bit value are errors, never rounded to a double. Lines and
// columns count from 1 and point at the first character of the literal: six characters stand
// before the number in {"n": 1000..., so it is at column 7. A literal of 60 digits is quoted as
// its first 40 and "...".
TEST(ValueJson, RefusesWhatHasNoDocumentForm) {
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } kCases[] = {
      {"not JSON", "{\"a\": ", "must be a JSON object"},
      {"an array", "[1]", "must be a JSON object"},
      {"an integer beyond 64 bits, by its path", R"({"a": {"b": [0, 18446744073709551615]}})",
       "a.b[1]: integer too large"},
      // Read as the double 1e+30 before, without a word.
      {"a positive integer beyond 64 bits", R"({"n": 1000000000000000000000000000000})",
       "integer too large at line 1, column 7: 1000000000000000000000000000000"},
      {"a negative integer beyond 64 bits, after a text with digits and quotes",
       "{\"t\": \"x\\\" 99999999999999999999\",\n \"n\": [1, -9223372036854775809]}",
       "integer too large at line 2, column 11: -9223372036854775809"},
      {"a literal too long to show whole", "{\"n\": " + std::string(60, '9') + "}",
       "integer too large at line 1, column 7: " + std::string(40, '9') + "..."},
      {"nested deeper than a stored document may be",
       "{\"a\": " + std::string(20000, '[') + std::string(20000, ']') + "}", "nested deeper than 64 levels"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto fields = FieldsFromJsonText(c.text);
    ASSERT_FALSE(fields.Ok());
    // Only a fragment has to match, so the text around it may change but the place and the quoted
    // literal may not.
    EXPECT_NE(fields.GetError().message.find(c.message), std::string::npos) << fields.GetError().message;
  }
}

// The counterpart of the refusals above: a literal of the same size passes when a point or an
// exponent makes it a double, or when quotes make it text.
TEST(ValueJson, NumbersWithAFractionOrExponentStayDoublesAndIntegersAtTheEdgesStayIntegers) {
  auto fields = FieldsFromJsonText(
      R"({"big": 1e30, "fraction": 100000000000000000000.5, "max": 9223372036854775807, "min": -9223372036854775808,
          "text": "100000000000000000000000"})");
  ASSERT_TRUE(fields.Ok()) << fields.GetError().message;
  EXPECT_EQ(fields.Value().at("big"), Value(1e30));
  EXPECT_EQ(fields.Value().at("fraction").GetKind(), Value::Kind::Double);
  // The last integers that fit on either side; one below this minimum is refused in the test
  // above.
  EXPECT_EQ(fields.Value().at("max"), Value(std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(fields.Value().at("min"), Value(std::numeric_limits<std::int64_t>::min()));
  EXPECT_EQ(fields.Value().at("text"), Value("100000000000000000000000"));
}

// A timestamp prints as an object with the single key $timestamp, which keeps it apart from a
// plain text of the same characters. Seconds and fraction of zero are the Unix epoch, printed with
// six decimals.
TEST(ValueJson, PrintsTimestampsAndTextThatIsNotUtf8) {
  EXPECT_EQ(ToJsonText(Value(Timestamp{0, 0})), "{\n  \"$timestamp\": \"1970-01-01T00:00:00.000000Z\"\n}");
  // A stored text with a stray byte prints with a replacement character instead of throwing.
  EXPECT_EQ(ToJsonText(Value(std::string("caf\xe9"))), "\"caf\xef\xbf\xbd\"");
}

}  // namespace
}  // namespace quarvel
