/*
 * Reads, prints and orders the variant behind a document value. GetKind turns the variant's index
 * into a Kind; ToString and Compare branch on that kind first, which is why they may dereference
 * the matching getter without a check. Both recurse through arrays and maps, so stack use grows
 * with nesting. The header's operator== is Compare returning 0, so a change to the order changes
 * equality too.
 */
#include "platform/backend/Value.h"

#include <fmt/format.h>
#include <chrono>
#include <cmath>
#include <ctime>

namespace quarvel {

namespace {

// Rank of each kind in the cross-kind order; integers and doubles share one rank.
int KindRank(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::Null:
      return 0;
    case Value::Kind::Bool:
      return 1;
    case Value::Kind::Integer:
    case Value::Kind::Double:
      return 2;
    case Value::Kind::Timestamp:
      return 3;
    case Value::Kind::String:
      return 4;
    case Value::Kind::Array:
      return 5;
    case Value::Kind::Map:
      return 6;
  }
  return 0;
}

int Sign(auto difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

// Exact comparison of an integer with a double (no rounding of large integers); NaN sorts first.
int CompareIntegerDouble(std::int64_t i, double d) {
  if (std::isnan(d)) return 1;
  // The bounds are 2^63 and -2^63. Beyond them the cast below would be undefined, and the double
  // lies past every 64-bit integer anyway; -2^63 itself fits and goes on.
  if (d >= 9223372036854775808.0) return -1;
  if (d < -9223372036854775808.0) return 1;
  const double whole = std::trunc(d);
  const auto t = static_cast<std::int64_t>(whole);
  // With i = 9007199254740993 and d = 9007199254740992.0 this finds i greater; turning i into a
  // double would round it to d and make them equal.
  if (i != t) return i < t ? -1 : 1;
  // The whole parts match, so the cut-off fraction decides: 2 against 2.5 leaves 0.5 and gives -1,
  // -2 against -2.5 leaves -0.5 and gives 1.
  const double fraction = d - whole;
  return fraction > 0 ? -1 : (fraction < 0 ? 1 : 0);
}

int CompareDoubles(double a, double b) {
  const bool aNan = std::isnan(a);
  const bool bNan = std::isnan(b);
  // Two NaNs are equal and a NaN precedes every number, so the order stays total where plain <
  // would leave NaN unordered.
  if (aNan || bNan) return aNan == bNan ? 0 : (aNan ? -1 : 1);
  return a < b ? -1 : (a > b ? 1 : 0);
}

void AppendQuoted(std::string& out, const std::string& text) {
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

}  // namespace

Timestamp Timestamp::Now() {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  Timestamp t;
  t.seconds = micros / 1'000'000;
  t.nanos = static_cast<std::int32_t>((micros % 1'000'000) * 1000);
  // Before 1970 the division rounds toward zero and the remainder is negative. For -1 microsecond,
  // seconds is 0 and nanos -1000; the borrow makes them -1 and 999'999'000, keeping nanos in its
  // range.
  if (t.nanos < 0) {
    t.nanos += 1'000'000'000;
    t.seconds -= 1;
  }
  return t;
}

std::string Timestamp::ToString() const {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", parts.tm_year + 1900, parts.tm_mon + 1,
                     parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, nanos / 1000);
}

Value::Value(const Value& other) = default;
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(const Value& other) = default;
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;

// The variant lists text before timestamp and map before array, the enum the other way round, so
// the index can't simply be cast to Kind. Reordering data_ means changing these cases. Index 0
// falls to the default.
Value::Kind Value::GetKind() const {
  switch (data_.index()) {
    case 1:
      return Kind::Bool;
    case 2:
      return Kind::Integer;
    case 3:
      return Kind::Double;
    case 4:
      return Kind::String;
    case 5:
      return Kind::Timestamp;
    case 6:
      return Kind::Map;
    case 7:
      return Kind::Array;
    default:
      return Kind::Null;
  }
}

std::optional<bool> Value::AsBool() const {
  if (const auto* v = std::get_if<bool>(&data_)) return *v;
  return std::nullopt;
}
std::optional<std::int64_t> Value::AsInteger() const {
  if (const auto* v = std::get_if<std::int64_t>(&data_)) return *v;
  return std::nullopt;
}
std::optional<double> Value::AsDouble() const {
  if (const auto* v = std::get_if<double>(&data_)) return *v;
  return std::nullopt;
}
std::optional<double> Value::AsNumber() const {
  if (const auto* v = std::get_if<double>(&data_)) return *v;
  if (const auto* v = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*v);
  return std::nullopt;
}
std::optional<Timestamp> Value::AsTimestamp() const {
  if (const auto* v = std::get_if<Timestamp>(&data_)) return *v;
  return std::nullopt;
}
const std::string* Value::AsString() const { return std::get_if<std::string>(&data_); }
const Value::Map* Value::AsMap() const { return std::get_if<Map>(&data_); }
const Value::Array* Value::AsArray() const { return std::get_if<Array>(&data_); }
Value::Map* Value::AsMap() { return std::get_if<Map>(&data_); }
Value::Array* Value::AsArray() { return std::get_if<Array>(&data_); }

// Walks down one map per segment. An empty path gives this value itself, and a segment that meets
// an array gives null, as arrays have no named members.
const Value* Value::Find(const std::vector<std::string>& path) const {
  const Value* at = this;
  for (const auto& segment : path) {
    const Map* map = at->AsMap();
    if (map == nullptr) return nullptr;
    auto it = map->find(segment);
    if (it == map->end()) return nullptr;
    at = &it->second;
  }
  return at;
}

// Text is bare at the top level but quoted inside an array or map, where its commas could be taken
// for separators. A null inside one leaves nothing between the separators: [1, null, 2] prints as
// [1, , 2].
std::string Value::ToString() const {
  switch (GetKind()) {
    case Kind::Null:
      return "";
    case Kind::Bool:
      return *AsBool() ? "True" : "False";
    case Kind::Integer:
      return std::to_string(*AsInteger());
    case Kind::Double:
      return fmt::format("{}", *AsDouble());
    case Kind::String:
      return *AsString();
    case Kind::Timestamp:
      return AsTimestamp()->ToString();
    case Kind::Array: {
      std::string out = "[";
      bool first = true;
      for (const auto& item : *AsArray()) {
        if (!first) out += ", ";
        first = false;
        if (item.IsString()) {
          AppendQuoted(out, *item.AsString());
        } else {
          out += item.ToString();
        }
      }
      return out + "]";
    }
    case Kind::Map: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, item] : *AsMap()) {
        if (!first) out += ", ";
        first = false;
        AppendQuoted(out, key);
        out += ": ";
        if (item.IsString()) {
          AppendQuoted(out, *item.AsString());
        } else {
          out += item.ToString();
        }
      }
      return out + "}";
    }
  }
  return "";
}

