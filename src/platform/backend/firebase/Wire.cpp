/*
 * Translates between the hosted services' JSON and the backend's own types, without any I/O or
 * state kept between calls. Encode and EncodeFields call each other to write nested values, and
 * DecodeValue and DecodeFieldMap mirror them when reading. The answer decoders parse without
 * exceptions and stop at the first malformed element, so a caller gets a complete result or an
 * error. DocumentFailure, AuthFailure and StorageFailure take the answers a caller could not use:
 * they look first at how the call ended, then at the error body through ReadApiError, and at the
 * HTTP status.
 */
#include "platform/backend/firebase/Wire.h"
#include "platform/core/Strings.h"

#include <fmt/format.h>
#include <charconv>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

namespace quarvel::firebase {

namespace {

using Json = nlohmann::json;

// Deeper than any document the database stores (it allows 20 levels of maps); also keeps a
// hostile answer from exhausting the stack.
constexpr int kMaxDepth = 64;

// These errors carry kParse, for an answer that arrived but cannot be understood. Failures
// reported by a service go through BackendError with that service's own codes instead.
Error Malformed(const std::string& what) { return Error(errc::kParse, "malformed answer: " + what); }

// Parsing runs with exceptions off, so bad or empty input yields a discarded value, which becomes
// an error here. `what` names the answer in the message, as in "malformed answer: the document is
// not JSON".
Result<Json> ParseObject(std::string_view body, const char* what) {
  Json json = Json::parse(body.begin(), body.end(), nullptr, false);
  if (json.is_discarded()) return Malformed(std::string(what) + " is not JSON");
  if (!json.is_object()) return Malformed(std::string(what) + " is not a JSON object");
  return json;
}

// Returns a pointer into `object`, valid while that JSON value lives unchanged. Null covers a
// missing key, a member of another type and a container that is not an object, so callers need one
// check for all three.
const std::string* StringMember(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

// A member of the wrong type counts as missing: {"email": 5} gives the fallback. The decoders test
// required fields with empty(), so an empty string and an absent one are treated alike.
std::string StringOr(const Json& object, const char* key, std::string fallback = {}) {
  const std::string* text = StringMember(object, key);
  return text != nullptr ? *text : fallback;
}

// A count of seconds sent as a number or as a decimal string ("3600").
std::optional<std::int64_t> Seconds(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (!it->is_string()) return std::nullopt;
  const auto& text = it->get_ref<const std::string&>();
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "3600" is accepted, while "3600s", " 3600" and the empty
  // string are not. Zero and negative values pass here, and the token decoders reject them.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Counts days from 1970-01-01 in the Gregorian calendar, with March as the first month so that the
// leap day falls at the end of the year. An era is 400 years, or 146097 days. For 1970-01-01 the
// year becomes 1969, which gives era 4, year of era 369, day of year 306 and day of era 135080; 4
// * 146097 + 135080 - 719468 is 0.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Integer division truncates toward zero, so negative years are shifted first to round down.
  // January of year 0 becomes year -1, which lands in era -1 with `yoe` 399, keeping `yoe` within
  // 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // March is month 0 and February month 11; (153 * month + 2) / 5 is the number of days before
  // that month. For April, month 1, it gives 155 / 5 = 31, the length of March.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Reads exactly `count` ASCII digits; signs and spaces fail. The length test keeps the loop inside
// the text. After a failure `out` may hold part of a number, so it counts only when the result is
// true.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// Lets the JSON library do the quoting and escaping. With the replace handler, invalid UTF-8
// becomes the replacement character; the default handler would throw.
void AppendString(std::string& out, const std::string& text) {
  out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Writes one value as an object whose single key names its kind, the shape DecodeValue expects
// back. Each case calls the accessor that matches the kind just tested, which is why the results
// are dereferenced unchecked.
void Encode(std::string& out, const Value& value) {
  switch (value.GetKind()) {
    case Value::Kind::Null:
      out += R"({"nullValue":null})";
      return;
    case Value::Kind::Bool:
      out += *value.AsBool() ? R"({"booleanValue":true})" : R"({"booleanValue":false})";
      return;
    case Value::Kind::Integer:
      // Integers travel as decimal strings, because many JSON readers hold numbers as doubles and
      // lose exactness beyond 2^53. 9007199254740993 survives this way.
      out += R"({"integerValue":")" + std::to_string(*value.AsInteger()) + "\"}";
      return;
    case Value::Kind::Double: {
      const double d = *value.AsDouble();
      // JSON has no literal for NaN or the infinities, so they go out as quoted names, which
      // DecodeValue turns back into doubles.
      if (std::isnan(d)) {
        out += R"({"doubleValue":"NaN"})";
      } else if (std::isinf(d)) {
        out += d > 0 ? R"({"doubleValue":"Infinity"})" : R"({"doubleValue":"-Infinity"})";
      } else {
        // fmt prints the shortest text that reads back as the same double. The key carries the
        // kind, so a whole number written without a fraction still returns as a Double, not an
        // Integer.
        out += R"({"doubleValue":)" + fmt::format("{}", d) + "}";
      }
      return;
    }
    case Value::Kind::Timestamp:
      out += R"({"timestampValue":")" + value.AsTimestamp()->ToString() + "\"}";
      return;
    case Value::Kind::String:
      out += R"({"stringValue":)";
      AppendString(out, *value.AsString());
      out += '}';
      return;
    case Value::Kind::Array: {
      out += R"({"arrayValue":{"values":[)";
      bool first = true;
      for (const auto& item : *value.AsArray()) {
        if (!first) out += ',';
        first = false;
        Encode(out, item);
      }
      out += "]}}";
      return;
    }
    case Value::Kind::Map:
      out += R"({"mapValue":{"fields":)";
      // EncodeFields adds the inner braces and calls back into Encode for the members, so nested
      // maps recurse through both. A map with a = true becomes
      // {"mapValue":{"fields":{"a":{"booleanValue":true}}}}.
      out += EncodeFields(*value.AsMap());
      out += "}}";
      return;
  }
}

// Declared ahead because DecodeFieldMap and DecodeValue call each other.
Result<Value> DecodeValue(const Json& json, int depth);

// Members are decoded one level below `depth`. That is where a map gains its level, so the
// mapValue case passes its own depth on unchanged. The first bad member ends the decoding and
// drops the fields read so far.
Result<FieldMap> DecodeFieldMap(const Json& fields, int depth) {
  if (!fields.is_object()) return Malformed("fields are not an object");
  FieldMap out;
  for (const auto& [key, member] : fields.items()) {
    Result<Value> value = DecodeValue(member, depth + 1);
    if (!value.Ok()) return value.GetError();
    out.emplace(key, std::move(value).Value());
  }
  return out;
}

Result<Value> DecodeValue(const Json& json, int depth) {
  // A document's top-level fields are at depth 1 and each array or map adds one. A value inside 63
  // containers is at depth 64 and still accepted; one level more is refused.
  if (depth > kMaxDepth) return Malformed("values nested too deeply");
  // Demanding exactly one member makes the begin() below valid and leaves no doubt about the kind:
  // {} and an object naming two kinds are both refused.
  if (!json.is_object() || json.size() != 1) return Malformed("a value is not an object with one member");
  const auto member = json.begin();
  const std::string& kind = member.key();
  const Json& inner = member.value();
  if (kind == "nullValue") return Value();
  if (kind == "booleanValue") {
    if (!inner.is_boolean()) return Malformed("booleanValue is not a boolean");
    return Value(inner.get<bool>());
  }
  if (kind == "integerValue") {
    if (inner.is_number_integer()) return Value(inner.get<std::int64_t>());
    if (!inner.is_string()) return Malformed("integerValue is not a decimal string");
    const auto& text = inner.get_ref<const std::string&>();
    std::int64_t parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // Overflow and trailing text are both errors, not clamped or cut: "9223372036854775808" is one
    // past the largest value, and "12x" stops early. The message quotes at most 40 bytes of the
    // text.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
      return Malformed("integerValue \"" + text.substr(0, 40) + "\" is not a 64-bit integer");
    }
    return Value(parsed);
  }
  if (kind == "doubleValue") {
    if (inner.is_number()) return Value(inner.get<double>());
    // Text is accepted for just the three values that a JSON number cannot express; "1.5" in
    // quotes is refused.
    if (inner.is_string()) {
      const auto& text = inner.get_ref<const std::string&>();
      if (text == "NaN") return Value(std::nan(""));
      if (text == "Infinity") return Value(HUGE_VAL);
      if (text == "-Infinity") return Value(-HUGE_VAL);
    }
    return Malformed("doubleValue is not a number");
  }
  if (kind == "timestampValue") {
    if (!inner.is_string()) return Malformed("timestampValue is not text");
    auto time = ParseTimestamp(inner.get_ref<const std::string&>());
    if (!time) return Malformed("timestampValue is not an RFC 3339 time");
    return Value(*time);
  }
  if (kind == "stringValue") {
    if (!inner.is_string()) return Malformed("stringValue is not text");
    return Value(inner.get<std::string>());
  }
  if (kind == "arrayValue") {
    if (!inner.is_object()) return Malformed("arrayValue is not an object");
    Value::Array items;
    auto values = inner.find("values");
    // An empty array comes back without "values".
    if (values != inner.end()) {
      if (!values->is_array()) return Malformed("arrayValue.values is not a list");
      items.reserve(values->size());
      for (const auto& item : *values) {
        Result<Value> decoded = DecodeValue(item, depth + 1);
        // One bad item fails the whole array; skipping it would shift the positions of the items
        // after it.
        if (!decoded.Ok()) return decoded.GetError();
        items.push_back(std::move(decoded).Value());
      }
    }
    return Value(std::move(items));
  }
  if (kind == "mapValue") {
    if (!inner.is_object()) return Malformed("mapValue is not an object");
    auto fields = inner.find("fields");
    // A map without "fields" is an empty map, not an error, just as an array may lack "values".
    if (fields == inner.end()) return Value(FieldMap{});
    Result<FieldMap> map = DecodeFieldMap(*fields, depth);
    if (!map.Ok()) return map.GetError();
    return Value(std::move(map).Value());
  }
  // Kinds this backend does not model arrive as their text form, so nothing read is lost.
  if (kind == "referenceValue" && inner.is_string()) return Value(inner.get<std::string>());
  // The text stays base64 and its kind is not remembered: passed to Encode again, it goes out as a
  // stringValue, and so does a reference.
  if (kind == "bytesValue" && inner.is_string()) return Value(inner.get<std::string>());
  if (kind == "geoPointValue" && inner.is_object()) {
    auto lat = inner.find("latitude");
    auto lon = inner.find("longitude");
    FieldMap point;
    // A missing or non-numeric coordinate reads as 0.0, so {"latitude": 52.5} becomes a map with
    // latitude 52.5 and longitude 0.0. Encode would write it back as a mapValue.
    point.emplace("latitude", lat != inner.end() && lat->is_number() ? Value(lat->get<double>()) : Value(0.0));
    point.emplace("longitude", lon != inner.end() && lon->is_number() ? Value(lon->get<double>()) : Value(0.0));
    return Value(std::move(point));
  }
  return Malformed("unknown value kind \"" + kind.substr(0, 40) + "\"");
}

// The path comes from the document's full name and must lie under `documentsRoot`. A document
// without "fields" is valid and simply has none.
Result<DecodedDocument> DecodeDocumentJson(const Json& json, std::string_view documentsRoot) {
  if (!json.is_object()) return Malformed("a document is not an object");
  const std::string* name = StringMember(json, "name");
  if (name == nullptr) return Malformed("a document has no name");
  Result<ResourcePath> path = PathFromName(*name, documentsRoot);
  if (!path.Ok()) return path.GetError();
  DecodedDocument document{std::move(path).Value(), {}};
  auto fields = json.find("fields");
  if (fields != json.end()) {
    Result<FieldMap> map = DecodeFieldMap(*fields, 0);
    if (!map.Ok()) return map.GetError();
    document.fields = std::move(map).Value();
  }
  return document;
}

// Matches the service's status text exactly, including case. Several names share a code: an
// expired deadline and an exhausted resource both become Unavailable. Text outside the table, such
// as OAuth's "invalid_grant", gives Unknown.
DocumentError DocumentCodeFromStatus(std::string_view status) {
  const struct {
    const char* name;
    DocumentError code;
  } kCodes[] = {
      {"CANCELLED", DocumentError::Cancelled},
      {"UNKNOWN", DocumentError::Unknown},
      {"INVALID_ARGUMENT", DocumentError::InvalidArgument},
      {"DEADLINE_EXCEEDED", DocumentError::Unavailable},
      {"NOT_FOUND", DocumentError::NotFound},
      {"ALREADY_EXISTS", DocumentError::AlreadyExists},
      {"PERMISSION_DENIED", DocumentError::PermissionDenied},
      {"RESOURCE_EXHAUSTED", DocumentError::Unavailable},
      {"FAILED_PRECONDITION", DocumentError::FailedPrecondition},
      {"ABORTED", DocumentError::Aborted},
      {"OUT_OF_RANGE", DocumentError::InvalidArgument},
      {"UNIMPLEMENTED", DocumentError::Internal},
      {"INTERNAL", DocumentError::Internal},
      {"UNAVAILABLE", DocumentError::Unavailable},
      {"DATA_LOSS", DocumentError::DataLoss},
      {"UNAUTHENTICATED", DocumentError::Unauthenticated},
  };
  for (const auto& c : kCodes) {
    if (status == c.name) return c.code;
  }
  return DocumentError::Unknown;
}

// Used where the answer carries no status text. The number says less than the text: 409 is read as
// Aborted, although the text form can also say ALREADY_EXISTS. Unlisted codes from 500 up are
// Internal, others Unknown.
DocumentError DocumentCodeFromHttp(long status) {
  switch (status) {
    case 400:
      return DocumentError::InvalidArgument;
    case 401:
      return DocumentError::Unauthenticated;
    case 403:
      return DocumentError::PermissionDenied;
    case 404:
      return DocumentError::NotFound;
    case 409:
      return DocumentError::Aborted;
    case 429:
    case 503:
    case 504:
      return DocumentError::Unavailable;
    default:
      return status >= 500 ? DocumentError::Internal : DocumentError::Unknown;
  }
}

// "error": {"code", "message", "status", "errors": [{"reason"}]} of every Google API.
struct ApiError {
  std::string message;
  // The status name, or the error code itself in the OAuth form.
  std::string status;
  // Taken from the first entry of "errors"; later entries are ignored.
  std::string reason;
  // True once an "error" member that is text or an object was seen, even if its own texts are
  // empty. Callers use it to choose between the service's error and the bare HTTP status.
  bool found = false;
};

// Does not report failure: a body that is empty, not JSON or without a usable "error" leaves
// `found` false, and the caller falls back to the HTTP status and an excerpt.
ApiError ReadApiError(std::string_view body) {
  ApiError out;
  Json json = Json::parse(body.begin(), body.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return out;
  auto error = json.find("error");
  if (error == json.end()) return out;
  if (error->is_string()) {
    // The OAuth form: {"error": "invalid_grant", "error_description": "..."}.
    out.found = true;
    out.status = error->get<std::string>();
    // Without a description the code doubles as the message, so the caller still has text to show.
    out.message = StringOr(json, "error_description", out.status);
    return out;
  }
  if (!error->is_object()) return out;
  out.found = true;
  out.message = StringOr(*error, "message");
  out.status = StringOr(*error, "status");
  auto errors = error->find("errors");
  if (errors != error->end() && errors->is_array() && !errors->empty()) out.reason = StringOr((*errors)[0], "reason");
  return out;
}

// Keeps at most 120 bytes of the body for an error message and turns control characters such as
// line breaks into spaces, so the message stays on one line. The cast matters where char is
// signed: bytes above 0x7F would be negative and get blanked too.
std::string Excerpt(std::string_view body) {
  std::string text(body.substr(0, 120));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return text;
}

// Describes a call that ended without a usable answer. The size limit and the timeout get wording
// of their own; other causes pass on the transport's text.
std::string TransportText(const HttpResponse& response) {
  if (response.oversized) return "the answer is larger than allowed";
  if (response.timedOut) return "no answer in time: " + response.transportError;
  return response.transportError;
}

}  // namespace

// Compares the media type alone, so "Application/JSON ; charset=utf-8" matches. Without a
// semicolon find() returns npos and substr keeps the whole text. An empty header does not match.
bool IsJsonContentType(std::string_view contentType) {
  const auto semicolon = contentType.find(';');
  std::string_view type = contentType.substr(0, semicolon);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  return AsciiLower(type) == "application/json";
}

std::optional<Timestamp> ParseTimestamp(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.f+](Z|+HH:MM|-HH:MM)
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length test stands before the first direct index, so text[4] to text[16] exist when they
  // are read. Twenty is the shortest accepted form: 19 characters of date and time, then Z.
  if (!Digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !Digits(text, 5, 2, month) || text[7] != '-' ||
      !Digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't') || !Digits(text, 11, 2, hour) ||
      text[13] != ':' || !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  // Second 60 is let through for leap seconds and counted as 59 below, so 23:59:60Z and 23:59:59Z
  // give the same time.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  std::size_t at = 19;
  std::int32_t micros = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    int digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Digits after the sixth are dropped, not rounded: .1234567 keeps 123456. This also stops
      // `micros` from overflowing on a long fraction.
      if (digits < 6) micros = micros * 10 + (text[at] - '0');
      ++digits;
      ++at;
    }
    if (digits == 0) return std::nullopt;
    // Pads a short fraction to six digits: ".5" is read as 5 and multiplied by ten five times,
    // giving 500000.
    for (int i = digits; i < 6; ++i) micros *= 10;
  }
  std::int64_t offsetSeconds = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int oh = 0, om = 0;
    if (!Digits(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' || !Digits(text, at + 4, 2, om) ||
        oh > 23 || om > 59) {
      return std::nullopt;
    }
    // The sign applies to hours and minutes together, so -01:30 is -5400 seconds. The six
    // characters skipped next are the sign, two digits, the colon and two digits.
    offsetSeconds = (text[at] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
    at += 6;
  } else {
    return std::nullopt;
  }
  // Text left after the zone fails the parse, so a valid time with something appended is not
  // accepted.
  if (at != text.size()) return std::nullopt;
  const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  Timestamp time;
  // Local time minus its offset is UTC: 12:00:00+02:00 gives 43200 - 7200 = 36000 seconds into the
  // day, or 10:00. The subtraction may cross midnight, which needs no special case because days
  // are already in seconds.
  time.seconds = days * 86400 + hour * 3600 + minute * 60 + std::min(second, 59) - offsetSeconds;
  time.nanos = micros * 1000;
  return time;
}

