// Reading JSON that comes from outside (asset files, settings, typed records): the text is parsed
// with a nesting limit first, so a hostile file cannot drive the recursive code that walks the
// value (and the error message that shows part of it) off the end of the stack. Plain functions;
// any thread.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Error.h"

namespace quarvel {

// Levels of arrays and objects any outside JSON may nest; the stored documents of the embedded
// backend read the same depth back.
inline constexpr int kMaxJsonDepth = 64;

// Where `text` first opens an array or object deeper than `maxDepth` levels, as "line L, column
// C"; none when it stays within. Brackets inside strings do not count. Linear, no recursion.
[[nodiscard]] std::optional<std::string> FindTooDeepJson(std::string_view text, int maxDepth = kMaxJsonDepth);

// The value of `text`. Errors (kParse): "nested deeper than 64 levels at line L, column C", or
// "not valid JSON: " and the parser's message with its position.
[[nodiscard]] Result<nlohmann::json> ParseJsonText(std::string_view text, int maxDepth = kMaxJsonDepth);

// A short, single-line view of `value` for error messages: at most `maxCharacters`, ending in
// "..." when cut. Only as much of the value is written as is shown, whatever its size or depth.
[[nodiscard]] std::string JsonExcerpt(const nlohmann::json& value, std::size_t maxCharacters = 60);

}  // namespace quarvel