int Value::Compare(const Value& a, const Value& b) {
  const Kind ka = a.GetKind();
  const Kind kb = b.GetKind();
  const int ra = KindRank(ka);
  const int rb = KindRank(kb);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ka) {
    case Kind::Null:
      return 0;
    case Kind::Bool:
      return Sign(static_cast<int>(*a.AsBool()) - static_cast<int>(*b.AsBool()));
    case Kind::Integer:
      if (kb == Kind::Integer) {
        const auto x = *a.AsInteger();
        const auto y = *b.AsInteger();
        return x < y ? -1 : (x > y ? 1 : 0);
      }
      return CompareIntegerDouble(*a.AsInteger(), *b.AsDouble());
    case Kind::Double:
      // The helper takes the integer first, so the result is negated: 2.5 against 2 asks for 2
      // against 2.5, gets -1 and returns 1.
      if (kb == Kind::Integer) return -CompareIntegerDouble(*b.AsInteger(), *a.AsDouble());
      return CompareDoubles(*a.AsDouble(), *b.AsDouble());
    case Kind::Timestamp: {
      const auto x = *a.AsTimestamp();
      const auto y = *b.AsTimestamp();
      return x < y ? -1 : (y < x ? 1 : 0);
    }
    case Kind::String:
      return Sign(a.AsString()->compare(*b.AsString()));
    case Kind::Array: {
      const auto& x = *a.AsArray();
      const auto& y = *b.AsArray();
      for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (int c = Compare(x[i], y[i]); c != 0) return c;
      }
      // The shared part is equal, so the shorter array comes first: [1, 2] before [1, 2, 0]. The
      // sizes are made signed because an unsigned difference would wrap instead of going negative.
      return Sign(static_cast<long long>(x.size()) - static_cast<long long>(y.size()));
    }
    case Kind::Map: {
      const auto& x = *a.AsMap();
      const auto& y = *b.AsMap();
      auto i = x.begin();
      auto j = y.begin();
      for (; i != x.end() && j != y.end(); ++i, ++j) {
        // Entries are met in key order and the key decides before its value: {a: 2} comes before
        // {b: 1}.
        if (int c = Sign(i->first.compare(j->first)); c != 0) return c;
        if (int c = Compare(i->second, j->second); c != 0) return c;
      }
      if (i == x.end() && j == y.end()) return 0;
      return i == x.end() ? -1 : 1;
    }
  }
  return 0;
}

}  // namespace quarvel
