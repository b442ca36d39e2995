/*
 * Turns document values into JSON text and reads that text back. On the way out, Encode and
 * EncodeMap call each other for nested values and append to one shared string. On the way in,
 * Reader moves a single position, at_, over the text; a step that fails records its reason and
 * returns false, which travels up to ReadDocumentValue, where it becomes an error naming the
 * position reached. A tagged object is first read as an ordinary map and becomes a timestamp or
 * special double once its closing brace is passed.
 */
#include "platform/backend/local/DocumentCodec.h"

#include <fmt/format.h>
#include <charconv>
#include <cmath>

namespace quarvel::local {

namespace {

void EncodeString(std::string& out, std::string_view text) {
  out += '"';
  // The bytes are taken as unsigned so that UTF-8 bytes from 0x80 up do not turn negative where
  // char is signed and fall under the 0x20 test below; they are copied unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Declared ahead because maps and values encode each other recursively.
void Encode(std::string& out, const Value& value);

void EncodeMap(std::string& out, const FieldMap& map) {
  out += '{';
  bool first = true;
  for (const auto& [key, member] : map) {
    if (!first) out += ',';
    first = false;
    // Escapes a user's key that looks like a tag: "$double" is stored as "$$double", and
    // ReadObject drops the extra "$" again.
    if (!key.empty() && key[0] == '$') {
      EncodeString(out, "$" + key);
    } else {
      EncodeString(out, key);
    }
    out += ':';
    Encode(out, member);
  }
  out += '}';
}

void Encode(std::string& out, const Value& value) {
  switch (value.GetKind()) {
    case Value::Kind::Null:
      out += "null";
      return;
    case Value::Kind::Bool:
      out += *value.AsBool() ? "true" : "false";
      return;
    case Value::Kind::Integer:
      out += std::to_string(*value.AsInteger());
      return;
    case Value::Kind::Double: {
      const double d = *value.AsDouble();
      // JSON has no number for NaN or the infinities, so they go out as tagged objects that Untag
      // recognises.
      if (std::isnan(d)) {
        out += "{\"$double\":\"NaN\"}";
      } else if (std::isinf(d)) {
        out += d > 0 ? "{\"$double\":\"Infinity\"}" : "{\"$double\":\"-Infinity\"}";
      } else {
        std::string text = fmt::format("{}", d);
        // Without a point or exponent the text would be read back as an integer. A 3.0 printed as
        // "3" is stored as "3.0", while "1e+20" already counts as a double and stays as it is.
        if (text.find_first_of(".eE") == std::string::npos) text += ".0";
        out += text;
      }
      return;
    }
    case Value::Kind::String:
      EncodeString(out, *value.AsString());
      return;
    case Value::Kind::Timestamp: {
      const auto t = *value.AsTimestamp();
      out += fmt::format("{{\"$timestamp\":[{},{}]}}", t.seconds, t.nanos);
      return;
    }
    case Value::Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& item : *value.AsArray()) {
        if (!first) out += ',';
        first = false;
        Encode(out, item);
      }
      out += ']';
      return;
    }
    case Value::Kind::Map:
      EncodeMap(out, *value.AsMap());
      return;
  }
}

// A small recursive-descent reader for the stored form; faster than a general JSON library on
// the many small documents a list reads, and it keeps integers and doubles apart.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // False with `error` set when the text is not a stored value.
  bool ReadDocumentValue(Value& value, Error& error) {
    if (!ReadValue(value, 0)) {
      error = Fail();
      return false;
    }
    SkipSpace();
    // Words and numbers stop at the first character that does not belong to them, so leftovers
    // such as the "x" in "nullx" are caught here.
    if (at_ != text_.size()) {
      error = Fail("trailing characters");
      return false;
    }
    return true;
  }

 private:
  // Bounds the recursion so that damaged text cannot exhaust the stack. The outermost value has
  // depth 0, so a value at depth 64 is still read and one at 65 is refused.
  static constexpr int kMaxDepth = 64;