std::string EncodeValue(const Value& value) {
  std::string out;
  Encode(out, value);
  return out;
}

// Returns the bare object without the "fields" key around it, which the caller adds. Members
// follow the map's iteration order, keys are escaped like any other string, and an empty map gives
// {}.
std::string EncodeFields(const FieldMap& fields) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : fields) {
    if (!first) out += ',';
    first = false;
    AppendString(out, key);
    out += ':';
    Encode(out, value);
  }
  out += '}';
  return out;
}

Result<ResourcePath> PathFromName(std::string_view name, std::string_view documentsRoot) {
  // The size test guards the index that follows and demands at least one character after the
  // slash. The slash test keeps out a longer sibling: with the root "r/docs", "r/docs/a/b" yields
  // "a/b", while "r/docs2/a/b" and "r/docs/" are refused.
  if (name.size() <= documentsRoot.size() + 1 || name.substr(0, documentsRoot.size()) != documentsRoot ||
      name[documentsRoot.size()] != '/') {
    return Malformed("document name outside this database");
  }
  Result<ResourcePath> path = ResourcePath::Parse(name.substr(documentsRoot.size() + 1));
  if (!path.Ok() || !path.Value().IsDocument()) return Malformed("document name is not a document path");
  return path;
}

Result<DecodedDocument> DecodeDocument(std::string_view body, std::string_view documentsRoot) {
  Result<Json> json = ParseObject(body, "the document");
  if (!json.Ok()) return json.GetError();
  return DecodeDocumentJson(json.Value(), documentsRoot);
}

