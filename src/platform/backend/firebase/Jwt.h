// The service-account assertion: an RS256 JWT signed with the credential's private key
// (OpenSSL), which the OAuth token endpoint exchanges for an access token. Pure functions, any
// thread; the key never appears in an error message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/backend/Admin.h"
#include "platform/core/Error.h"

namespace quarvel::firebase {

inline constexpr const char* kDefaultTokenUri = "https://oauth2.googleapis.com/token";
inline constexpr const char* kCloudPlatformScope = "https://www.googleapis.com/auth/cloud-platform";

[[nodiscard]] std::string Base64Url(std::string_view bytes);
[[nodiscard]] std::string Base64(std::string_view bytes);

// Whether OpenSSL reads the credential's private key (PKCS#8 or PKCS#1 PEM) as an RSA key.
[[nodiscard]] Status CheckPrivateKey(const ServiceAccountCredential& credential);

// header.claims.signature, with iss = client e-mail, aud = the token URI, iat = `nowSeconds`,
// exp = iat + 3600.
[[nodiscard]] Result<std::string> SignAssertion(const ServiceAccountCredential& credential, std::string_view scope,
                                                std::int64_t nowSeconds);

}  // namespace quarvel::firebase