  // Uses the reason kept by SetError unless the caller passes its own.
  Error Fail(const char* why = nullptr) const {
    return Error(errc::kParse, fmt::format("stored document is damaged at {}: {}", at_, why ? why : error_));
  }
  // Returns false so that a failing step can record its reason and leave in one statement. The
  // pointer is kept, not the text, so pass a string literal.
  bool SetError(const char* why) {
    error_ = why;
    return false;
  }
  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  // Moves on only after a full match. Near the end substr yields a shorter piece, which simply
  // compares unequal; at_ must not be past the end, or substr throws.
  bool Consume(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool ReadValue(Value& out, int depth) {
    if (depth > kMaxDepth) return SetError("nested too deeply");
    SkipSpace();
    if (at_ >= text_.size()) return SetError("unexpected end");
    const char c = text_[at_];
    if (c == '{') return ReadObject(out, depth);
    if (c == '[') return ReadArray(out, depth);
    if (c == '"') {
      std::string s;
      if (!ReadString(s)) return false;
      out = Value(std::move(s));
      return true;
    }
    if (Consume("null")) {
      out = Value();
      return true;
    }
    if (Consume("true")) {
      out = Value(true);
      return true;
    }
    if (Consume("false")) {
      out = Value(false);
      return true;
    }
    // Whatever starts no other kind is tried as a number, so a stray character is reported from
    // there.
    return ReadNumber(out);
  }

  // Gathers the run of number characters first, then lets from_chars judge it. The run may be
  // nonsense such as "1-2"; the check that from_chars used all of it refuses that.
  bool ReadNumber(Value& out) {
    const std::size_t start = at_;
    bool isDouble = false;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      // A point or an exponent is what makes the number a double, matching what Encode writes.
      if (c == '.' || c == 'e' || c == 'E') {
        isDouble = true;
      } else if (!(c == '-' || c == '+' || (c >= '0' && c <= '9'))) {
        break;
      }
      ++at_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    if (first == last) return SetError("unexpected character");
    if (isDouble) {
      double d = 0;
      auto [ptr, ec] = std::from_chars(first, last, d);
      if (ec != std::errc() || ptr != last) return SetError("bad number");
      out = Value(d);
    } else {
      std::int64_t i = 0;
      auto [ptr, ec] = std::from_chars(first, last, i);
      // An integer outside 64 bits, such as 9223372036854775808, fails here instead of turning
      // into a rounded double.
      if (ec != std::errc() || ptr != last) return SetError("bad integer");
      out = Value(i);
    }
    return true;
  }

  // Writes a code point as one to four UTF-8 bytes, six bits in each continuation byte. For
  // example 0x20AC takes the three-byte branch and gives E2 82 AC.
  static void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Reads exactly four hex digits, in either case, and leaves at_ behind them. The length is
  // checked once up front, so the loop can index freely.
  bool ReadHex4(std::uint32_t& out) {
    if (at_ + 4 > text_.size()) return SetError("short escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      out <<= 4;
      if (c >= '0' && c <= '9') {
        out |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        out |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        out |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return SetError("bad escape");
      }
    }
    return true;
  }

  // Expects at_ on the opening quote and leaves it just past the closing one. Text is appended to
  // out, so callers pass an empty string.
  bool ReadString(std::string& out) {
    ++at_;  // opening quote
    while (true) {
      // Copies everything up to the next quote or backslash in one go, so text without escapes
      // costs a single append.
      const std::size_t run = at_;
      while (at_ < text_.size() && text_[at_] != '"' && text_[at_] != '\\') ++at_;
      out.append(text_.data() + run, at_ - run);
      if (at_ >= text_.size()) return SetError("unterminated text");
      if (text_[at_] == '"') {
        ++at_;
        return true;
      }
      ++at_;  // backslash
      if (at_ >= text_.size()) return SetError("unterminated escape");
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!ReadHex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && Consume("\\u")) {
            std::uint32_t low = 0;
            if (!ReadHex4(low)) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          return SetError("bad escape");
      }
    }
  }

  // Expects at_ on the opening bracket. The empty array is handled before the loop, because the
  // loop demands a value after the bracket and after each comma; "[1,]" therefore fails.
  bool ReadArray(Value& out, int depth) {
    ++at_;
    Value::Array items;
    SkipSpace();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      out = Value(std::move(items));
      return true;
    }
    while (true) {
      Value item;
      if (!ReadValue(item, depth + 1)) return false;
      items.push_back(std::move(item));
      SkipSpace();
      if (at_ >= text_.size()) return SetError("unterminated array");
      if (text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (text_[at_] != ']') return SetError("expected , or ]");
      ++at_;
      out = Value(std::move(items));
      return true;
    }
  }

