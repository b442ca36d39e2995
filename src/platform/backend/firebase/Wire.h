// The hosted services' wire forms: the typed value encoding of the document database, and the
// decoders of every answer the hosted backend reads (sign-in, token refresh, account look-up,
// documents, query results, commits, OAuth tokens, storage listings, error bodies). Pure
// functions on text and values, any thread; a decoder never throws and never trusts its input:
// anything malformed becomes an Error with a clear message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/Admin.h"
#include "platform/backend/BackendError.h"
#include "platform/backend/Documents.h"
#include "platform/backend/Value.h"
#include "platform/backend/firebase/Http.h"
#include "platform/core/Error.h"

namespace quarvel::firebase {

// What a sign-in, sign-up or token refresh hands back.
struct SignInTokens {
  std::string uid;
  std::string email;
  std::string displayName;
  std::string idToken;
  std::string refreshToken;
  std::int64_t expiresInSeconds = 3600;
};

struct OAuthToken {
  std::string accessToken;
  std::int64_t expiresInSeconds = 3600;
};

struct StorageListPage {
  std::vector<std::string> names;
  std::string nextPageToken;
};

// ---- values and documents

// "2026-01-02T03:04:05.123456Z" (also with an offset instead of Z); digits past microseconds cut.
[[nodiscard]] std::optional<Timestamp> ParseTimestamp(std::string_view text);
// The JSON text of one value, e.g. {"integerValue":"42"}.
[[nodiscard]] std::string EncodeValue(const Value& value);
// {"<key>": <value>, ...}: the "fields" member of a document.
[[nodiscard]] std::string EncodeFields(const FieldMap& fields);

// Splits a full document name ("projects/p/databases/(default)/documents/a/b") into its path
// under the root `documentsRoot` ("projects/p/databases/(default)/documents").
[[nodiscard]] Result<ResourcePath> PathFromName(std::string_view name, std::string_view documentsRoot);

struct DecodedDocument {
  ResourcePath path;
  FieldMap fields;
};
[[nodiscard]] Result<DecodedDocument> DecodeDocument(std::string_view body, std::string_view documentsRoot);
// A runQuery answer: the documents in the order the server sent them.
[[nodiscard]] Result<std::vector<DecodedDocument>> DecodeQueryResults(std::string_view body,
                                                                      std::string_view documentsRoot);
// A commit answer: one write result per write sent.
[[nodiscard]] Status DecodeCommit(std::string_view body, std::size_t writeCount);
// The database's error body (or a bare status) as a DocumentError.
[[nodiscard]] Error DocumentFailure(const HttpResponse& response);

// ---- accounts

[[nodiscard]] Result<SignInTokens> DecodeSignIn(std::string_view body);
[[nodiscard]] Result<SignInTokens> DecodeRefresh(std::string_view body);
// accounts:lookup and accounts:query answers; none found gives an empty list.
[[nodiscard]] Result<std::vector<UserRecord>> DecodeUsers(std::string_view body);
// The authentication service's error body as an AuthError, mapped as the vendor's clients do
// (also when the body is no JSON at all: an HTML page, a proxy's text).
[[nodiscard]] Error AuthFailure(const HttpResponse& response);
// The code a server message names ("WEAK_PASSWORD : ..." is WeakPassword).
[[nodiscard]] AuthError AuthErrorFromMessage(std::string_view message, std::string_view reason = {});
[[nodiscard]] Result<OAuthToken> DecodeOAuthToken(std::string_view body);

// ---- storage

[[nodiscard]] Result<StorageListPage> DecodeStorageList(std::string_view body);
[[nodiscard]] Error StorageFailure(const HttpResponse& response, const std::string& objectPath);

// True for "application/json" with or without parameters.
[[nodiscard]] bool IsJsonContentType(std::string_view contentType);

}  // namespace quarvel::firebase
