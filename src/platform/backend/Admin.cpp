/*
 * Turns a service-account key document into a credential, filling its fields from a table and then
 * checking the type and key. Reading from a path only puts a size-bounded load in front, so both
 * ways in apply the same checks. The first failure ends the work with an error.
 */
#include "platform/backend/Admin.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/core/SafeFiles.h"

namespace quarvel {

Result<ServiceAccountCredential> ServiceAccountCredential::Parse(std::string_view jsonText) {
  // With exceptions turned off by the last argument, malformed text comes back as a discarded
  // value.
  nlohmann::json json = nlohmann::json::parse(jsonText, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    return Error(errc::kParse, "service-account credential is not a JSON object");
  }
  ServiceAccountCredential credential;
  const struct {
    const char* key;
    std::string* target;
    bool required;
  } kFields[] = {
      {"type", &credential.type, true},
      {"project_id", &credential.projectId, true},
      {"private_key_id", &credential.privateKeyId, true},
      {"private_key", &credential.privateKey, true},
      {"client_email", &credential.clientEmail, true},
      {"client_id", &credential.clientId, false},
      {"token_uri", &credential.tokenUri, false},
  };
  for (const auto& field : kFields) {
    auto it = json.find(field.key);
    if (it == json.end()) {
      // An absent optional field stays an empty string, but one present as null or a number still
      // fails below.
      if (field.required)
        return Error(errc::kParse, std::string("service-account credential lacks \"") + field.key + "\"");
      continue;
    }
    if (!it->is_string()) {
      return Error(errc::kParse, std::string("service-account credential: \"") + field.key + "\" must be text");
    }
    *field.target = it->get<std::string>();
  }
  if (credential.type != "service_account") {
    return Error(errc::kParse, "service-account credential: \"type\" must be \"service_account\"");
  }
  // Matching only the marker's tail accepts both "BEGIN PRIVATE KEY-----" and "BEGIN RSA PRIVATE
  // KEY-----"; the key is not decoded here.
  if (credential.privateKey.find("PRIVATE KEY-----") == std::string::npos) {
    return Error(errc::kParse, "service-account credential: \"private_key\" is not a PEM private key");
  }
  Log::AddSecret(credential.privateKey);
  return credential;
}

Result<ServiceAccountCredential> ServiceAccountCredential::ReadFile(const std::string& path) {
  // A key file is a few kilobytes.
  Result<std::string> text = ReadFileSafely(path, 1 << 20);
  if (!text.Ok()) {
    // Every read failure becomes kIo, whatever its original code.
    return Error(errc::kIo, "cannot read the service-account credential \"" + path + "\": " + text.GetError().message);
  }
  return Parse(text.Value());
}

}  // namespace quarvel
