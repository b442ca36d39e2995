// The patterns of the script player's "until": what each one finds, and the patterns refused
// with the place of the fault.
#include <gtest/gtest.h>

#include <string>

#include "app/TextPattern.h"

namespace quarvel {
namespace {

// A hit may begin anywhere unless the pattern opens with ^, and may end anywhere unless it closes
// with $. In the download pattern "29%" fits as a digit from 1 to 9 and one optional digit; "0%"
// fails on its first digit, and "100%" fails because after "10" the next character has to be %.
TEST(TextPattern, FindsWhatARegularExpressionWould) {
  const struct {
    const char* pattern;
    const char* text;
    bool found;
  } kCases[] = {
      {"^Baixando pelve\\.obj: [1-9][0-9]?%$", "Baixando pelve.obj: 29%", true},
      {"^Baixando pelve\\.obj: [1-9][0-9]?%$", "Baixando pelve.obj: 0%", false},
      {"^Baixando pelve\\.obj: [1-9][0-9]?%$", "Baixando pelve.obj: 100%", false},
      {"^Baixando pelve\\.obj: [1-9][0-9]?%$", "Baixando pelveXobj: 5%", false},
      {"^Baixando pelve\\.obj: [1-9][0-9]?%$", "Já Baixando pelve.obj: 5%", false},
      {"obj: [1-9]", "Baixando pelve.obj: 5% feito", true},
      {"Baixado", "Baixando", false},
      {"ab*c", "ac", true},
      {"ab*c", "abbbc", true},
      {"ab+c", "ac", false},
      {"ab+c", "xxabbcxx", true},
      {"^a?b$", "b", true},
      {"^a?b$", "aab", false},
      {"a.*z$", "a-z-z", true},
      {"[^0-9]%", "5%", false},
      {"[^0-9]%", "x%", true},
      {"[a-cx]+$", "zzbxa", true},
      {"[\\]]", "a]", true},
      {"\\(1\\)", "(1)", true},
      {"\\$$", "US$", true},
      {"\\\\$", "a\\", true},
      {"^$", "", true},
      {"^$", "a", false},
      // Characters are code points: "." takes "é" whole, and a class holds accented letters.
      {"^M.dulo$", "Módulo", true},
      {"^[á-ú]+$", "éó", true},
      {"é?x", "x", true},
      {"Concluído", "Download concluído", false},
      // Long runs take no longer than the text: each character is looked at once per atom.
      {"^a*a*a*a*a*a*a*a*a*a*b$", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       false},
  };
  for (const auto& c : kCases) {
    Result<TextPattern> pattern = TextPattern::Compile(c.pattern);
    // Value() may only be read once this holds. The ASSERT leaves the test at the first pattern
    // that does not compile, while a wrong match below is reported and the loop goes on.
    ASSERT_TRUE(pattern.Ok()) << c.pattern << ": " << pattern.GetError().message;
    EXPECT_EQ(pattern.Value().FoundIn(c.text), c.found) << c.pattern << " in \"" << c.text << "\"";
  }
}

// The offset in each reason is that of the refused character. In "a**" the first star repeats the
// "a", so the second one, at byte 2, is at fault. A faulty class is reported at its opening
// bracket: byte 1 for "x[]".
TEST(TextPattern, RefusesWhatItWouldReadOtherwiseThanWritten) {
  const struct {
    std::string pattern;
    const char* reason;
  } kCases[] = {
      {"", "byte 0: empty"},
      {"a(b)", "byte 1: no groups"},
      {"a|b", "byte 1: no groups"},
      {"a{2}", "byte 1: no groups"},
      {"*a", "byte 0: nothing to repeat"},
      {"a**", "byte 2: nothing to repeat"},
      {"a^b", "byte 1: ^ only at the start"},
      {"a$b", "byte 1: $ only at the start"},
      {"[abc", "byte 0: a [ without its ]"},
      {"x[]", "byte 1: an empty class"},
      {"[z-a]", "byte 0: a range from high to low"},
      {"a\\", "byte 1: a \\ with nothing after it"},
      {std::string(TextPattern::kMaxBytes + 1, 'a'), "longer than 200 bytes"},
  };
  for (const auto& c : kCases) {
    Result<TextPattern> pattern = TextPattern::Compile(c.pattern);
    ASSERT_FALSE(pattern.Ok()) << c.pattern;
    // Searched for as a part of the message, so the message may say more around the reason.
    EXPECT_NE(pattern.GetError().message.find(c.reason), std::string::npos)
        << c.pattern << ": " << pattern.GetError().message;
  }
  // The limit is inclusive: kMaxBytes letters compile, while the last row above, one letter
  // longer, is refused.
  EXPECT_TRUE(TextPattern::Compile(std::string(TextPattern::kMaxBytes, 'a')).Ok());
}

}  // namespace
}  // namespace quarvel
