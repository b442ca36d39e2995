// A real SMTP submission server on loopback for the mail tests: Debian's aiosmtpd under the
// system Python, with STARTTLS and AUTH on a certificate of a CA made here with openssl (or, on
// request, a plain server without STARTTLS). Started in the constructor (unless asked not to),
// stopped in the destructor, and it may be stopped and started again on the same port in
// between; what it received is read from its folder. Header-only, for every test program.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Settings.h"
#include "support/TempFolder.h"

namespace quarvel::testing {

class SmtpServer {
 public:
  enum class Kind { StartTls = 0, Plain = 1 };
  static constexpr const char* kUser = "avisos@quarvel.example";
  static constexpr const char* kPassword = "abcd efgh ijkl mnop";

  enum class Launch { Now = 0, Later = 1 };

  explicit SmtpServer(Kind kind = Kind::StartTls, Launch launch = Launch::Now);
  ~SmtpServer();
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;

  // Starts the server on its port (the one its settings name); gives whether it listens.
  bool Start();
  // Stops it: connections to its port are refused until the next Start.
  void Stop();
  [[nodiscard]] bool Started() const { return pid_ > 0 && port_ > 0; }
  // Settings that reach this server and trust its CA.
  [[nodiscard]] Settings::Smtp SmtpSettings() const;
  [[nodiscard]] std::vector<std::string> Mails() const;  // raw messages, in arrival order
  [[nodiscard]] std::string AuthLog() const;
  [[nodiscard]] const std::filesystem::path& Folder() const { return folder_; }
  // A CA file that did not sign the server's certificate.
  [[nodiscard]] std::filesystem::path OtherCa() const { return folder_ / "other-ca.pem"; }

 private:
  std::filesystem::path folder_;
  Kind kind_ = Kind::StartTls;
  bool certificates_ = false;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Decodes a raw message with the system Python's mail parser: "subject\nbody".
[[nodiscard]] std::string DecodedSubjectAndBody(const std::string& rawMessage, const std::filesystem::path& scratch);

namespace smtpdetail {

inline const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace smtpdetail

inline SmtpServer::SmtpServer(Kind kind, Launch launch) : folder_(NewTempFolder("quarvel-smtp")), kind_(kind) {
  const std::string f = folder_.string();
  const std::string quiet = " > /dev/null 2>&1";
  certificates_ = smtpdetail::Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + f + "/ca.key' -out '" + f +
                                  "/ca.pem' -days 2 -subj '/CN=Quarvel Test CA'" + quiet) &&
                  smtpdetail::Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + f + "/other-ca.key' -out '" +
                                  f + "/other-ca.pem' -days 2 -subj '/CN=Another CA'" + quiet) &&
                  smtpdetail::Run("openssl req -newkey rsa:2048 -nodes -keyout '" + f + "/server.key' -out '" + f +
                                  "/server.csr' -subj '/CN=localhost'" + quiet) &&
                  smtpdetail::Run("printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > '" + f + "/ext.cnf'") &&
                  smtpdetail::Run("openssl x509 -req -in '" + f + "/server.csr' -CA '" + f + "/ca.pem' -CAkey '" + f +
                                  "/ca.key' -CAcreateserial -out '" + f + "/server.pem' -days 2 -extfile '" + f +
                                  "/ext.cnf'" + quiet);
  if (!certificates_) return;
  // A free port of loopback, kept for every start of this server.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port_ = ntohs(address.sin_port);
  }
  if (probe >= 0) close(probe);
  if (launch == Launch::Now) (void)Start();
}

inline bool SmtpServer::Start() {
  if (Started()) return true;
  if (!certificates_ || port_ <= 0) return false;
  const std::string f = folder_.string();
  std::error_code ignored;
  std::filesystem::remove(folder_ / "port", ignored);
  const std::string script = (smtpdetail::kSource / "tests/platform/mail/smtp_server.py").string();
  const std::string cert = f + "/server.pem";
  const std::string key = f + "/server.key";
  const std::string port = std::to_string(port_);
  pid_ = fork();
  if (pid_ == 0) {
    const std::string log = f + "/server.log";
    FILE* out = std::freopen(log.c_str(), "a", stdout);
    (void)out;
    dup2(fileno(stdout), fileno(stderr));
    if (kind_ == Kind::StartTls) {
      execl("/usr/bin/python3", "python3", script.c_str(), f.c_str(), "--cert", cert.c_str(), "--key", key.c_str(),
            "--user", kUser, "--password", kPassword, "--port", port.c_str(), static_cast<char*>(nullptr));
    } else {
      execl("/usr/bin/python3", "python3", script.c_str(), f.c_str(), "--user", kUser, "--password", kPassword,
            "--port", port.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  // The server writes its port once it listens (bounded: it starts in well under a second).
  for (int i = 0; i < 300; ++i) {
    if (std::filesystem::exists(folder_ / "port")) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Stop();
  return false;
}

inline void SmtpServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

inline SmtpServer::~SmtpServer() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

inline Settings::Smtp SmtpServer::SmtpSettings() const {
  Settings::Smtp smtp;
  smtp.host = "localhost";
  smtp.port = port_;
  smtp.account = kUser;
  smtp.password = kPassword;
  smtp.recipient = "cadastros@quarvel.example";
  smtp.caFile = (folder_ / "ca.pem").string();
  return smtp;
}

inline std::vector<std::string> SmtpServer::Mails() const {
  std::vector<std::string> mails;
  for (int i = 0; std::filesystem::exists(folder_ / ("mail-" + std::to_string(i) + ".eml")); ++i) {
    mails.push_back(smtpdetail::ReadAll(folder_ / ("mail-" + std::to_string(i) + ".eml")));
  }
  return mails;
}

inline std::string SmtpServer::AuthLog() const { return smtpdetail::ReadAll(folder_ / "auth.log"); }

inline std::string DecodedSubjectAndBody(const std::string& rawMessage, const std::filesystem::path& scratch) {
  const auto in = scratch / "decode-in.eml";
  const auto out = scratch / "decode-out.txt";
  std::ofstream(in, std::ios::binary) << rawMessage;
  const std::string command =
      "/usr/bin/python3 -c \"import email, email.policy, sys; "
      "m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default); "
      "open(sys.argv[2], 'w', encoding='utf-8').write(str(m['subject']) + chr(10) + m.get_content())\" '" +
      in.string() + "' '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) return "<undecodable>";
  return smtpdetail::ReadAll(out);
}

}  // namespace quarvel::testing
