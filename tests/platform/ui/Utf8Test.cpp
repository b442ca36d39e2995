/*
 * Runs a table of byte strings through the UTF-8 functions and checks that decoding, length and
 * sanitizing agree on the same characters, malformed input included. Encoding is checked against
 * code points that have no UTF-8 form.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Utf8.h"

namespace quarvel {
namespace {

TEST(Utf8, DecodesValidTextAndReplacesEveryMalformedSequence) {
  // A valid start that is cut short becomes one U+FFFD, as with E2 82. Where the second byte is
  // not allowed after the first, as in ED A0 80, each byte is replaced by itself, giving three.
  const struct {
    const char* name;
    std::string bytes;
    std::u32string decoded;
  } kCases[] = {
      {"ascii and accents", "jo\xC3\xA3o", U"jo\u00E3o"},
      {"edges of each length", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       U"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF"},
      {"overlong slash",
       "a\xC0\xAF"
       "b",
       U"a\uFFFD\uFFFDb"},
      {"overlong three bytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
      {"overlong four bytes", "\xF0\x80\x80\xAF", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80x", U"\uFFFD\uFFFD\uFFFDx"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"lead bytes that never start a character", "\xF5\xFF\xC1\xBF", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"stray continuation",
       "\x80"
       "a",
       U"\uFFFDa"},
      {"cut short before the next character",
       "\xE2\x82"
       "a",
       U"\uFFFDa"},
      {"cut short at the end", "a\xF0\x9F\x98", U"a\uFFFD"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8::Decode(c.bytes), c.decoded);
    EXPECT_EQ(utf8::Length(c.bytes), c.decoded.size());
    // Sanitizing must equal decoding and encoding again, so valid text comes back unchanged.
    EXPECT_EQ(utf8::Sanitize(c.bytes), utf8::Encode(c.decoded));
  }
  // A surrogate and a value above U+10FFFF each become EF BF BD, the encoding of U+FFFD.
  EXPECT_EQ(utf8::Encode(U"\xD800\x110000"), "\xEF\xBF\xBD\xEF\xBF\xBD") << "what has no UTF-8 form is replaced";
}

}  // namespace
}  // namespace quarvel