// One bad document fails the whole result, so a partial list is not mistaken for the full one. An
// empty list is a success with no documents, and the order of the answer is kept.
Result<std::vector<DecodedDocument>> DecodeQueryResults(std::string_view body, std::string_view documentsRoot) {
  Json json = Json::parse(body.begin(), body.end(), nullptr, false);
  if (json.is_discarded()) return Malformed("the query result is not JSON");
  if (!json.is_array()) return Malformed("the query result is not a list");
  std::vector<DecodedDocument> documents;
  documents.reserve(json.size());
  for (const auto& element : json) {
    if (!element.is_object()) return Malformed("a query result element is not an object");
    // Elements without a document carry only the read time (and "done").
    auto document = element.find("document");
    if (document == element.end()) continue;
    Result<DecodedDocument> decoded = DecodeDocumentJson(*document, documentsRoot);
    if (!decoded.Ok()) return decoded.GetError();
    documents.push_back(std::move(decoded).Value());
  }
  return documents;
}

Status DecodeCommit(std::string_view body, std::size_t writeCount) {
  Result<Json> json = ParseObject(body, "the commit result");
  if (!json.Ok()) return json.GetError();
  auto results = json.Value().find("writeResults");
  // A missing list counts as zero results, which suits a commit without writes. SIZE_MAX marks a
  // member of another type, since no real list can be that long.
  const std::size_t count = results == json.Value().end() ? 0 : (results->is_array() ? results->size() : SIZE_MAX);
  if (count == SIZE_MAX) return Malformed("writeResults is not a list");
  // Success means one result for each write sent; 2 results for 3 writes are an error.
  if (count != writeCount) {
    return Malformed(fmt::format("the commit reports {} results for {} writes", count, writeCount));
  }
  return OkStatus();
}

