// Tables the reflect module keeps beside the engine's type registry: plain structs with their
// fields, enum member names, asset resolvers by prefix, and the transform kinds a scene file may
// ask for. Filled by registrations (often from static initialisers, so each table is made on
// first use), read while files load. Internal to platform/reflect.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/reflect/Register.h"

namespace quarvel::reflect {

// A short form of a JSON value for error texts.
std::string Describe(const Json& value);

// Scene and template names are plain names, optionally in subfolders ("ui/Button"); never a way
// out of their folder.
bool IsSafeAssetName(std::string_view name);

struct StructType {
  std::string name;
  std::vector<std::shared_ptr<StructField>> fields;
};

struct AssetResolverEntry {
  std::type_index type;
  std::function<Result<Ref<Object>>(const std::string&)> resolve;
};

struct Tables {
  std::unordered_map<std::type_index, StructType> structs;
  std::unordered_map<std::type_index, std::vector<std::pair<std::string, std::int64_t>>> enums;
  std::unordered_map<std::string, std::vector<AssetResolverEntry>> assets;
  // Types whose registered base was not in the registry yet when they were added.
  std::vector<std::pair<std::type_index, std::type_index>> pendingBases;
};

// The one set of tables. Made on first use because registrations run from static initialisers
// of other libraries, in an order nobody controls.
Tables& GetTables();

}  // namespace quarvel::reflect
