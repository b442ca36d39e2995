// Conversion between stored documents and the app's plain record types, member by member by
// field name, as the database's own mapping does: a missing field leaves the member's default;
// a field of the wrong kind is an error naming the field. Plain functions on values; any thread.
//
//   Result<UserAccessCount> FromDocument(const DocumentSnapshot& snapshot) {
//     UserAccessCount record;
//     return RecordReader(snapshot).Field("count", record.count).Finish(std::move(record));
//   }
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/Documents.h"
#include "platform/backend/Value.h"
#include "platform/core/Error.h"

namespace quarvel {

// FromValue: reads a value into a member; fails (member unchanged) on the wrong kind. A double
// member accepts an integer; an integer member refuses a double with a fraction.
[[nodiscard]] Status FromValue(const Value& value, bool& out);
[[nodiscard]] Status FromValue(const Value& value, std::int64_t& out);
[[nodiscard]] Status FromValue(const Value& value, int& out);
[[nodiscard]] Status FromValue(const Value& value, double& out);
[[nodiscard]] Status FromValue(const Value& value, std::string& out);
[[nodiscard]] Status FromValue(const Value& value, Timestamp& out);
[[nodiscard]] Status FromValue(const Value& value, FieldMap& out);
[[nodiscard]] Status FromValue(const Value& value, Value& out);

template <class T>
[[nodiscard]] Status FromValue(const Value& value, std::map<std::string, T>& out) {
  const FieldMap* map = value.AsMap();
  if (map == nullptr) return Error(errc::kInvalidArgument, "expected a map");
  std::map<std::string, T> result;
  for (const auto& [key, member] : *map) {
    T item{};
    if (Status s = FromValue(member, item); !s.Ok()) {
      return Error(errc::kInvalidArgument, "member \"" + key + "\": " + s.GetError().message);
    }
    result.emplace(key, std::move(item));
  }
  out = std::move(result);
  return OkStatus();
}

template <class T>
[[nodiscard]] Status FromValue(const Value& value, std::vector<T>& out) {
  const Value::Array* array = value.AsArray();
  if (array == nullptr) return Error(errc::kInvalidArgument, "expected an array");
  std::vector<T> result;
  for (std::size_t i = 0; i < array->size(); ++i) {
    T item{};
    if (Status s = FromValue((*array)[i], item); !s.Ok()) {
      return Error(errc::kInvalidArgument, "item " + std::to_string(i) + ": " + s.GetError().message);
    }
    result.push_back(std::move(item));
  }
  out = std::move(result);
  return OkStatus();
}

inline Value ToValue(const Value& value) { return value; }
inline Value ToValue(bool value) { return Value(value); }
inline Value ToValue(int value) { return Value(value); }
inline Value ToValue(std::int64_t value) { return Value(value); }
inline Value ToValue(double value) { return Value(value); }
inline Value ToValue(const std::string& value) { return Value(value); }
inline Value ToValue(const char* value) { return Value(value); }
inline Value ToValue(Timestamp value) { return Value(value); }
inline Value ToValue(const FieldMap& value) { return Value(value); }
template <class T>
Value ToValue(const std::map<std::string, T>& value) {
  FieldMap map;
  for (const auto& [key, member] : value) map.emplace(key, ToValue(member));
  return Value(std::move(map));
}
template <class T>
Value ToValue(const std::vector<T>& value) {
  Value::Array array;
  for (const auto& item : value) array.push_back(ToValue(item));
  return Value(std::move(array));
}

class RecordReader {
 public:
  explicit RecordReader(const DocumentSnapshot& snapshot) : fields_(snapshot.GetData()) {}
  explicit RecordReader(const FieldMap& fields) : fields_(fields) {}

  template <class T>
  RecordReader& Field(std::string_view name, T& member) {
    if (!error_.message.empty()) return *this;
    auto it = fields_.find(name);
    if (it == fields_.end()) return *this;
    if (Status s = FromValue(it->second, member); !s.Ok()) {
      error_ = Error(errc::kInvalidArgument, "field \"" + std::string(name) + "\": " + s.GetError().message);
    }
    return *this;
  }
  [[nodiscard]] bool Ok() const { return error_.message.empty(); }
  template <class T>
  [[nodiscard]] Result<T> Finish(T record) const {
    if (!Ok()) return error_;
    return record;
  }

 private:
  const FieldMap& fields_;
  Error error_;
};

class RecordWriter {
 public:
  template <class T>
  RecordWriter& Field(std::string name, const T& member) {
    fields_.insert_or_assign(std::move(name), ToValue(member));
    return *this;
  }
  [[nodiscard]] FieldMap Take() { return std::move(fields_); }

 private:
  FieldMap fields_;
};

}  // namespace quarvel
