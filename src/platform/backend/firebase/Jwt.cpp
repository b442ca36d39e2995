/*
 * Builds the signed assertion that a service account trades for an access token, along with the
 * two base64 forms. CheckPrivateKey and SignAssertion both load the key through ReadKey on each
 * call, so no key is cached or shared between threads. SignAssertion joins the encoded header and
 * claims, signs exactly that text and appends the signature. In the browser build ReadKey fails,
 * so both functions return its error.
 */
#include "platform/backend/firebase/Jwt.h"

#ifndef __EMSCRIPTEN__
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#endif
#include <memory>
#include <nlohmann/json.hpp>

namespace quarvel::firebase {

namespace {

#ifdef __EMSCRIPTEN__
// Service-account keys sign on the desktop tools and servers; a page never holds one.
struct Key {};
Result<Key> ReadKey(const ServiceAccountCredential& /*credential*/) {
  return Error(errc::kNotFound, "service-account keys are not used in the browser");
}
#else
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// The key must be RSA because SignAssertion writes RS256 into the header whatever it is given; an
// elliptic-curve key would produce a signature that contradicts the header.
Result<Key> ReadKey(const ServiceAccountCredential& credential) {
  // The memory BIO reads the credential's bytes in place; the parsed key does not depend on it, so
  // it is freed right after the read, before the result is tested.
  BIO* bio = BIO_new_mem_buf(credential.privateKey.data(), static_cast<int>(credential.privateKey.size()));
  if (bio == nullptr) return Error(errc::kUnknown, "out of memory reading the service-account key");
  Key key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  if (!key) return Error(errc::kParse, "the service-account private key cannot be read");
  if (EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) {
    return Error(errc::kParse, "the service-account private key is not an RSA key");
  }
  return key;
}
#endif

// Turns three bytes into four characters: "Man" gives "TWFu" in both alphabets. One leftover byte
// gives two characters and two give three, so "M" is "TQ==" in the standard form and "TQ" in the
// URL form, which drops the padding.
std::string Encode64(std::string_view bytes, bool url) {
  static constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  static constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const char* alphabet = url ? kUrl : kStandard;
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Bytes pass through unsigned char first, since a negative char would spread its sign over the
    // other bits of `n`.
    const auto n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                   static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const auto n =
        (static_cast<unsigned char>(bytes[i]) << 16) | (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    if (two) out += alphabet[(n >> 6) & 63];
    if (!url) out += two ? "=" : "==";
  }
  return out;
}

}  // namespace

std::string Base64Url(std::string_view bytes) { return Encode64(bytes, true); }
std::string Base64(std::string_view bytes) { return Encode64(bytes, false); }

Status CheckPrivateKey(const ServiceAccountCredential& credential) {
  Result<Key> key = ReadKey(credential);
  if (!key.Ok()) return key.GetError();
  return OkStatus();
}

Result<std::string> SignAssertion(const ServiceAccountCredential& credential, std::string_view scope,
                                  std::int64_t nowSeconds) {
  Result<Key> key = ReadKey(credential);
  if (!key.Ok()) return key.GetError();
#ifdef __EMSCRIPTEN__
  (void)scope, (void)nowSeconds;
  return Error(errc::kNotFound, "service-account keys are not used in the browser");
#else
  const std::string audience = credential.tokenUri.empty() ? kDefaultTokenUri : credential.tokenUri;
  nlohmann::json header = {{"alg", "RS256"}, {"typ", "JWT"}};
  if (!credential.privateKeyId.empty()) header["kid"] = credential.privateKeyId;
  const nlohmann::json claims = {{"iss", credential.clientEmail},
                                 {"scope", std::string(scope)},
                                 {"aud", audience},
                                 {"iat", nowSeconds},
                                 {"exp", nowSeconds + 3600}};
  // Base64url output holds no dot, so the dots split the parts unambiguously. The signature covers
  // this encoded text, so the same string has to be returned.
  const std::string signingInput = Base64Url(header.dump()) + "." + Base64Url(claims.dump());
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  std::size_t length = 0;
  // Without an output buffer, EVP_DigestSign just reports the size to allocate: 256 bytes for a
  // 2048-bit key. A null context stops the chain before it is used.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.Value().get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(signingInput.data()),
                     signingInput.size()) != 1) {
    return Error(errc::kUnknown, "cannot sign the service-account assertion");
  }
  std::string signature(length, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size()) != 1) {
    return Error(errc::kUnknown, "cannot sign the service-account assertion");
  }
  // The second call stores the size really written in `length`, which may be below the reported
  // maximum.
  signature.resize(length);
  return signingInput + "." + Base64Url(signature);
#endif
}

}  // namespace quarvel::firebase