// For an answer the caller could not use. Cancelled and oversized are tested first because
// Answered() is false for them too, and they would otherwise be reported as Unavailable.
Error DocumentFailure(const HttpResponse& response) {
  if (response.canceled) return BackendError(DocumentError::Cancelled, "the call was cancelled");
  if (response.oversized) return BackendError(DocumentError::DataLoss, "the document database's answer is too large");
  if (!response.Answered()) {
    return BackendError(DocumentError::Unavailable,
                        "the document database cannot be reached: " + TransportText(response));
  }
  const ApiError api = ReadApiError(response.body);
  if (api.found) {
    // The status text is more precise than the HTTP number, so the number decides only when the
    // text is absent.
    const DocumentError code =
        api.status.empty() ? DocumentCodeFromHttp(response.status) : DocumentCodeFromStatus(api.status);
    return BackendError(code, api.message.empty() ? api.status : api.message);
  }
  // A 2xx arrives here when its body made no sense to the caller. The HTTP table would call it
  // Unknown, so it is reported as DataLoss before that table is used.
  if (response.status >= 200 && response.status < 300) {
    return BackendError(DocumentError::DataLoss,
                        "unreadable answer from the document database: " + Excerpt(response.body));
  }
  return BackendError(DocumentCodeFromHttp(response.status),
                      fmt::format("HTTP {} from the document database: {}", response.status, Excerpt(response.body)));
}

