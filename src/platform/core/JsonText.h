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

// Where a byte of JSON text stands: its offset, and its line and column from 1.
struct JsonTextPlace {
  std::size_t offset = 0;
  std::size_t line = 1;
  std::size_t column = 1;
};

// Calls `visit(place)` for each byte of `text` outside its strings (the quotes belong to the
// string) and returns what the first visit that answers something answered. `visit` returns a
// std::optional<R>: none to go on with the next byte, a value to stop with it. Escapes inside
// strings are followed; lines are counted everywhere. Linear, no recursion.
template <class Visit>
auto VisitJsonOutsideStrings(std::string_view text, Visit&& visit) -> decltype(visit(JsonTextPlace{})) {
  bool inString = false;
  bool escaped = false;
  JsonTextPlace place;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++place.line;
      lineStart = i + 1;
    }
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    place.offset = i;
    place.column = i - lineStart + 1;
    if (auto answer = visit(place)) return answer;
  }
  return std::nullopt;
}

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
