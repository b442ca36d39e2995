// UTF-8 helpers for the text controls: decoding to code points (for measuring and caret moves)
// and encoding back. Malformed sequences (stray or missing continuation bytes, overlong forms,
// surrogates, code points above U+10FFFF) decode as U+FFFD, so a bad string never stops the UI
// and never turns into characters it does not hold.
// Plain functions on values; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Utf8Append.h"  // utf8::Append

namespace quarvel::utf8 {

// Decodes the code point at `at` (< text.size()) and moves `at` past its sequence. A malformed
// sequence (a stray continuation byte, an overlong form, a surrogate, a code point above
// U+10FFFF, a sequence cut short) decodes as one U+FFFD for its longest valid-looking start, at
// least one byte, so the text after it decodes as if the bad bytes were not there.
[[nodiscard]] char32_t DecodeNext(std::string_view text, std::size_t& at);
[[nodiscard]] std::u32string Decode(std::string_view text);
[[nodiscard]] std::string Encode(std::u32string_view codepoints);
// `text` with every malformed sequence replaced by U+FFFD: valid UTF-8.
[[nodiscard]] std::string Sanitize(std::string_view text);
// Number of code points in `text`.
[[nodiscard]] std::size_t Length(std::string_view text);

}  // namespace quarvel::utf8