// Goes from the most exact reading to the loosest: the whole message, its leading code, two codes
// found anywhere in it, then the reason. What matches nothing is Failure.
AuthError AuthErrorFromMessage(std::string_view message, std::string_view reason) {
  const struct {
    const char* message;
    AuthError code;
  } kCodes[] = {
      {"EMAIL_NOT_FOUND", AuthError::UserNotFound},
      {"USER_NOT_FOUND", AuthError::UserNotFound},
      {"INVALID_PASSWORD", AuthError::WrongPassword},
      {"INVALID_EMAIL", AuthError::InvalidEmail},
      {"MISSING_EMAIL", AuthError::MissingEmail},
      {"MISSING_PASSWORD", AuthError::MissingPassword},
      {"USER_DISABLED", AuthError::UserDisabled},
      {"TOO_MANY_ATTEMPTS_TRY_LATER", AuthError::TooManyRequests},
      {"EMAIL_EXISTS", AuthError::EmailAlreadyInUse},
      {"WEAK_PASSWORD", AuthError::WeakPassword},
      {"OPERATION_NOT_ALLOWED", AuthError::OperationNotAllowed},
      {"PASSWORD_LOGIN_DISABLED", AuthError::OperationNotAllowed},
      {"ADMIN_ONLY_OPERATION", AuthError::AdminRestrictedOperation},
      {"INVALID_ID_TOKEN", AuthError::InvalidUserToken},
      {"TOKEN_EXPIRED", AuthError::UserTokenExpired},
      {"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", AuthError::UserTokenExpired},
      // The vendor's clients leave the combined wrong-e-mail-or-password answer unmapped.
      {"INVALID_LOGIN_CREDENTIALS", AuthError::Failure},
  };
  // An empty result means that no entry matched, which differs from an entry that maps to Failure:
  // INVALID_LOGIN_CREDENTIALS ends the search at once.
  auto lookup = [&](std::string_view text) -> std::optional<AuthError> {
    for (const auto& c : kCodes) {
      if (text == c.message) return c.code;
    }
    return std::nullopt;
  };
  if (auto code = lookup(message)) return *code;
  // The code is the text before " : " or the first space ("WEAK_PASSWORD : Password should ...").
  const auto cut = message.find_first_of(" :");
  if (cut != std::string_view::npos) {
    if (auto code = lookup(message.substr(0, cut))) return *code;
  }
  // Finds these two codes in the middle of a longer message, where both lookups miss them.
  if (message.find("TOO_MANY_ATTEMPTS_TRY_LATER") != std::string_view::npos) return AuthError::TooManyRequests;
  if (message.find("WEAK_PASSWORD") != std::string_view::npos) return AuthError::WeakPassword;
  // The message is too general to name a cause by itself, so the reason has to agree.
  if (message == "Bad Request" && reason == "keyInvalid") return AuthError::InvalidApiKey;
  if (reason == "ipRefererBlocked") return AuthError::AppNotAuthorized;
  return AuthError::Failure;
}

