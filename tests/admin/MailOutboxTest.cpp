// The mail outbox against a real SMTP server on loopback, on the virtual clock of a headless
// engine over an embedded backend: a server that is down and comes back, restarts of the app
// (with a message left pending, one whose send was cut short and one already sent), a store that
// refuses the "sent" mark, the back-off schedule and the give-up after a day.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "admin/MailOutbox.h"
#include "platform/backend/App.h"
#include "platform/backend/faults/Faults.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Log.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/Time.h"
#include "platform/mail/SmtpServer.h"
#include "support/TempFolder.h"

namespace quarvel::testing {
namespace {

const MailMessage kNotice{
    "Novo usuário cadastrado", "Novo usuário cadastrado.\nnome: José Ñandú \nemail: jose@x.example", {}};

// One run of the app on a data folder: a headless engine, the embedded backend (behind a fault
// plan) and the run's outbox. Destroying it is the app's end; a new one on the folder a restart.
class AppRun {
 public:
  AppRun(const std::filesystem::path& folder, const Settings::Smtp& smtp) {
    runner_ = std::make_unique<HeadlessRunner>();
    backend_ = LocalBackend::Create(LocalBackendOptions::InDataFolder(folder));
    Settings settings;
    settings.smtp = smtp;
    CurrentSettings::Install(settings);
    Backend::SetDefault(WithFaults(backend_->Services(), plan));
    outbox = MailOutbox::Open();
  }
  ~AppRun() {
    plan->Clear();
    runner_.reset();  // the engine's end drops the outbox and waits for mails under way
    Backend::ResetDefault();
    (void)backend_->Flush().WaitFor(std::chrono::seconds(5));
    backend_.reset();
    CurrentSettings::Install({});
  }
  AppRun(const AppRun&) = delete;
  AppRun& operator=(const AppRun&) = delete;

  // Frames of `dt` until `seconds` of virtual time passed. Each frame starts once the mail sent
  // so far and the store's work have ended, so the outcome is the same on any machine.
  void Advance(double seconds, float dt = 1.0f) {
    const double end = Time::unscaledTimeAsDouble() + seconds - 1e-6;
    while (Time::unscaledTimeAsDouble() < end) Frame(dt);
  }
  bool Until(const std::function<bool()>& condition, double seconds, float dt = 1.0f) {
    const double end = Time::unscaledTimeAsDouble() + seconds;
    while (!condition()) {
      if (Time::unscaledTimeAsDouble() >= end) return false;
      Frame(dt);
    }
    return true;
  }
  void Frame(float dt) {
    (void)Smtp::WaitForPending(std::chrono::seconds(30));
    (void)backend_->Flush().WaitFor(std::chrono::seconds(5));
    if (eachFrame) eachFrame();
    runner_->Step(1, dt);
  }

  std::size_t Pending() {
    auto count = MailOutbox::CountPending(backend_->Services().documents);
    count.Wait();
    EXPECT_TRUE(count.IsCompletedSuccessfully());
    return count.IsCompletedSuccessfully() ? count.Result() : 999;
  }
  // The outbox's messages as stored, past the fault plan.
  std::vector<DocumentSnapshot> Stored() {
    auto read = backend_->Services().documents->Collection(MailOutbox::kCollection).Get();
    read.Wait();
    return read.IsCompletedSuccessfully() ? read.Result().Documents() : std::vector<DocumentSnapshot>{};
  }
  void Put(const std::string& id, FieldMap fields) {
    auto written = DocumentReference(backend_->Services().documents, ResourcePath({MailOutbox::kCollection, id}))
                       .Set(std::move(fields));
    written.Wait();
    ASSERT_TRUE(written.IsCompletedSuccessfully());
  }

  std::shared_ptr<FaultPlan> plan = std::make_shared<FaultPlan>();
  std::shared_ptr<MailOutbox> outbox;
  std::function<void()> eachFrame;  // before each frame, once the mail and the store are idle

