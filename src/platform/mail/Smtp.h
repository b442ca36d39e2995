// SMTP submission over libcurl: one plain-text mail to one recipient, on the submission port
// with STARTTLS required (never opportunistic), the server's chain and host name verified
// against the system's store or a configured CA file, and AUTH with the configured account.
// Sending runs on a worker thread of its own that outlives scenes; at engine shutdown the mails
// still on their way get a bounded wait. Nothing here logs the password or the transfer.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Settings.h"
#include "platform/core/Task.h"

namespace quarvel {

struct MailMessage {
  std::string subject;  // UTF-8; sent as an RFC 2047 encoded word
  std::string body;     // UTF-8 plain text; line feeds become CRLF on the wire
  // The Message-ID header, "<left@right>": the same id on every attempt of one message lets the
  // receiving mailbox tell a repeat from a new mail. Empty: a random one.
  std::string messageId;
};

class Smtp {
 public:
  // The whole message as it goes on the wire (headers and base64 body, CRLF line ends). The
  // sender and recipient come from the settings and must be plain addresses; a given message id
  // must be one "<left@right>" of printable characters without blanks.
  [[nodiscard]] static Result<std::string> Compose(const Settings::Smtp& smtp, const MailMessage& message);
  // Submits the mail and blocks until the server accepted or refused it (or a timeout). Never
  // sends credentials or the mail over a connection that is not TLS-protected and verified.
  [[nodiscard]] static Status Send(const Settings::Smtp& smtp, const MailMessage& message);
  // Starts Send on a thread of its own and returns at once. `whenSent` (may be empty) gets the
  // outcome on that thread, before the task ends there with it.
  static Task<void> SendAsync(Settings::Smtp smtp, MailMessage message,
                              std::function<void(const Status&)> whenSent = {});
  // Waits until every mail started so far has ended, or `timeout` passed; gives whether they did.
  static bool WaitForPending(std::chrono::milliseconds timeout);

 private:
  static std::mutex pendingMutex_;
  static std::vector<Task<void>> pending_;
};

}  // namespace quarvel
