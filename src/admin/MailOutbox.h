// The outbox of the kiosk's notice mails, kept in the backend's documents (`mail_outbox/ID`), so
// that a notice outlives an SMTP server that is down and a restart of the app. A message is
// stored first ("pending"), then sent on the mail thread with a Message-ID made from its id, and
// retried with exponential back-off (30 s doubling up to an hour) until it is sent or a day has
// passed since it was queued; then it is given up ("failed") with an error in the log.
//
// Delivery is at least once, with one Message-ID for every attempt of a message. Before each
// attempt the message is claimed: a batch creates `mail_outbox/ID/attempts/N`, N one more than
// the attempts last seen (it fails when another sender, another run on the same store or another
// device on the hosted one, took attempt N since), and marks the message "sending" (the give-up
// is claimed the same way, as "failed"); a message last seen under another sender's claim is
// read again first. Once the server accepted the mail it is marked "sent", and a failed attempt
// puts it back to "pending". An attempt that was
// cut short (the app killed or quit during the send) leaves the message "sending": it is taken
// again once the claim is older than any send can take (the lease, 5 minutes), since the app
// cannot know whether the server got it. Only a stop between the server's acceptance and the
// "sent" mark (a few milliseconds) sends a message twice, and the repeat carries the same
// Message-ID, by which mailboxes recognise it; a notice that is never sent would be lost for good.
//
// Main thread: one outbox per run (Open), ticked every frame on the engine's clock; the mail
// thread only stores an attempt's outcome. The SMTP settings are read at each attempt and never
// stored; what is stored of a message is its subject, body and Message-ID.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/backend/Documents.h"
#include "platform/mail/Smtp.h"

namespace quarvel {

class MailOutbox : public std::enable_shared_from_this<MailOutbox> {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  static constexpr const char* kCollection = "mail_outbox";

  struct Options {
    std::shared_ptr<DocumentStore> documents;
    // The settings each attempt sends with; empty: the app's current settings.
    std::function<Settings::Smtp()> smtp;
    // UTC now; empty: the time of creation advanced by the engine's clock (virtual in headless runs).
    Clock utcNow;
    std::chrono::seconds firstRetry{30};
    std::chrono::seconds longestRetry{3600};
    std::chrono::seconds giveUpAfter{24 * 3600};
    std::chrono::seconds lease{300};        // a "sending" claim older than this was cut short
    std::chrono::seconds reloadEvery{600};  // messages another run queued are picked up this often
  };

  explicit MailOutbox(Options options);

  // The run's outbox on the default backend's documents, made (and its pending messages read)
  // on the first call; none without a backend. Dropped by the engine's shutdown.
  static std::shared_ptr<MailOutbox> Open();

  // Stores the message and sends it at the next frame. When it cannot be stored it is sent once
  // straight away. The task ends on the main thread with whether it was stored.
  Task<void> Enqueue(MailMessage message);
  // One step of the schedule; the frame does this for the run's outbox.
  void Poll();

  // Messages of the store not sent yet and not given up ("pending" or "sending").
  [[nodiscard]] static Task<std::size_t> CountPending(const std::shared_ptr<DocumentStore>& documents);

 private:
  struct Entry {
    std::string subject;
    std::string body;
    std::string messageId;
    std::chrono::system_clock::time_point queuedAt;
    std::chrono::system_clock::time_point dueAt;
    std::int64_t attempts = 0;
    bool delivered = false;  // the server accepted it; the "sent" mark is still to be stored
    std::string lastError;
    bool claimedElsewhere = false;  // last seen "sending" under a claim not of this run
  };

  // The messages "pending" and "sending", in one snapshot.
  [[nodiscard]] static Task<QuerySnapshot> Unsent(const std::shared_ptr<DocumentStore>& documents);
  [[nodiscard]] std::chrono::system_clock::time_point Now() const;
  [[nodiscard]] std::chrono::seconds Backoff(std::int64_t attempts) const;
  [[nodiscard]] DocumentReference Message(const std::string& id) const;
  void Load();
  void Take(const DocumentSnapshot& document, std::chrono::system_clock::time_point now);
  void Claim(const std::string& id);
  void CommitClaim(const std::string& id, bool giveUp);
  void Send(const std::string& id);
  void AfterSend(const std::string& id, const Status& sent, bool marked);
  void MarkSent(const std::string& id);
  void Retry(const std::string& id, std::chrono::seconds delay);

  Options options_;
  std::map<std::string, Entry> entries_;
  std::chrono::system_clock::time_point nextLoadAt_{};
  bool busy_ = false;  // one store or SMTP step at a time
  static std::shared_ptr<MailOutbox> open_;
};

}  // namespace quarvel