Error AuthFailure(const HttpResponse& response) {
  if (response.canceled) return BackendError(AuthError::Failure, "the call was cancelled");
  if (response.oversized) return BackendError(AuthError::Failure, "the authentication service's answer is too large");
  if (!response.Answered()) {
    return BackendError(
        AuthError::NetworkRequestFailed,
        std::string(AuthErrorMessage(AuthError::NetworkRequestFailed)) + " (" + TransportText(response) + ")");
  }
  const ApiError api = ReadApiError(response.body);
  if (api.found) {
    // Tested before the message table, so a 401 is InvalidCredential even if its message, such as
    // TOKEN_EXPIRED, has an entry there.
    if (response.status == 401 || api.status == "UNAUTHENTICATED") {
      return BackendError(AuthError::InvalidCredential, api.message);
    }
    AuthError code = AuthErrorFromMessage(api.message, api.reason);
    // The HTTP status refines just the catch-all: a 429 with EMAIL_EXISTS stays EmailAlreadyInUse,
    // while one with unlisted text becomes TooManyRequests.
    if (code == AuthError::Failure && response.status == 429) code = AuthError::TooManyRequests;
    if (code == AuthError::Failure && (response.status == 503 || response.status == 504)) {
      code = AuthError::NetworkRequestFailed;
    }
    return BackendError(code, api.message.empty() ? AuthErrorMessage(code) : api.message);
  }
  if (response.status == 429)
    return BackendError(AuthError::TooManyRequests, AuthErrorMessage(AuthError::TooManyRequests));
  // Gives the same code as the branch with an error body, so callers see one code for an
  // unavailable service whether or not it explained itself.
  if (response.status == 503 || response.status == 504) {
    return BackendError(AuthError::NetworkRequestFailed,
                        fmt::format("HTTP {} from the authentication service", response.status));
  }
  if (response.status >= 200 && response.status < 300) {
    return BackendError(AuthError::Failure,
                        "unreadable answer from the authentication service: " + Excerpt(response.body));
  }
  return BackendError(AuthError::Failure, fmt::format("HTTP {} from the authentication service: {}", response.status,
                                                      Excerpt(response.body)));
}

