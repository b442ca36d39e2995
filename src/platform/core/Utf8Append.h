// Encoding one code point as UTF-8, for every reader that turns other encodings (UTF-16 and
// UTF-32 files, decoded text) into the UTF-8 the engine keeps. Plain function; any thread.
#pragma once

#include <string>

namespace quarvel::utf8 {

// Appends `codepoint` to `out`; a surrogate or a value above U+10FFFF, which UTF-8 cannot hold,
// is written as U+FFFD.
void Append(std::string& out, char32_t codepoint);

}  // namespace quarvel::utf8
