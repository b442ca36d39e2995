/*
 * Scans JSON text for excess nesting before parsing it, and renders values as bounded excerpts.
 * ParseJsonText hands the text to nlohmann only once FindTooDeepJson finds no bracket past the
 * limit, and turns either failure into a kParse error. JsonExcerpt starts from a value already
 * parsed: WriteExcerpt recursively fills one shared string until it passes the limit, then
 * JsonExcerpt trims it.
 */
#include "platform/core/JsonText.h"

#include <vector>

namespace quarvel {

std::optional<std::string> FindTooDeepJson(std::string_view text, int maxDepth) {
  int depth = 0;
  return VisitJsonOutsideStrings(text, [&](const JsonTextPlace& place) -> std::optional<std::string> {
    const char c = text[place.offset];
    if (c == '[' || c == '{') {
      if (++depth > maxDepth) return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A stray closer leaves depth at 0, so it cannot offset later openings.
      --depth;
    }
    return std::nullopt;
  });
}

Result<nlohmann::json> ParseJsonText(std::string_view text, int maxDepth) {
  if (std::optional<std::string> where = FindTooDeepJson(text, maxDepth)) {
    return Error(errc::kParse, "nested deeper than " + std::to_string(maxDepth) + " levels at " + *where);
  }
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const std::exception& e) {
    return Error(errc::kParse, std::string("not valid JSON: ") + e.what());
  }
}

namespace {

// Writes `value` into `out` until `limit` characters are there; false once it is cut. The nesting
// it follows is bounded by `limit` too, as every level writes at least one character.
bool WriteExcerpt(const nlohmann::json& value, std::string& out, std::size_t limit) {
  if (out.size() > limit) return false;
  if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& item : value) {
      if (!first) out += ',';
      first = false;
      if (!WriteExcerpt(item, out, limit)) return false;
    }
    out += ']';
  } else if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ',';
      first = false;
      // Invalid UTF-8 is replaced here; the default handler would throw.
      out += nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      out += ':';
      if (out.size() > limit || !WriteExcerpt(member, out, limit)) return false;
    }
    out += '}';
  } else {
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A long text is cut before it is copied whole.
    out.append(text, 0, limit + 1 - std::min(out.size(), limit + 1));
  }
  // One character past `limit` marks a cut: with limit 60 and 58 written, a long text adds 3,
  // giving 61 and false.
  return out.size() <= limit;
}

}  // namespace

std::string JsonExcerpt(const nlohmann::json& value, std::size_t maxCharacters) {
  // Keeps the unsigned subtraction below from wrapping and leaves room for one character before
  // the dots.
  if (maxCharacters < 4) maxCharacters = 4;
  std::string out;
  out.reserve(maxCharacters + 8);
  if (WriteExcerpt(value, out, maxCharacters) && out.size() <= maxCharacters) return out;
  out.resize(maxCharacters - 3);
  return out + "...";
}

}  // namespace quarvel
