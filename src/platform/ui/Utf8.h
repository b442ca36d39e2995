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

[[nodiscard]] std::u32string Decode(std::string_view text);
[[nodiscard]] std::string Encode(std::u32string_view codepoints);
// `text` with every malformed sequence replaced by U+FFFD: valid UTF-8.
[[nodiscard]] std::string Sanitize(std::string_view text);
// Number of code points in `text`.
[[nodiscard]] std::size_t Length(std::string_view text);

}  // namespace quarvel::utf8
