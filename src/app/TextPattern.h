// The patterns of the script player's "until": a small part of regular expressions, found
// anywhere in a text and matched in time linear in the text (no backtracking), on UTF-8 code
// points (malformed bytes read as U+FFFD, as the text controls read them). Values; any thread.
//
//   .            any character
//   [abc] [a-z]  one of a class; [^...] one not in it
//   ? * +        after any of the above or a character: at most once, any number, at least once
//   ^ $          at the very start and the very end: the text starts or ends there
//   \C           the character C as it is (\. \[ \\ \( ...)
//
// Groups, alternatives and counted repetitions ("(", ")", "|", "{", "}") are refused unless
// escaped, as are "^" and "$" elsewhere, so a pattern never means other than it reads.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Error.h"

namespace quarvel {

class TextPattern {
 public:
  // The longest pattern taken, in bytes.
  static constexpr std::size_t kMaxBytes = 200;

  // The error says what is wrong and where (a byte offset).
  [[nodiscard]] static Result<TextPattern> Compile(std::string_view pattern);
  [[nodiscard]] bool FoundIn(std::string_view text) const;

 private:
  struct Atom {
    enum class Kind { Character = 0, Any = 1, Class = 2 };
    Kind kind = Kind::Character;
    char32_t character = 0;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // a class's, inclusive
    bool negated = false;
    bool optional = false;  // ? and *
    bool repeats = false;   // * and +

    [[nodiscard]] bool Accepts(char32_t c) const;
  };

  std::vector<Atom> atoms_;
  bool anchoredAtStart_ = false;
  bool anchoredAtEnd_ = false;
};

}  // namespace quarvel
