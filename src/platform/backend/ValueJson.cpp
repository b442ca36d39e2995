#include "platform/backend/ValueJson.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/core/JsonText.h"

namespace quarvel {

namespace {

using Json = nlohmann::json;

Result<Value> FromJson(const Json& json, const std::string& where) {
  switch (json.type()) {
    case Json::value_t::null:
      return Value();
    case Json::value_t::boolean:
      return Value(json.get<bool>());
    case Json::value_t::number_integer:
      return Value(json.get<std::int64_t>());
    // The parser types non-negative integers as unsigned, so an ordinary 5 arrives here and not in
    // the case above. 9223372036854775807 is the largest accepted; one more is refused instead of
    // wrapping to a negative.
    case Json::value_t::number_unsigned: {
      const auto u = json.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Error(errc::kInvalidArgument, where + ": integer too large");
      return Value(static_cast<std::int64_t>(u));
    }
    case Json::value_t::number_float:
      return Value(json.get<double>());
    case Json::value_t::string:
      return Value(json.get<std::string>());
    case Json::value_t::array: {
      Value::Array items;
      for (std::size_t i = 0; i < json.size(); ++i) {
        auto item = FromJson(json[i], where + "[" + std::to_string(i) + "]");
        if (!item.Ok()) return item;
        items.push_back(std::move(item).Value());
      }
      return Value(std::move(items));
    }
    case Json::value_t::object: {
      FieldMap map;
      for (const auto& [key, member] : json.items()) {
        // A top-level key has no dot before it; deeper steps add one, as in "a.b[2]".
        auto item = FromJson(member, where.empty() ? key : where + "." + key);
        if (!item.Ok()) return item;
        map.emplace(key, std::move(item).Value());
      }
      return Value(std::move(map));
    }
    default:
      return Error(errc::kInvalidArgument, where + ": unsupported JSON value");
  }
}

// Where `text` (valid JSON) writes an integer literal, no fraction and no exponent, that a 64-bit
// integer cannot hold: the parser would quietly read it as a double. Linear, outside strings only.
std::optional<std::string> FindOverlongInteger(std::string_view text) {
  std::size_t skipTo = 0;  // the end of the last number read
  return VisitJsonOutsideStrings(text, [&](const JsonTextPlace& place) -> std::optional<std::string> {
    const std::size_t i = place.offset;
    const char c = text[i];
    if (i < skipTo || (c != '-' && (c < '0' || c > '9'))) return std::nullopt;
    std::size_t end = i;
    bool integer = true;
    while (end < text.size() && std::string_view("-+0123456789.eE").find(text[end]) != std::string_view::npos) {
      if (text[end] == '.' || text[end] == 'e' || text[end] == 'E') integer = false;
      ++end;
    }
    skipTo = end;
    if (!integer) return std::nullopt;
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(text.data() + i, text.data() + end, value);
    if (error != std::errc::result_out_of_range) return std::nullopt;
    std::string literal(text.substr(i, std::min<std::size_t>(end - i, 40)));
    if (end - i > 40) literal += "...";
    return "integer too large at line " + std::to_string(place.line) + ", column " + std::to_string(place.column) +
           ": " + literal;
  });
}

Json ToJson(const Value& value) {
  switch (value.GetKind()) {
    case Value::Kind::Null:
      return nullptr;
    case Value::Kind::Bool:
      return *value.AsBool();
    case Value::Kind::Integer:
      return *value.AsInteger();
    case Value::Kind::Double:
      return *value.AsDouble();
    case Value::Kind::String:
      return *value.AsString();
    case Value::Kind::Timestamp:
      return Json{{"$timestamp", value.AsTimestamp()->ToString()}};
    case Value::Kind::Array: {
      // Started as an explicit array, since a default Json is null and an empty array would be
      // written as null. The map case does the same with object().
      Json array = Json::array();
      for (const auto& item : *value.AsArray()) array.push_back(ToJson(item));
      return array;
    }
    case Value::Kind::Map: {
      Json object = Json::object();
      for (const auto& [key, member] : *value.AsMap()) object[key] = ToJson(member);
      return object;
    }
  }
  return nullptr;
}

}  // namespace

Result<FieldMap> FieldsFromJsonText(std::string_view text) {
  // The stored form reads back no deeper than this, so nothing deeper may be written.
  Result<Json> parsed = ParseJsonText(text);
  if (!parsed) {
    if (FindTooDeepJson(text)) return Error(errc::kInvalidArgument, "the document is " + parsed.GetError().message);
    return Error(errc::kInvalidArgument, "the document must be a JSON object");
  }
  const Json& json = parsed.Value();
  if (!json.is_object()) return Error(errc::kInvalidArgument, "the document must be a JSON object");
  auto value = FromJson(json, "");
  if (value.Ok()) {
    if (std::optional<std::string> overlong = FindOverlongInteger(text))
      return Error(errc::kInvalidArgument, *overlong);
  }
  if (!value.Ok()) return value.GetError();
  return *value.Value().AsMap();
}

std::string ToJsonText(const Value& value, int indent) {
  // The library's default handler throws on invalid UTF-8; replace avoids that. The false keeps
  // non-ASCII characters as they are instead of writing escapes.
  return ToJson(value).dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace quarvel
