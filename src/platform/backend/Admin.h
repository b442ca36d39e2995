// The administrative interface of the authentication service, opened with a service-account
// credential: create accounts, look them up by id or e-mail, delete them. Calls return Tasks that
// end on the service's own thread, completed with a UserRecord (a plain value the caller owns),
// faulted with a BackendError of AuthError codes (8 e-mail in use, 23 weak password, 11
// malformed e-mail, 14 no such account, 4 credential refused), or cancelled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/BackendError.h"
#include "platform/core/Error.h"
#include "platform/core/Task.h"

namespace quarvel {

struct UserRecord {
  std::string uid;
  std::string email;  // empty for an anonymous account
  std::string displayName;
  bool isAnonymous = false;
  bool disabled = false;
};

struct NewAccount {
  std::string email;
  std::string password;  // never logged
  std::string displayName;
};

// A service-account key document in the standard JSON key-file form. The private key is
// registered as a log secret when parsed.
struct ServiceAccountCredential {
  std::string type;  // "service_account"
  std::string projectId;
  std::string privateKeyId;
  std::string privateKey;
  std::string clientEmail;
  std::string clientId;
  std::string tokenUri;

  // Fails with a message naming the missing or mistyped field; never echoes the key.
  [[nodiscard]] static Result<ServiceAccountCredential> Parse(std::string_view jsonText);
  [[nodiscard]] static Result<ServiceAccountCredential> ReadFile(const std::string& path);
};

class AdminAuth {
 public:
  virtual ~AdminAuth() = default;
  [[nodiscard]] virtual Task<UserRecord> CreateUser(NewAccount account) = 0;
  [[nodiscard]] virtual Task<UserRecord> GetUser(std::string uid) = 0;
  // E-mail matched without regard to letter case.
  [[nodiscard]] virtual Task<UserRecord> GetUserByEmail(std::string email) = 0;
  [[nodiscard]] virtual Task<void> DeleteUser(std::string uid) = 0;
  // Every account, ordered by e-mail (anonymous accounts last).
  [[nodiscard]] virtual Task<std::vector<UserRecord>> ListUsers() = 0;
};

}  // namespace quarvel