  bool ReadObject(Value& out, int depth) {
    ++at_;
    FieldMap map;
    std::string tag;  // a key with a single "$": only a tag, alone in its object, may have one
    SkipSpace();
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      out = Value(std::move(map));
      return true;
    }
    while (true) {
      SkipSpace();
      if (at_ >= text_.size() || text_[at_] != '"') return SetError("expected a key");
      std::string key;
      if (!ReadString(key)) return false;
      // Two leading "$" mark an escaped ordinary key; dropping one restores it, so "$$" becomes
      // the key "$".
      if (key.size() >= 2 && key[0] == '$' && key[1] == '$') {
        key.erase(0, 1);
      } else if (!key.empty() && key[0] == '$') {
        // A tag has to be the first key of its object.
        if (!tag.empty() || !map.empty()) return SetError("misplaced tag");
        // Copied, because key itself is moved into the map below.
        tag = key;
      } else if (!tag.empty()) {
        return SetError("misplaced tag");
      }
      SkipSpace();
      if (at_ >= text_.size() || text_[at_] != ':') return SetError("expected :");
      ++at_;
      Value member;
      if (!ReadValue(member, depth + 1)) return false;
      // When a key occurs twice, the later value replaces the earlier one.
      map.insert_or_assign(std::move(key), std::move(member));
      SkipSpace();
      if (at_ >= text_.size()) return SetError("unterminated object");
      if (text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (text_[at_] != '}') return SetError("expected , or }");
      ++at_;
      break;
    }
    if (tag.empty()) {
      out = Value(std::move(map));
      return true;
    }
    return Untag(tag, map.begin()->second, out);
  }

  // Turns the value under a tag into the kind the tag names. A known tag whose value has the wrong
  // shape, such as a "$timestamp" array of three items, falls through to the last error.
  bool Untag(const std::string& tag, const Value& inner, Value& out) {
    if (tag == "$timestamp" && inner.IsArray() && inner.AsArray()->size() == 2) {
      auto seconds = (*inner.AsArray())[0].AsInteger();
      auto nanos = (*inner.AsArray())[1].AsInteger();
      if (!seconds || !nanos) return SetError("bad timestamp");
      out = Value(Timestamp{*seconds, static_cast<std::int32_t>(*nanos)});
      return true;
    }
    if (tag == "$double" && inner.IsString()) {
      const std::string& text = *inner.AsString();
      if (text == "NaN") {
        out = Value(std::nan(""));
      } else if (text == "Infinity") {
        out = Value(HUGE_VAL);
      } else if (text == "-Infinity") {
        out = Value(-HUGE_VAL);
      } else {
        return SetError("bad tagged double");
      }
      return true;
    }
    return SetError("unknown tag");
  }

  // A view, not a copy: the text must outlive the reader. The position is not reset, so each
  // decode makes a new Reader.
  std::string_view text_;
  std::size_t at_ = 0;
  const char* error_ = "malformed";
};

}  // namespace

std::string EncodeValue(const Value& value) {
  std::string out;
  Encode(out, value);
  return out;
}

std::string EncodeFields(const FieldMap& fields) {
  std::string out;
  // Spares small documents the first few regrowths of the string.
  out.reserve(128);
  EncodeMap(out, fields);
  return out;
}

Result<Value> DecodeValue(std::string_view json) {
  Value value;
  Error error;
  if (!Reader(json).ReadDocumentValue(value, error)) return error;
  return Result<Value>(std::move(value));
}

Result<FieldMap> DecodeFields(std::string_view json) {
  Value value;
  Error error;
  if (!Reader(json).ReadDocumentValue(value, error)) return error;
  // A tagged object at the top level has already become a timestamp or double by now, so it is
  // refused here like any other value that is not a map.
  FieldMap* map = value.AsMap();
  if (map == nullptr) return Error(errc::kParse, "stored document is not a map");
  return Result<FieldMap>(std::move(*map));
}

}  // namespace quarvel::local
