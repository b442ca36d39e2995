// The session's start-up on a fresh data folder: the settings installed, the demo data seeded
// once, and the default account able to sign in.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "platform/backend/App.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Log.h"
#include "session/SessionStartup.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

// Starts the session on real temporary folders and checks what it leaves behind. A test starts the
// session with a settings path and a folder, then reads the outcome from the global
// CurrentSettings and Backend::Default(). Every successful start is paired with a Stop, so the
// next one opens the folder afresh. Captured log lines tell whether seeding ran.
TEST(SessionStartup, SeedsTheDemoDataOnTheFirstRunOnly) {
  const auto folder = testing::NewTempFolder("quarvel-startup");
  LogCapture log;
  const std::vector<std::string> arguments{"--config", std::string(QUARVEL_SOURCE_DIR) + "/config/demo.json"};
  // Both runs share the folder and the log capture, so the second start finds the first one's data
  // and the single seeding message counted below covers both.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(SessionStartup::Start(arguments, folder).Ok());
    const Settings& settings = CurrentSettings::Get();
    EXPECT_FALSE(settings.defaultAccount.email.empty());
    auto auth = Backend::Default().auth;
    ASSERT_TRUE(auth);
    auto signIn = auth->SignInWithEmailAndPassword(settings.defaultAccount.email, settings.defaultAccount.password);
    ASSERT_TRUE(signIn.WaitFor(std::chrono::seconds(10)));
    EXPECT_TRUE(signIn.IsCompletedSuccessfully());
    SessionStartup::Stop();
  }
  EXPECT_EQ(log.Count("first run: seeding the demo data"), 1u);
  std::filesystem::remove_all(folder);
}

// Data folders seeded before the store recorded its seed kept a file beside the database: they
// count as seeded, and a record deleted there stays deleted.
TEST(SessionStartup, AFolderMarkedSeededByAFileIsNotSeededAgain) {
  const auto folder = testing::NewTempFolder("quarvel-startup-marked");
  const std::vector<std::string> arguments{"--config", std::string(QUARVEL_SOURCE_DIR) + "/config/demo.json"};
  ASSERT_TRUE(SessionStartup::Start(arguments, folder).Ok());
  SessionStartup::Stop();
  {
    // Opened only after Stop, and in a block of its own, so this handle is gone before the session
    // starts on the folder again.
    auto local = LocalBackend::Create(LocalBackendOptions::InDataFolder(folder));
    // With the seed record deleted, only the file written below marks the folder as seeded. The
    // deleted sheet would reappear if seeding ran again.
    for (const char* path : {"app_state/demo_seed", "user_sheets/ana@clinicavitta.example"}) {
      auto removed = local->Services().documents->Document(path).Delete();
      ASSERT_TRUE(removed.WaitFor(std::chrono::seconds(10)));
      ASSERT_TRUE(removed.IsCompletedSuccessfully()) << path;
    }
    (void)local->Flush().WaitFor(std::chrono::seconds(5));
  }
  std::ofstream(folder / "backend" / "demo-seeded") << "seeded\n";

  // Created after the first start, whose own seeding message must not be counted.
  LogCapture log;
  ASSERT_TRUE(SessionStartup::Start(arguments, folder).Ok());
  auto record = Backend::Default().documents->Document("user_sheets/ana@clinicavitta.example").Get();
  ASSERT_TRUE(record.WaitFor(std::chrono::seconds(10)));
  EXPECT_FALSE(record.Result().Exists());
  SessionStartup::Stop();
  EXPECT_EQ(log.Count("seeding"), 0u) << log.Text();
  std::filesystem::remove_all(folder);
}

TEST(SessionStartup, ReportsABadSettingsFile) {
  const auto folder = testing::NewTempFolder("quarvel-startup-bad-settings");
  auto started = SessionStartup::Start(std::vector<std::string>{"--config", "/nonexistent/settings.json"}, folder);
  ASSERT_FALSE(started.Ok());
  EXPECT_NE(started.GetError().message.find("settings"), std::string::npos);
  // A start that fails on its settings leaves no default sign-in service behind.
  EXPECT_FALSE(Backend::Default().auth);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quarvel
