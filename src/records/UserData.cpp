/*
 * Converts a user record between its stored field map and the in-memory value. FromFields checks
 * the shape of the two maps but not what info holds, so a record with a missing or odd role still
 * loads, and the error appears when role() is called.
 */
#include "records/UserData.h"

#include <cmath>
#include <limits>

namespace quarvel {

Result<UserRoleEnum> UserData::role() const {
  const auto found = info.find("role");
  if (found == info.end()) return Error(errc::kInvalidArgument, "user record has no info.role");
  const Value& stored = found->second;
  std::int64_t number = 0;
  // A double counts as a role only when it is finite and whole: 2.0 reads as 2, 1.5 is an error.
  // The size bound keeps the cast to 64 bits defined.
  if (auto integer = stored.AsInteger()) {
    number = *integer;
  } else if (auto real = stored.AsDouble();
             real && std::isfinite(*real) && std::trunc(*real) == *real && std::fabs(*real) < 9.0e15) {
    number = static_cast<std::int64_t>(*real);
  } else {
    return Error(errc::kInvalidArgument, "info.role is not an integer: " + stored.ToString());
  }
  // Must come before the narrowing, where 4294967296 would otherwise wrap to 0, which is Admin.
  if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
    return Error(errc::kInvalidArgument, "info.role is out of range: " + stored.ToString());
  }
  return static_cast<UserRoleEnum>(static_cast<int>(number));
}

std::optional<std::string> UserData::client() const {
  const auto found = info.find("client");
  if (found == info.end() || !found->second.IsString()) return std::nullopt;
  return *found->second.AsString();
}

FieldMap UserData::ToFields() const {
  FieldMap moduleMap;
  for (const auto& [key, allowed] : modules) moduleMap.emplace(key, Value(allowed));
  FieldMap fields;
  fields.emplace("info", Value(info));
  fields.emplace("modules", Value(std::move(moduleMap)));
  return fields;
}

Result<UserData> UserData::FromFields(const FieldMap& fields) {
  UserData record;
  // A missing or null map leaves the member empty instead of failing.
  if (auto info = fields.find("info"); info != fields.end() && !info->second.IsNull()) {
    const auto* map = info->second.AsMap();
    if (map == nullptr) return Error(errc::kParse, "user record field info is not a map");
    record.info = *map;
  }
  if (auto modules = fields.find("modules"); modules != fields.end() && !modules->second.IsNull()) {
    const auto* map = modules->second.AsMap();
    if (map == nullptr) return Error(errc::kParse, "user record field modules is not a map");
    for (const auto& [key, value] : *map) {
      auto allowed = value.AsBool();
      // Skipping the entry instead would leave a missing key, which counts as allowed.
      if (!allowed) return Error(errc::kParse, "user record field modules." + key + " is not a boolean");
      record.modules.emplace(key, *allowed);
    }
  }
  return record;
}

Result<UserData> UserData::FromDocument(const DocumentSnapshot& document) { return FromFields(document.GetData()); }

}  // namespace quarvel
