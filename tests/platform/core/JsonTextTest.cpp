// Outside JSON is parsed with a nesting limit, and error messages show only a bounded excerpt.
#include <gtest/gtest.h>

#include "platform/core/JsonText.h"

namespace quarvel {
namespace {

// Gives valid JSON of exactly the given depth: 3 becomes [[[]]].
std::string Nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

// The limit itself (64) is accepted and one more level is refused, with the place of the bracket
// that went too deep.
TEST(JsonText, NestingBeyondTheLimitIsRefusedWithItsPlace) {
  EXPECT_TRUE(ParseJsonText(Nested(kMaxJsonDepth)).Ok());
  const struct {
    const char* name;
    std::string text;
    const char* message;  // empty: accepted
  } kCases[] = {
      {"one level too deep", Nested(kMaxJsonDepth + 1), "nested deeper than 64 levels at line 1, column 65"},
      {"on a later line", "{\"a\":\n  " + Nested(kMaxJsonDepth), "at line 2, column 66"},
      {"very deep", Nested(200000), "nested deeper than 64 levels"},
      {"brackets inside texts do not count", "[\"" + std::string(500, '[') + "\\\"[\"]", ""},
      {"not JSON", "{\"a\": ", "not valid JSON: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Result<nlohmann::json> parsed = ParseJsonText(c.text);
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(parsed.Ok()) << parsed.GetError().message;
      continue;
    }
    ASSERT_FALSE(parsed.Ok());
    EXPECT_NE(parsed.GetError().message.find(c.message), std::string::npos) << parsed.GetError().message;
  }
}

TEST(JsonText, ExcerptsAreShortWhateverTheValue) {
  nlohmann::json wide = nlohmann::json::array();
  for (int i = 0; i < 100000; ++i) wide.push_back(i);
  nlohmann::json deep = nlohmann::json::array();
  // Each pass wraps the value in one more list; the explicit array call keeps a single-element
  // brace list from being taken as a plain copy.
  for (int i = 0; i < 100; ++i) deep = nlohmann::json::array({deep});
  const struct {
    const char* name;
    nlohmann::json value;
    std::string expected;
  } kCases[] = {
      {"short value whole", nlohmann::json::parse(R"({"a": [1, "b"]})"), R"({"a":[1,"b"]})"},
      {"wide list cut", wide, "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,..."},
      {"deep list cut", deep, std::string(57, '[') + "..."},
      {"long text cut", std::string(1000, 'x'), "\"" + std::string(56, 'x') + "..."},
      {"bad UTF-8 replaced", std::string("caf\xe9"), "\"caf\xef\xbf\xbd\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The limit of 60 includes the three dots, so a cut excerpt keeps 57 bytes: the long text
    // shows its opening quote and 56 letters. The lone byte e9 is not valid UTF-8 and comes out as
    // the replacement character, ef bf bd, rather than as an exception from the JSON library.
    EXPECT_EQ(JsonExcerpt(c.value, 60), c.expected);
  }
}

}  // namespace
}  // namespace quarvel
