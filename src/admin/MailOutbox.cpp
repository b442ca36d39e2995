#include "admin/MailOutbox.h"

#include <algorithm>
#include <random>

#include "platform/backend/App.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Dispatcher.h"
#include "platform/core/Log.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Time.h"

namespace quarvel {

std::shared_ptr<MailOutbox> MailOutbox::open_;

namespace {

using SystemClock = std::chrono::system_clock;

constexpr const char* kPending = "pending";
constexpr const char* kSending = "sending";
constexpr const char* kSent = "sent";
constexpr const char* kFailed = "failed";
constexpr auto kMarkWait = std::chrono::seconds(10);

Timestamp ToTimestamp(SystemClock::time_point at) {
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
  Timestamp stamp;
  stamp.seconds = nanos / 1'000'000'000;
  stamp.nanos = static_cast<std::int32_t>(nanos % 1'000'000'000);
  if (stamp.nanos < 0) {
    stamp.nanos += 1'000'000'000;
    stamp.seconds -= 1;
  }
  return stamp;
}

SystemClock::time_point FromTimestamp(const Timestamp& stamp) {
  return SystemClock::time_point(std::chrono::duration_cast<SystemClock::duration>(
      std::chrono::seconds(stamp.seconds) + std::chrono::nanoseconds(stamp.nanos)));
}

// 128 random bits as hex: the message's document id and the left part of its Message-ID.
std::string NewMessageKey() {
  static std::mutex mutex;
  static std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  std::lock_guard lock(mutex);
  std::string key;
  for (int half = 0; half < 2; ++half) {
    const std::uint64_t bits = generator();
    for (int shift = 60; shift >= 0; shift -= 4) key += "0123456789abcdef"[(bits >> shift) & 15];
  }
  return key;
}

std::string MessageIdFor(const std::string& key, const std::string& sender) {
  const std::size_t at = sender.rfind('@');
  std::string domain = at == std::string::npos ? std::string() : sender.substr(at + 1);
  const bool plain = !domain.empty() && std::all_of(domain.begin(), domain.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
  return "<" + key + "@" + (plain ? domain : std::string("localhost")) + ">";
}

std::string Failure(const Task<void>& task) {
  return task.IsFaulted() ? task.GetError().message : std::string("cancelled");
}

}  // namespace

MailOutbox::MailOutbox(Options options) : options_(std::move(options)) {
  if (!options_.smtp) options_.smtp = [] { return CurrentSettings::Get().smtp; };
  if (!options_.utcNow) {
    const SystemClock::time_point start = SystemClock::now();
    const double engineStart = Time::unscaledTimeAsDouble();
    options_.utcNow = [start, engineStart] {
      const std::chrono::duration<double> since(Time::unscaledTimeAsDouble() - engineStart);
      return start + std::chrono::duration_cast<SystemClock::duration>(since);
    };
  }
}

std::shared_ptr<MailOutbox> MailOutbox::Open() {
  if (open_) return open_;
  Options options;
  options.documents = Backend::Default().documents;
  if (!options.documents) return nullptr;
  open_ = std::make_shared<MailOutbox>(std::move(options));
  FrameSystems::Register(
      FramePhase::AfterUpdate, "admin.mail_outbox",
      [](float) {
        if (open_) open_->Poll();
      },
      [] { open_.reset(); });
  return open_;
}

SystemClock::time_point MailOutbox::Now() const { return options_.utcNow(); }

std::chrono::seconds MailOutbox::Backoff(std::int64_t attempts) const {
  std::chrono::seconds delay = options_.firstRetry;
  for (std::int64_t i = 1; i < attempts && delay < options_.longestRetry; ++i) delay *= 2;
  return std::min(delay, options_.longestRetry);
}

DocumentReference MailOutbox::Message(const std::string& id) const {
  return DocumentReference(options_.documents, ResourcePath({kCollection, id}));
}

Task<void> MailOutbox::Enqueue(MailMessage message) {
  const std::string id = NewMessageKey();
  message.messageId = MessageIdFor(id, options_.smtp().account);
  const SystemClock::time_point now = Now();
  FieldMap fields{{"subject", Value(message.subject)},     {"body", Value(message.body)},
                  {"messageId", Value(message.messageId)}, {"state", Value(kPending)},
                  {"queuedAt", Value(ToTimestamp(now))},   {"attempts", Value(0)}};
  std::weak_ptr<MailOutbox> weak = weak_from_this();
  return Message(id)
      .Set(std::move(fields))
      .ContinueWithOnMainThread([weak, id, message, now](const Task<void>& stored) {
        std::shared_ptr<MailOutbox> self = weak.lock();
        if (!stored.IsCompletedSuccessfully()) {
          // Better once now than never: the notice goes out straight away, without retries.
          Log::Error("Email error: the notice could not be kept in the outbox ({}); it is sent once now",
                     Failure(stored));
          (void)Smtp::SendAsync(self ? self->options_.smtp() : CurrentSettings::Get().smtp, message,
                                [](const Status& sent) {
                                  if (!sent.Ok()) Log::Error("Email error: {}", sent.GetError().message);
                                });
          return Task<void>::FromError(stored.IsFaulted() ? stored.GetError() : Error(errc::kUnknown, "cancelled"));
        }
        if (self)
          self->entries_[id] = Entry{message.subject, message.body, message.messageId, now, now, 0, false, {}, false};
        return Task<void>::Done();
      });
}

void MailOutbox::Poll() {
  if (busy_) return;
  const SystemClock::time_point now = Now();
  if (now >= nextLoadAt_) {
    Load();
    return;
  }
  auto due = std::min_element(entries_.begin(), entries_.end(),
                              [](const auto& a, const auto& b) { return a.second.dueAt < b.second.dueAt; });
  if (due == entries_.end() || due->second.dueAt > now) return;
  const std::string id = due->first;
  if (due->second.delivered) {
    MarkSent(id);
  } else {
    Claim(id);
  }
}

void MailOutbox::Load() {
  busy_ = true;
  std::weak_ptr<MailOutbox> weak = weak_from_this();
  (void)Unsent(options_.documents).ContinueWithOnMainThread([weak](const Task<QuerySnapshot>& read) {
    std::shared_ptr<MailOutbox> self = weak.lock();
    if (!self) return;
    self->busy_ = false;
    const SystemClock::time_point now = self->Now();
    if (!read.IsCompletedSuccessfully()) {
      Log::Warning("the mail outbox could not be read: {}", read.IsFaulted() ? read.GetError().message : "cancelled");
      self->nextLoadAt_ = now + self->options_.firstRetry;
      return;
    }
    for (const DocumentSnapshot& document : read.Result()) {
      if (!self->entries_.contains(document.Id())) self->Take(document, now);
    }
    self->nextLoadAt_ = now + self->options_.reloadEvery;
  });
}

void MailOutbox::Take(const DocumentSnapshot& document, SystemClock::time_point now) {
  const std::optional<std::string> subject = document.GetString("subject");
  const std::optional<std::string> body = document.GetString("body");
  const std::optional<std::string> messageId = document.GetString("messageId");
  const std::optional<std::string> state = document.GetString("state");
  const Value* queuedAt = document.Get("queuedAt");
  if (!subject || !body || !messageId || !state || queuedAt == nullptr || !queuedAt->IsTimestamp()) {
    Log::Warning("mail outbox message {} is not readable and is left alone", document.Id());
    return;
  }
  Entry entry{*subject,   *body,
              *messageId, FromTimestamp(*queuedAt->AsTimestamp()),
              now,        document.GetInteger("attempts").value_or(0),
              false,      document.GetString("lastError").value_or(""),
              false};
  if (*state == kSending) {
    // An attempt under way elsewhere, or one cut short: taken again once its claim is stale.
    entry.claimedElsewhere = true;
    const Value* claimedAt = document.Get("claimedAt");
    const SystemClock::time_point claimed =
        claimedAt != nullptr && claimedAt->IsTimestamp() ? FromTimestamp(*claimedAt->AsTimestamp()) : now;
    entry.dueAt = std::max(now, claimed + options_.lease);
  }
  entries_[document.Id()] = std::move(entry);
}

void MailOutbox::Claim(const std::string& id) {
  Entry& known = entries_.at(id);
  if (!known.claimedElsewhere) {
    // Whoever changed the message since it was last seen "pending" claimed the next attempt
    // first, so the claim fails and the message is read again.
    CommitClaim(id, Now() - known.queuedAt >= options_.giveUpAfter);
    return;
  }
  // Last seen claimed by another sender, which may have sent it since without a further claim.
  busy_ = true;
  std::weak_ptr<MailOutbox> weak = weak_from_this();
  (void)Message(id).Get().ContinueWithOnMainThread([weak, id](const Task<DocumentSnapshot>& read) {
    std::shared_ptr<MailOutbox> self = weak.lock();
    if (!self) return;
    self->busy_ = false;
    if (!self->entries_.contains(id)) return;
    if (!read.IsCompletedSuccessfully()) {
      self->Retry(id, self->options_.firstRetry);
      return;
    }
    const SystemClock::time_point now = self->Now();
    const std::optional<std::string> state = read.Result().GetString("state");
    self->entries_.erase(id);
    if (state != kPending && state != kSending) return;  // sent, given up or gone
    self->Take(read.Result(), now);
    Entry& entry = self->entries_.at(id);
    if (entry.dueAt > now) return;  // another sender's claim is still fresh
    self->CommitClaim(id, now - entry.queuedAt >= self->options_.giveUpAfter);
  });
}

void MailOutbox::CommitClaim(const std::string& id, bool giveUp) {
  busy_ = true;
  Entry& entry = entries_.at(id);
  const std::int64_t attempt = entry.attempts + 1;
  const Timestamp now = ToTimestamp(Now());
  if (giveUp && entry.lastError.empty()) entry.lastError = "no attempt got through";
  FieldUpdates updates{{FieldPath("state"), Value(giveUp ? kFailed : kSending)},
                       {FieldPath("attempts"), Value(attempt)},
                       {FieldPath("claimedAt"), Value(now)}};
  if (giveUp) updates.emplace_back(FieldPath("lastError"), Value(entry.lastError));
  DocumentReference claim(options_.documents, ResourcePath({kCollection, id, "attempts", std::to_string(attempt)}));
  std::weak_ptr<MailOutbox> weak = weak_from_this();
  (void)options_.documents->Batch()
      .Create(claim, FieldMap{{"claimedAt", Value(now)}})
      .Update(Message(id), std::move(updates))
      .Commit()
      .ContinueWithOnMainThread([weak, id, attempt, giveUp](const Task<void>& claimed) {
        std::shared_ptr<MailOutbox> self = weak.lock();
        if (!self) return;
        self->busy_ = false;
        if (!self->entries_.contains(id)) return;
        if (claimed.IsCompletedSuccessfully()) {
          if (giveUp) {
            const Entry& given = self->entries_.at(id);
            Log::Error("Email error: the notice {} was not sent within a day of being queued and is given up: {}",
                       given.messageId, given.lastError);
            self->entries_.erase(id);
            return;
          }
          self->entries_.at(id).attempts = attempt;
          self->Send(id);
          return;
        }
        const int code = claimed.IsFaulted() ? claimed.GetError().code : 0;
        if (code == static_cast<int>(DocumentError::AlreadyExists)) {
          self->entries_.at(id).claimedElsewhere = true;  // another sender took this attempt: read it again
          self->Retry(id, std::chrono::seconds(0));
        } else if (code == static_cast<int>(DocumentError::NotFound)) {
          self->entries_.erase(id);
        } else {
          Log::Warning("mail outbox message {} could not be claimed: {}", id, Failure(claimed));
          self->Retry(id, self->options_.firstRetry);
        }
      });
}

void MailOutbox::Send(const std::string& id) {
  busy_ = true;
  const Entry& entry = entries_.at(id);
  MailMessage message{entry.subject, entry.body, entry.messageId};
  std::shared_ptr<DocumentStore> documents = options_.documents;
  const ResourcePath path({kCollection, id});
  std::weak_ptr<MailOutbox> weak = weak_from_this();
  // The outcome is stored from the mail thread before the send's task ends, so that quitting
  // (which waits for mails under way) cannot drop it: "sent" once the server accepted the mail,
  // else "pending" again, to be taken at once by the next run. The main thread hears of it from
  // there too, so whoever waited for the mails under way finds it queued.
  (void)Smtp::SendAsync(options_.smtp(), std::move(message), [documents, path, weak, id](const Status& sent) {
    FieldUpdates outcome{{FieldPath("state"), Value(sent.Ok() ? kSent : kPending)}};
    if (sent.Ok()) {
      outcome.emplace_back(FieldPath("sentAt"), Value(Timestamp::Now()));
    } else {
      outcome.emplace_back(FieldPath("lastError"), Value(sent.GetError().message));
    }
    Task<void> mark = documents->UpdateDocument(path, std::move(outcome));
    const bool marked = mark.WaitFor(kMarkWait) && mark.IsCompletedSuccessfully();
    MainThreadDispatcher::Post([weak, id, sent, marked] {
      if (std::shared_ptr<MailOutbox> self = weak.lock()) self->AfterSend(id, sent, marked);
    });
  });
}

void MailOutbox::AfterSend(const std::string& id, const Status& sent, bool marked) {
  busy_ = false;
  if (!entries_.contains(id)) return;
  Entry& entry = entries_.at(id);
  if (sent.Ok()) {
    Log::Info("notice {} sent", entry.messageId);
    if (marked) {
      entries_.erase(id);
    } else {
      entry.delivered = true;  // only the mark is tried again, never the mail
      Retry(id, options_.firstRetry);
    }
    return;
  }
  // Left "sending" when the store refused "pending": a later run takes it once the claim is stale.
  entry.lastError = sent.GetError().message;
  Log::Error("Email error: {}", entry.lastError);
  Retry(id, Backoff(entry.attempts));
}

void MailOutbox::MarkSent(const std::string& id) {
  busy_ = true;
  std::weak_ptr<MailOutbox> weak = weak_from_this();
  (void)Message(id)
      .Update(FieldUpdates{{FieldPath("state"), Value(kSent)}, {FieldPath("sentAt"), Value(Timestamp::Now())}})
      .ContinueWithOnMainThread([weak, id](const Task<void>& marked) {
        std::shared_ptr<MailOutbox> self = weak.lock();
        if (!self) return;
        self->busy_ = false;
        if (marked.IsCompletedSuccessfully()) {
          self->entries_.erase(id);
        } else {
          self->Retry(id, self->options_.firstRetry);
        }
      });
}

void MailOutbox::Retry(const std::string& id, std::chrono::seconds delay) {
  auto found = entries_.find(id);
  if (found == entries_.end()) return;
  Entry& entry = found->second;
  const SystemClock::time_point next = Now() + delay;
  // Never past the day: the give-up comes when it is due, not an hour later.
  entry.dueAt = entry.delivered ? next : std::min(next, entry.queuedAt + options_.giveUpAfter);
}

Task<QuerySnapshot> MailOutbox::Unsent(const std::shared_ptr<DocumentStore>& documents) {
  // Both reads are asked for here, on the caller's thread, so that whoever waits for the store to
  // settle waits for both; the continuations hold no store.
  CollectionReference collection = documents->Collection(kCollection);
  Task<QuerySnapshot> pending = collection.WhereEqualTo("state", Value(kPending)).Get();
  Task<QuerySnapshot> sending = collection.WhereEqualTo("state", Value(kSending)).Get();
  return pending.ContinueWith([sending](const Task<QuerySnapshot>& first) {
    return sending.ContinueWith([first](const Task<QuerySnapshot>& second) {
      for (const Task<QuerySnapshot>* read : {&first, &second}) {
        if (!read->IsCompletedSuccessfully()) {
          return Task<QuerySnapshot>::FromError(read->IsFaulted() ? read->GetError()
                                                                  : Error(errc::kUnknown, "cancelled"));
        }
      }
      std::vector<DocumentSnapshot> both = first.Result().Documents();
      both.insert(both.end(), second.Result().begin(), second.Result().end());
      return Task<QuerySnapshot>::FromResult(QuerySnapshot(std::move(both)));
    });
  });
}

Task<std::size_t> MailOutbox::CountPending(const std::shared_ptr<DocumentStore>& documents) {
  if (!documents) return Task<std::size_t>::FromError(Error(errc::kInvalidArgument, "no document store"));
  return Unsent(documents).ContinueWith([](const Task<QuerySnapshot>& read) {
    if (!read.IsCompletedSuccessfully()) {
      return Task<std::size_t>::FromError(read.IsFaulted() ? read.GetError() : Error(errc::kUnknown, "cancelled"));
    }
    return Task<std::size_t>::FromResult(read.Result().Size());
  });
}

}  // namespace quarvel
