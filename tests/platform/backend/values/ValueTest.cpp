/*
 * Checks document values from four sides: their order, their text form, their stored encoding and
 * their mapping to C++ members. The tables and literals lean on Value's implicit constructors, so
 * 2 makes an integer and 2.0 a double, a difference several cases depend on.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <string>

#include "platform/backend/Record.h"
#include "platform/backend/Value.h"
#include "platform/backend/local/DocumentCodec.h"

namespace quarvel {
namespace {

TEST(Value, CompareFollowsTheDatabaseOrder) {
  // Between kinds the order is none, booleans, numbers, timestamps, text, arrays, maps. Integers
  // and doubles share one place and compare by value: 9007199254740993 is 2^53 + 1, which as a
  // double would round to 9007199254740992 and wrongly compare equal.
  const struct {
    const char* name;
    Value a;
    Value b;
    int expected;
  } kCases[] = {
      {"integer equals double of the same value", 2, 2.0, 0},
      {"large integer is not rounded to a double", Value(std::int64_t{9007199254740993}), 9007199254740992.0, 1},
      {"fraction sorts after its whole part", 2, 2.5, -1},
      {"NaN sorts before every number", std::nan(""), Value(std::int64_t{-9000000000000000000}), -1},
      {"NaN equals NaN for ordering", std::nan(""), std::nan(""), 0},
      {"none before booleans", Value(), false, -1},
      {"booleans before numbers", true, -5, -1},
      {"numbers before timestamps", 1e300, Timestamp{0, 0}, -1},
      {"timestamps before text", Timestamp{99, 0}, "", -1},
      {"text \"2\" differs from the number 2", "2", 2, 1},
      {"text compares by bytes", "Zeta", "alpha", -1},
      {"arrays before maps", Value::Array{}, FieldMap{}, -1},
      {"maps compare member by member", Value{{"a", 1}, {"b", 2}}, Value{{"a", 1}, {"b", 2.0}}, 0},
      {"shorter array first", Value::Array{1}, Value::Array{1, 0}, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Value::Compare(c.a, c.b), c.expected);
    // Swapping the sides must flip the sign, and 0 stays 0; sorting relies on this.
    EXPECT_EQ(Value::Compare(c.b, c.a), -c.expected);
  }
}

TEST(Value, TextFormIsWhatTheFileListsShow) {
  EXPECT_EQ(Value("cranio.obj").ToString(), "cranio.obj");
  EXPECT_EQ(Value().ToString(), "");
  EXPECT_EQ(Value(2.0).ToString(), "2");
  EXPECT_EQ(Value(true).ToString(), "True");
  // The nanoseconds are cut to microseconds, not rounded: .123456789 gives .123456, where rounding
  // would give .123457.
  EXPECT_EQ(Value(Timestamp{1767323045, 123456789}).ToString(), "2026-01-02T03:04:05.123456Z");
}

TEST(DocumentCodec, DecodesOnlyWhatItWroteAndRefusesDamage) {
  // The keys beginning with "$" are ordinary field names that look like the encoding's own tags.
  // They must come back as maps, so {"$timestamp": [1, 2]} must not turn into a timestamp.
  const FieldMap fields = {{"a", Value::Array{1, 1.0, -0.5, 1e-300, "x\u00e7\t"}},
                           {"$tag", Value{{"$map", 1}}},
                           {"$map", Value{{"$map", Value{{"$timestamp", Value::Array{1, 2}}}}}},
                           {"t", Timestamp{-5, 7}}};
  auto decoded = local::DecodeFields(local::EncodeFields(fields));
  ASSERT_TRUE(decoded.Ok());
  EXPECT_EQ(Value(decoded.Value()), Value(fields));
  const auto& array = *decoded.Value().at("a").AsArray();
  // Compare ranks 1 and 1.0 as equal, so the kinds are checked separately.
  EXPECT_TRUE(array[0].IsInteger());
  EXPECT_TRUE(array[1].IsDouble());
  // In turn: nothing, a cut-off object, a missing value, trailing text, an array at the top, an
  // unknown tag and an invalid escape.
  for (const char* damaged :
       {"", "{", "{\"a\":}", "{\"a\":1}x", "[1]", "{\"a\":{\"$unknown\":1}}", "{\"a\":\"\\q\"}"}) {
    SCOPED_TRACE(damaged);
    EXPECT_FALSE(local::DecodeFields(damaged).Ok());
  }
  // The last two escapes are a surrogate pair that must join into the single character U+1F600.
  EXPECT_EQ(local::DecodeFields(R"({"e":"\u00e9\ud83d\ude00"})").Value().at("e"), Value("é😀"));
}

struct AccessCount {
  double count = 0;
};
// The role of -1 lets the test tell a field that was not read from one that was.
struct Record {
  std::map<std::string, bool> modules;
  FieldMap info;
  int role = -1;
};

TEST(RecordReader, MapsFieldsByNameAndNamesTheFieldThatDoesNotFit) {
  AccessCount counter;
  ASSERT_TRUE(RecordReader(FieldMap{{"count", 3}}).Field("count", counter.count).Ok());
  EXPECT_EQ(counter.count, 3.0) << "a double member accepts an integer";

  Record record;
  // The "role" inside "info" belongs to that map, so the top-level role counts as missing and
  // stays -1.
  auto ok = RecordReader(FieldMap{{"modules", Value{{"Pe", false}}}, {"info", Value{{"role", 1}}}})
                .Field("modules", record.modules)
                .Field("info", record.info)
                .Field("role", record.role)
                .Finish(record);
  ASSERT_TRUE(ok.Ok());
  EXPECT_EQ(ok.Value().modules, (std::map<std::string, bool>{{"Pe", false}}));
  EXPECT_EQ(ok.Value().role, -1) << "a missing field leaves the default";

  Record bad;
  auto failed = RecordReader(FieldMap{{"modules", Value{{"Pe", "yes"}}}}).Field("modules", bad.modules).Finish(bad);
  ASSERT_FALSE(failed.Ok());
  // The message must name both the field and the member inside it that is not a boolean.
  EXPECT_NE(failed.GetError().message.find("\"modules\""), std::string::npos);
  EXPECT_NE(failed.GetError().message.find("\"Pe\""), std::string::npos);

  int role = 0;
  // An int takes a double only if it is whole, and an integer only if it fits: 2^40 is
  // 1099511627776, beyond the 2147483647 of a 32-bit int.
  EXPECT_TRUE(FromValue(Value(2.0), role).Ok());
  EXPECT_FALSE(FromValue(Value(2.5), role).Ok());
  EXPECT_FALSE(FromValue(Value(std::int64_t{1} << 40), role).Ok());

  const FieldMap written = RecordWriter().Field("count", 4.0).Field("modules", record.modules).Take();
  // 4.0 must not be written as the integer 4, though the two compare as equal.
  EXPECT_TRUE(written.at("count").IsDouble());
  EXPECT_EQ(written.at("modules"), Value(Value{{"Pe", false}}));
}

}  // namespace
}  // namespace quarvel