// The account id, both tokens and a positive lifetime are required; e-mail and display name may be
// missing and are then empty. The lifetime is a duration, so the caller must note the moment it
// counts from.
Result<SignInTokens> DecodeSignIn(std::string_view body) {
  Result<Json> json = ParseObject(body, "the sign-in answer");
  if (!json.Ok()) return json.GetError();
  const Json& j = json.Value();
  SignInTokens tokens;
  tokens.uid = StringOr(j, "localId");
  tokens.idToken = StringOr(j, "idToken");
  tokens.refreshToken = StringOr(j, "refreshToken");
  tokens.email = StringOr(j, "email");
  tokens.displayName = StringOr(j, "displayName");
  auto expires = Seconds(j, "expiresIn");
  if (tokens.uid.empty() || tokens.idToken.empty() || tokens.refreshToken.empty() || !expires || *expires <= 0) {
    return Malformed("the sign-in answer lacks the account or its tokens");
  }
  tokens.expiresInSeconds = *expires;
  return tokens;
}

// Reads the same data under other key names. Unlike DecodeSignIn it accepts an answer without the
// account id and does not fill in e-mail or display name, so a caller replacing earlier tokens has
// to carry those over.
Result<SignInTokens> DecodeRefresh(std::string_view body) {
  Result<Json> json = ParseObject(body, "the token refresh answer");
  if (!json.Ok()) return json.GetError();
  const Json& j = json.Value();
  SignInTokens tokens;
  tokens.uid = StringOr(j, "user_id");
  tokens.idToken = StringOr(j, "id_token");
  tokens.refreshToken = StringOr(j, "refresh_token");
  auto expires = Seconds(j, "expires_in");
  if (tokens.idToken.empty() || tokens.refreshToken.empty() || !expires || *expires <= 0) {
    return Malformed("the token refresh answer lacks its tokens");
  }
  tokens.expiresInSeconds = *expires;
  return tokens;
}