 private:
  std::unique_ptr<HeadlessRunner> runner_;
  std::shared_ptr<LocalBackend> backend_;
};

std::string Header(const std::string& mail, const std::string& name) {
  const std::size_t at = mail.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  const std::size_t start = at + name.size() + 4;
  return mail.substr(start, mail.find("\r\n", start) - start);
}

std::string State(const DocumentSnapshot& message) { return message.GetString("state").value_or("<none>"); }

// A message as a run leaves it in the store.
FieldMap StoredMessage(const std::string& messageId, const std::string& state, Timestamp queuedAt,
                       std::int64_t attempts) {
  return FieldMap{{"subject", Value(kNotice.subject)}, {"body", Value(kNotice.body)},
                  {"messageId", Value(messageId)},     {"state", Value(state)},
                  {"queuedAt", Value(queuedAt)},       {"attempts", Value(attempts)},
                  {"claimedAt", Value(queuedAt)}};
}

class MailOutboxTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Started() || server.Start()) << "python3-aiosmtpd did not start"; }
  std::filesystem::path folder = NewTempFolder("quarvel-outbox");
  SmtpServer server{SmtpServer::Kind::StartTls, SmtpServer::Launch::Later};
  LogCapture log;
};

TEST_F(MailOutboxTest, AServerThatIsDownAndComesBackGetsTheNoticeOnce) {
  server.Stop();
  AppRun run(folder, server.SmtpSettings());
  auto queued = run.outbox->Enqueue(kNotice);
  ASSERT_TRUE(run.Until([&] { return log.Contains(LogLevel::Error, "Email error: "); }, 10));
  EXPECT_TRUE(queued.IsCompletedSuccessfully());
  EXPECT_EQ(run.Pending(), 1u);

  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(run.Until([&] { return !server.Mails().empty(); }, 60));
  run.Advance(3 * 3600, 60.0f);  // long after: nothing more goes out
  const auto mails = server.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(DecodedSubjectAndBody(mails[0], folder),
            "Novo usuário cadastrado\nNovo usuário cadastrado.\r\nnome: José Ñandú \r\nemail: jose@x.example");
  const auto stored = run.Stored();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(State(stored[0]), "sent");
  EXPECT_EQ(Header(mails[0], "Message-ID"), stored[0].GetString("messageId"));
  EXPECT_EQ(Header(mails[0], "Message-ID"), "<" + stored[0].Id() + "@quarvel.example>");
  EXPECT_EQ(run.Pending(), 0u);
  EXPECT_FALSE(log.Contains(SmtpServer::kPassword));
  for (const auto& [name, value] : stored[0].GetData()) {
    EXPECT_EQ(value.AsString() ? value.AsString()->find(SmtpServer::kPassword) : std::string::npos, std::string::npos)
        << name;
  }
}

