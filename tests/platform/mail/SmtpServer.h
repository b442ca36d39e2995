// A real SMTP submission server on loopback for the mail tests: Debian's aiosmtpd under the
// system Python, with STARTTLS and AUTH on a certificate of a CA made here with openssl (or, on
// request, a plain server without STARTTLS). Started in the constructor, stopped in the
// destructor; what it received is read from its folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Settings.h"

namespace quarvel::testing {

class SmtpServer {
 public:
  enum class Kind { StartTls = 0, Plain = 1 };
  static constexpr const char* kUser = "avisos@quarvel.example";
  static constexpr const char* kPassword = "abcd efgh ijkl mnop";

  explicit SmtpServer(Kind kind = Kind::StartTls);
  ~SmtpServer();
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;

  [[nodiscard]] bool Started() const { return port_ > 0; }
  // Settings that reach this server and trust its CA.
  [[nodiscard]] Settings::Smtp SmtpSettings() const;
  [[nodiscard]] std::vector<std::string> Mails() const;  // raw messages, in arrival order
  [[nodiscard]] std::string AuthLog() const;
  [[nodiscard]] const std::filesystem::path& Folder() const { return folder_; }
  // A CA file that did not sign the server's certificate.
  [[nodiscard]] std::filesystem::path OtherCa() const { return folder_ / "other-ca.pem"; }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Decodes a raw message with the system Python's mail parser: "subject\nbody".
[[nodiscard]] std::string DecodedSubjectAndBody(const std::string& rawMessage, const std::filesystem::path& scratch);

}  // namespace quarvel::testing
