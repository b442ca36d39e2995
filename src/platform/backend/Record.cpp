/*
 * Reads one stored value into a typed C++ variable, or refuses it with an InvalidArgument error
 * that says what was expected and what was found. Each typed overload asks the value for its own
 * kind and assigns the output only once that succeeds. The container templates in the header call
 * these overloads per element, and RecordReader puts the field name in front of the message built
 * here.
 */
#include "platform/backend/Record.h"

#include <cmath>

namespace quarvel {

namespace {
const char* KindName(const Value& value) {
  switch (value.GetKind()) {
    case Value::Kind::Null:
      return "none";
    case Value::Kind::Bool:
      return "a boolean";
    case Value::Kind::Integer:
      return "an integer";
    case Value::Kind::Double:
      return "a double";
    case Value::Kind::Timestamp:
      return "a timestamp";
    case Value::Kind::String:
      return "text";
    case Value::Kind::Array:
      return "an array";
    case Value::Kind::Map:
      return "a map";
  }
  return "a value";
}

Error Mismatch(const char* expected, const Value& value) {
  return Error(errc::kInvalidArgument, std::string("expected ") + expected + ", found " + KindName(value));
}
}  // namespace

Status FromValue(const Value& value, bool& out) {
  if (auto v = value.AsBool()) {
    out = *v;
    return OkStatus();
  }
  return Mismatch("a boolean", value);
}

Status FromValue(const Value& value, std::int64_t& out) {
  if (auto v = value.AsInteger()) {
    out = *v;
    return OkStatus();
  }
  // Whole doubles pass as integers: 3.0 gives 3, while 3.5, NaN and infinity fall through to the
  // mismatch. The bound sits just under 2^63 (about 9.223e18), because casting a double outside
  // the 64-bit range is undefined.
  if (auto d = value.AsDouble(); d && std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 9.2e18) {
    out = static_cast<std::int64_t>(*d);
    return OkStatus();
  }
  return Mismatch("an integer", value);
}

Status FromValue(const Value& value, int& out) {
  std::int64_t wide = 0;
  if (Status s = FromValue(value, wide); !s.Ok()) return s;
  // The value is read at 64 bits first so this check sees it whole: 3000000000 is refused here
  // instead of being changed by the cast.
  if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
    return Error(errc::kInvalidArgument, "integer " + std::to_string(wide) + " does not fit 32 bits");
  }
  out = static_cast<int>(wide);
  return OkStatus();
}

Status FromValue(const Value& value, double& out) {
  if (auto v = value.AsNumber()) {
    out = *v;
    return OkStatus();
  }
  return Mismatch("a number", value);
}

Status FromValue(const Value& value, std::string& out) {
  if (const auto* v = value.AsString()) {
    out = *v;
    return OkStatus();
  }
  return Mismatch("text", value);
}

Status FromValue(const Value& value, Timestamp& out) {
  if (auto v = value.AsTimestamp()) {
    out = *v;
    return OkStatus();
  }
  return Mismatch("a timestamp", value);
}

Status FromValue(const Value& value, FieldMap& out) {
  if (const auto* v = value.AsMap()) {
    out = *v;
    return OkStatus();
  }
  return Mismatch("a map", value);
}

Status FromValue(const Value& value, Value& out) {
  out = value;
  return OkStatus();
}

}  // namespace quarvel