TEST_F(MailOutboxTest, ARestartSendsWhatWasLeftOnceAndOnlyOnce) {
  server.Stop();
  std::string pendingId;
  {
    AppRun first(folder, server.SmtpSettings());
    (void)first.outbox->Enqueue(kNotice);
    ASSERT_TRUE(first.Until([&] { return log.Contains(LogLevel::Error, "Email error: "); }, 10));
    ASSERT_EQ(first.Pending(), 1u);
    pendingId = first.Stored().at(0).GetString("messageId").value_or("");
    // What a run killed during a send leaves (claimed just now), and a message sent before.
    const Timestamp now = Timestamp::Now();
    first.Put("cutshort", StoredMessage("<cutshort@quarvel.example>", "sending", now, 1));
    first.Put("done", StoredMessage("<done@quarvel.example>", "sent", now, 1));
  }
  ASSERT_TRUE(server.Start());
  auto messageIds = [&] {
    std::vector<std::string> ids;
    for (const std::string& mail : server.Mails()) ids.push_back(Header(mail, "Message-ID"));
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  {
    AppRun second(folder, server.SmtpSettings());
    ASSERT_TRUE(second.Until([&] { return !server.Mails().empty(); }, 10));
    EXPECT_EQ(messageIds(), std::vector<std::string>{pendingId});
    // The cut-short send may have reached the server: it goes again (same id) once its claim is stale.
    second.Advance(240);
    EXPECT_EQ(server.Mails().size(), 1u);
    second.Advance(120);
    std::vector<std::string> both{"<cutshort@quarvel.example>", pendingId};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(messageIds(), both);
    EXPECT_EQ(second.Pending(), 0u);
  }
  {
    AppRun third(folder, server.SmtpSettings());
    third.Advance(3600, 60.0f);
  }
  EXPECT_EQ(server.Mails().size(), 2u);
}

TEST_F(MailOutboxTest, TwoRunsOnOneStoreSendAMessageOnce) {
  AppRun run(folder, server.SmtpSettings());
  run.Put("shared", StoredMessage("<shared@quarvel.example>", "pending", Timestamp::Now(), 0));
  // A second run on the same data: its own connection to the store, its outbox ticked here.
  auto other = LocalBackend::Create(LocalBackendOptions::InDataFolder(folder));
  MailOutbox::Options options;
  options.documents = other->Services().documents;
  options.smtp = [&] { return server.SmtpSettings(); };
  auto second = std::make_shared<MailOutbox>(options);
  run.eachFrame = [&] {
    (void)other->Flush().WaitFor(std::chrono::seconds(5));
    second->Poll();
  };
  run.Advance(600, 5.0f);
  run.eachFrame = nullptr;
  EXPECT_EQ(server.Mails().size(), 1u);
  EXPECT_EQ(run.Pending(), 0u);
}

TEST(MailOutbox, AStoreThatRefusesAWriteStillSendsTheNoticeOnce) {
  const struct {
    const char* name;
    BackendOperation refused;
    const char* stored;  // the message's state in the end; "" when it was never kept
  } kCases[] = {
      {"the message is refused: it is sent once straight away", BackendOperation::SetDocument, ""},
      {"the sent mark is refused: the mark is stored again, not the mail", BackendOperation::UpdateDocument, "sent"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SmtpServer server;
    ASSERT_TRUE(server.Started());
    const std::filesystem::path folder = NewTempFolder("quarvel-outbox");
    {
      AppRun run(folder, server.SmtpSettings());
      run.plan->Fault(c.refused, 1, 14, "the store is busy");
      (void)run.outbox->Enqueue(kNotice);
      ASSERT_TRUE(run.Until([&] { return !server.Mails().empty(); }, 10));
      run.Advance(600);
      const auto stored = run.Stored();
      ASSERT_EQ(stored.size(), std::string(c.stored).empty() ? 0u : 1u);
      for (const DocumentSnapshot& message : stored) EXPECT_EQ(State(message), c.stored);
    }
    {
      AppRun restarted(folder, server.SmtpSettings());
      restarted.Advance(600, 10.0f);
    }
    EXPECT_EQ(server.Mails().size(), 1u);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

TEST_F(MailOutboxTest, RetriesBackOffAndAreGivenUpAfterADayWithAnError) {
  server.Stop();
  AppRun run(folder, server.SmtpSettings());
  (void)run.outbox->Enqueue(kNotice);
  auto attempts = [&] { return run.Stored().at(0).GetInteger("attempts").value_or(-1); };
  // The first attempt at once, then 30 s, 60 s, 120 s, ... apart.
  const struct {
    double at;
    std::int64_t attempts;
  } kSchedule[] = {{5, 1}, {25, 1}, {40, 2}, {85, 2}, {100, 3}, {205, 3}, {225, 4}};
  double now = 0;
  for (const auto& step : kSchedule) {
    run.Advance(step.at - now);
    now = step.at;
    EXPECT_EQ(attempts(), step.attempts) << "at " << step.at << " s";
  }
  EXPECT_FALSE(log.Contains("given up"));
  run.Advance(24 * 3600 - now - 120, 60.0f);
  EXPECT_EQ(run.Pending(), 1u);  // still trying just before the day is over
  EXPECT_FALSE(log.Contains("given up"));
  run.Advance(240, 10.0f);
  EXPECT_EQ(run.Pending(), 0u);
  const DocumentSnapshot message = run.Stored().at(0);
  EXPECT_EQ(State(message), "failed");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Email error: the notice " + message.GetString("messageId").value_or("?") +
                                                " was not sent within a day"));
  // Hourly at most once the back-off reached its longest: a day is some thirty attempts, not thousands.
  EXPECT_GE(attempts(), 20);
  EXPECT_LE(attempts(), 40);
  run.Advance(3600, 60.0f);
  EXPECT_TRUE(server.Mails().empty());
}

}  // namespace
}  // namespace quarvel::testing
