// The app and quarvel-admin as processes on one data folder: both choose the same folder from the
// same environment, and a seed by either is the only seed the folder gets.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/backend/App.h"
#include "platform/backend/local/LocalBackend.h"
#include "support/ShellRun.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;

testing::ShellRun Shell(const std::string& command, const std::filesystem::path& scratch) {
  return testing::RunShell("cd '" + kSource.string() + "' && " + command, scratch / "output.txt");
}

// Without HOME (a service, a cron job, `env -i`), both programs fall back to the account's home.
// That home is the person's real one, so the run happens in a private mount namespace with a
// scratch folder mounted over it.
TEST(DataFolder, WithoutHomeTheAppAndTheToolOpenTheSameDatabase) {
  const auto scratch = testing::NewTempFolder("quarvel-e2e-nohome");
  const auto home = scratch / "home";
  std::filesystem::create_directories(home);
  const std::string overHome =
      "h=$(getent passwd $(id -u) | cut -d: -f6) && mount --bind '" + home.string() + "' \"$h\"";
  const std::string bare = "env -u HOME -u XDG_DATA_HOME -u QUARVEL_DATA ";
  if (Shell("unshare -rm sh -c '" + overHome + "' 2>/dev/null", scratch).exitCode != 0) {
    GTEST_SKIP() << "this machine lets no user and mount namespace be made (unshare -rm)";
  }
  // One shell in one namespace: the app's first start seeds, the tool lists what it finds.
  const std::string inside = overHome + " && " + bare + "'" + QUARVEL_EXECUTABLE +
                             "' --headless --frames 1 --config config/demo.json > /dev/null && " + bare + "'" +
                             QUARVEL_ADMIN + "' --config config/demo.json users list";
  std::string quoted;
  for (char c : inside) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const testing::ShellRun run = Shell("unshare -rm sh -c '" + quoted + "'", scratch);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("padrao@quarvel.example"), std::string::npos) << run.output;
  EXPECT_TRUE(std::filesystem::exists(home / ".local/share/quarvel/backend/quarvel.sqlite"));
}

// The demo data quarvel-admin seeded, minus an account and a record deleted since: the app's start
// brings neither back, and needs no service-account key file for it.
TEST(DataFolder, TheAppDoesNotSeedAgainWhatTheToolSeeded) {
  const auto data = testing::NewTempFolder("quarvel-e2e-seed-once");
  const std::string env = "QUARVEL_DATA='" + data.string() + "' ";
  const std::string admin = env + "'" + QUARVEL_ADMIN + "' --config config/demo.json ";
  ASSERT_EQ(Shell(admin + "seed", data).exitCode, 0);
  ASSERT_EQ(Shell(admin + "users delete ana@clinicavitta.example", data).exitCode, 0);
  {
    auto local = LocalBackend::Create(LocalBackendOptions::InDataFolder(data));
    auto removed =
        DocumentReference(local->Services().documents, ResourcePath({"user_projects", "padrao@quarvel.example"}))
            .Delete();
    ASSERT_TRUE(removed.WaitFor(std::chrono::seconds(10)));
    ASSERT_TRUE(removed.IsCompletedSuccessfully());
    (void)local->Flush().WaitFor(std::chrono::seconds(5));
  }

  const testing::ShellRun app = Shell(env + "QUARVEL_SERVICE_ACCOUNT=/nonexistent/key.json '" + QUARVEL_EXECUTABLE +
                                          "' --headless --frames 1 --config config/demo.json",
                                      data);
  ASSERT_EQ(app.exitCode, 0) << app.output;
  EXPECT_EQ(app.output.find("seeding"), std::string::npos) << app.output;

  const testing::ShellRun users = Shell(admin + "users list", data);
  ASSERT_EQ(users.exitCode, 0) << users.output;
  EXPECT_NE(users.output.find("gestor@clinicavitta.example"), std::string::npos) << users.output;
  EXPECT_EQ(users.output.find("ana@clinicavitta.example"), std::string::npos) << users.output;
  const testing::ShellRun record = Shell(admin + "records get user_projects/padrao@quarvel.example", data);
  EXPECT_EQ(record.output.find("Cranio"), std::string::npos) << record.output;
}

}  // namespace
}  // namespace quarvel