Result<std::vector<UserRecord>> DecodeUsers(std::string_view body) {
  Result<Json> json = ParseObject(body, "the account list");
  if (!json.Ok()) return json.GetError();
  const Json& j = json.Value();
  std::vector<UserRecord> users;
  // accounts:lookup names them "users", accounts:query "userInfo".
  auto list = j.find("users");
  if (list == j.end()) list = j.find("userInfo");
  // No list under either name means no accounts, which is a success and not an error.
  if (list == j.end()) return users;
  if (!list->is_array()) return Malformed("the account list is not a list");
  for (const auto& user : *list) {
    if (!user.is_object()) return Malformed("an account is not an object");
    UserRecord record;
    record.uid = StringOr(user, "localId");
    // One account without an id fails the whole list.
    if (record.uid.empty()) return Malformed("an account has no id");
    record.email = StringOr(user, "email");
    record.displayName = StringOr(user, "displayName");
    auto disabled = user.find("disabled");
    record.disabled = disabled != user.end() && disabled->is_boolean() && disabled->get<bool>();
    auto providers = user.find("providerUserInfo");
    const bool hasProvider = providers != user.end() && providers->is_array() && !providers->empty();
    // Inferred, not sent: an account with neither an e-mail nor a linked provider is anonymous.
    // One without an e-mail but with a provider entry is not.
    record.isAnonymous = record.email.empty() && !hasProvider;
    users.push_back(std::move(record));
  }
  return users;
}

// The lifetime may come as 3599 or "3599". A missing, zero or negative one is refused along with
// an empty token.
Result<OAuthToken> DecodeOAuthToken(std::string_view body) {
  Result<Json> json = ParseObject(body, "the OAuth token answer");
  if (!json.Ok()) return json.GetError();
  OAuthToken token;
  token.accessToken = StringOr(json.Value(), "access_token");
  auto expires = Seconds(json.Value(), "expires_in");
  if (token.accessToken.empty() || !expires || *expires <= 0) return Malformed("the OAuth answer lacks its token");
  token.expiresInSeconds = *expires;
  return token;
}

Result<StorageListPage> DecodeStorageList(std::string_view body) {
  Result<Json> json = ParseObject(body, "the storage listing");
  if (!json.Ok()) return json.GetError();
  StorageListPage page;
  const Json& j = json.Value();
  page.nextPageToken = StringOr(j, "nextPageToken");
  auto items = j.find("items");
  // A page without "items" is valid. Its token was read before this return, so a listing can
  // continue past an empty page.
  if (items == j.end()) return page;
  if (!items->is_array()) return Malformed("the storage listing's items are not a list");
  for (const auto& item : *items) {
    const std::string* name = StringMember(item, "name");
    // Also covers an item that is not an object, for which StringMember returns null.
    if (name == nullptr) return Malformed("a storage object has no name");
    page.names.push_back(*name);
  }
  return page;
}

// Cancellation is tested first because Answered() is false for it too. An oversized answer falls
// under the second test and gets its wording from TransportText. For a failed listing,
// `objectPath` holds the prefix.
Error StorageFailure(const HttpResponse& response, const std::string& objectPath) {
  if (response.canceled) return BackendError(StorageError::Cancelled, "the transfer was cancelled");
  if (!response.Answered()) {
    return BackendError(StorageError::Unknown, "the file storage cannot be reached: " + TransportText(response));
  }
  const ApiError api = ReadApiError(response.body);
  const std::string detail = api.found ? api.message : Excerpt(response.body);
  switch (response.status) {
    case 404:
      return BackendError(StorageError::ObjectNotFound, "Object \"" + objectPath + "\" does not exist.");
    case 401:
      return BackendError(StorageError::Unauthenticated, "not signed in to the file storage: " + detail);
    case 403:
      return BackendError(StorageError::Unauthorized, "no permission for \"" + objectPath + "\": " + detail);
    default:
      // Reached when the request succeeded but the caller could not use the body, so the message
      // speaks of an unreadable answer and not of an HTTP failure.
      if (response.status >= 200 && response.status < 300) {
        return BackendError(StorageError::Unknown, "unreadable answer from the file storage: " + detail);
      }
      return BackendError(StorageError::Unknown,
                          fmt::format("HTTP {} from the file storage: {}", response.status, detail));
  }
}

}  // namespace quarvel::firebase
