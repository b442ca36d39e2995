// Value: one typed field value of a stored document (none, bool, 64-bit integer, double, text,
// map, array, timestamp), with typed getters and the database's ordering and equality rules
// (an integer and a double of the same number are equal; across kinds, none < bool < number <
// timestamp < text < array < map). A plain value: copies are independent, any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarvel {

// A point in time in UTC, kept to the microsecond like the hosted database.
struct Timestamp {
  std::int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
  std::int32_t nanos = 0;    // 0..999'999'999
  auto operator<=>(const Timestamp&) const = default;
  [[nodiscard]] static Timestamp Now();
  // RFC 3339 in UTC: "2026-01-02T03:04:05.123456Z".
  [[nodiscard]] std::string ToString() const;
};

class Value {
 public:
  using Map = std::map<std::string, Value, std::less<>>;
  using Array = std::vector<Value>;
  enum class Kind { Null = 0, Bool = 1, Integer = 2, Double = 3, Timestamp = 4, String = 5, Array = 6, Map = 7 };

  Value() = default;
  // Out of line: GCC 12 reports false "may be used uninitialized" errors when it inlines the
  // variant's moves through deep recursion.
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();
  Value(std::nullptr_t) {}                                       // NOLINT(google-explicit-constructor)
  Value(bool value) : data_(value) {}                            // NOLINT(google-explicit-constructor)
  Value(int value) : data_(static_cast<std::int64_t>(value)) {}  // NOLINT(google-explicit-constructor)
  Value(std::int64_t value) : data_(value) {}                    // NOLINT(google-explicit-constructor)
  Value(double value) : data_(value) {}                          // NOLINT(google-explicit-constructor)
  Value(const char* value) : data_(std::string(value)) {}        // NOLINT(google-explicit-constructor)
  Value(std::string value) : data_(std::move(value)) {}          // NOLINT(google-explicit-constructor)
  Value(std::string_view value) : data_(std::string(value)) {}   // NOLINT(google-explicit-constructor)
  Value(Timestamp value) : data_(value) {}                       // NOLINT(google-explicit-constructor)
  Value(Map value) : data_(std::move(value)) {}                  // NOLINT(google-explicit-constructor)
  Value(Array value) : data_(std::move(value)) {}                // NOLINT(google-explicit-constructor)
  Value(std::initializer_list<Map::value_type> members) : data_(Map(members)) {}

  [[nodiscard]] Kind GetKind() const;
  [[nodiscard]] bool IsNull() const { return GetKind() == Kind::Null; }
  [[nodiscard]] bool IsBool() const { return GetKind() == Kind::Bool; }
  [[nodiscard]] bool IsInteger() const { return GetKind() == Kind::Integer; }
  [[nodiscard]] bool IsDouble() const { return GetKind() == Kind::Double; }
  [[nodiscard]] bool IsNumber() const { return IsInteger() || IsDouble(); }
  [[nodiscard]] bool IsString() const { return GetKind() == Kind::String; }
  [[nodiscard]] bool IsTimestamp() const { return GetKind() == Kind::Timestamp; }
  [[nodiscard]] bool IsMap() const { return GetKind() == Kind::Map; }
  [[nodiscard]] bool IsArray() const { return GetKind() == Kind::Array; }

  // Typed getters: empty (or null) when the value is of another kind; no conversion between
  // kinds except AsNumber, which reads an integer or a double as a double.
  [[nodiscard]] std::optional<bool> AsBool() const;
  [[nodiscard]] std::optional<std::int64_t> AsInteger() const;
  [[nodiscard]] std::optional<double> AsDouble() const;
  [[nodiscard]] std::optional<double> AsNumber() const;
  [[nodiscard]] std::optional<Timestamp> AsTimestamp() const;
  [[nodiscard]] const std::string* AsString() const;
  [[nodiscard]] const Map* AsMap() const;
  [[nodiscard]] const Array* AsArray() const;
  [[nodiscard]] Map* AsMap();
  [[nodiscard]] Array* AsArray();

  // Member at a field path inside a map value; null when some step is missing or not a map.
  [[nodiscard]] const Value* Find(const std::vector<std::string>& path) const;

  // The database's text form, used in logs and by the file lists of projects: text as it is,
  // numbers in decimal, true/false, none as "", maps and arrays as JSON-like text.
  [[nodiscard]] std::string ToString() const;

  // The database's equality: integer 2 equals double 2.0; maps and arrays compare member-wise.
  friend bool operator==(const Value& a, const Value& b) { return Compare(a, b) == 0; }
  // Total order: negative, 0 or positive.
  [[nodiscard]] static int Compare(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Timestamp, Map, Array> data_;
};

using FieldMap = Value::Map;

}  // namespace quarvel
