// The running app on the hosted backend: the session's scripts played headless with
// config/emulators.json against the auth and document database emulators and the loopback
// storage server, each run on a fresh data folder (its first run seeds the demo data into the
// emptied emulators), checked through the output and the documents stored.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Emulators.h"
#include "records/UsageText.h"
#include "support/ShellRun.h"
#include "support/TempFolder.h"
#include "support/VisitCounter.h"

namespace quarvel {
namespace {

using testing::Await;

// Runs the app and the admin tool as child processes against one shared set of emulators, then
// checks what they printed and, for visits and mail, reads the stored documents through a second
// backend opened in the test process. Play empties the emulators before its script, so each script
// begins with a first-run seed. RunTool alone leaves stored data in place, which lets the admin
// test seed twice and then list the result. Because the emulators are shared and emptied, these
// tests must not run side by side against them.
const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;

struct AppRun {
  int exitCode = -1;
  std::string output;
};

// Runs `program arguments` in the source tree on `data`, with the emulators' hosts set.
AppRun RunTool(const std::string& program, const std::string& arguments, const std::filesystem::path& data) {
  testing::Emulators& emulators = testing::Emulators::Shared();
  // The cd makes relative paths such as config/emulators.json resolve. With /dev/null as input, a
  // tool that reads an answer meets end of file instead of waiting for a terminal. The hosts are
  // set for runs on config/demo.json too; the config file is what differs between the two kinds of
  // run.
  const std::string command = "cd '" + kSource.string() + "' && FIREBASE_AUTH_EMULATOR_HOST=" + emulators.AuthHost() +
                              " FIRESTORE_EMULATOR_HOST=" + emulators.FirestoreHost() +
                              " FIREBASE_STORAGE_EMULATOR_HOST=" + emulators.Storage().Host() + " QUARVEL_DATA='" +
                              data.string() + "' '" + program + "' " + arguments + " < /dev/null";
  const testing::ShellRun shell = testing::RunShell(command, data / "output.txt");
  AppRun run;
  run.exitCode = shell.exitCode;
  run.output = shell.output;
  return run;
}

// Renews both places where state could remain, the emulators and the data folder, so scripts can
// be played in any order.
AppRun Play(const std::string& script) {
  testing::Emulators::Shared().Reset();
  return RunTool(QUARVEL_EXECUTABLE,
                 "--headless --config config/emulators.json --script tests/e2e/scripts/" + script + ".txt",
                 testing::NewTempFolder("quarvel-e2e-firebase-" + script));
}

// `users list` without the account ids, which each backend makes up itself.
std::string WithoutIds(const std::string& listing) {
  std::string out;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const auto uid = line.find("  uid=");
    // Searching from uid + 2 skips the two spaces that open the field; otherwise the search would
    // find them again and erase nothing. In "ana  uid=7f  x" the field starts at 3 and the next
    // gap is at 11, so 8 characters go and "ana  x" is left. When the id ends the line, find gives
    // npos and erase stops at the line's end.
    if (uid != std::string::npos) line.erase(uid, line.find("  ", uid + 2) - uid);
    out += line + "\n";
  }
  return out;
}

class EndToEndOnEmulators : public ::testing::Test {
 protected:
  // GoogleTest does not enter a test body whose SetUp skipped or failed fatally, so this one check
  // covers every test of the fixture.
  void SetUp() override { QUARVEL_REQUIRE_EMULATORS(); }
};

TEST_F(EndToEndOnEmulators, TheSessionScriptsPass) {
  for (const char* script : {"startup", "login", "personal"}) {
    SCOPED_TRACE(script);
    AppRun run = Play(script);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Expected of all three scripts, not just the first, because Play empties the emulators each
    // time.
    EXPECT_NE(run.output.find("first run: seeding the demo data in the emulators of project demo-quarvel"),
              std::string::npos)
        << run.output;
    for (const char* password : {"demo-padrao-2026", "demo-quarvel-2026"}) {
      // The failure message leaves out the output, which would copy the password into the test
      // log.
      EXPECT_EQ(run.output.find(password), std::string::npos) << "the output holds a configured password";
    }
  }
}

TEST_F(EndToEndOnEmulators, ModuleVisitsAreStoredInTheHostedDatabase) {
  using namespace std::chrono;
  // The counter is stored per date. A run that passes midnight can file it under either day, so
  // the date is taken on both sides of the run and both are tried.
  const std::string before = usage::FormatDate(system_clock::now());
  AppRun run = Play("visits");
  const std::string after = usage::FormatDate(system_clock::now());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  FirebaseOptions options = testing::Emulators::Shared().Options();
  auto documents = FirebaseBackend::Create(options)->Services().documents;
  // Stays -1 when neither date has a counter, and becomes -1 when the counter has no number in
  // "count", so neither case can pass for a real count.
  double count = -1;
  for (const std::string& date : {before, after}) {
    const std::vector<std::string> counter = testing::DefaultAccountVisitCounter("ColunaLombar", date);
    auto read = Await(DocumentReference(documents, ResourcePath(counter)).Get());
    if (read.IsCompletedSuccessfully() && read.Result().Exists()) {
      count = read.Result().GetNumber("count").value_or(-1);
      break;
    }
  }
  EXPECT_EQ(count, 3.0) << run.output;
}

TEST_F(EndToEndOnEmulators, TheKioskNoticeIsKeptInTheHostedOutboxUntilItCanBeSent) {
  // No SMTP server is configured: the notice's first attempt fails and it waits, claimed once.
  AppRun run = Play("kiosk");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Email error: "), std::string::npos) << run.output;
  auto documents = FirebaseBackend::Create(testing::Emulators::Shared().Options())->Services().documents;
  auto outbox = Await(documents->Collection("mail_outbox").Get());
  ASSERT_TRUE(outbox.IsCompletedSuccessfully());
  // Play emptied the outbox, so the one message is this run's. It has to be an ASSERT, as the next
  // line indexes the first document.
  ASSERT_EQ(outbox.Result().Size(), 1u) << run.output;
  const DocumentSnapshot& message = outbox.Result().Documents()[0];
  EXPECT_EQ(message.GetString("state"), "pending");
  EXPECT_EQ(message.GetInteger("attempts"), 1);
  // The message id is built from the document's own id, so it can be worked out again from the
  // stored message.
  EXPECT_EQ(message.GetString("messageId"), "<" + message.Id() + "@localhost>");
  EXPECT_NE(message.GetString("body").value_or("").find("email: jose.silva@exemplo.com"), std::string::npos);
  // The claim is a separate document below the message, named after the attempt's number: "1"
  // here, in step with the attempts field checked above.
  auto claim = Await(DocumentReference(documents, ResourcePath({"mail_outbox", message.Id(), "attempts", "1"})).Get());
  EXPECT_TRUE(claim.IsCompletedSuccessfully() && claim.Result().Exists());
}

TEST_F(EndToEndOnEmulators, TheAdminToolSeedsTheSameDemoDataAsOnTheEmbeddedBackend) {
  // RunTool does not empty the emulators, so the test does it once here; everything after builds
  // on the data of the first seed.
  testing::Emulators::Shared().Reset();
  const auto hosted = testing::NewTempFolder("quarvel-admin-firebase");
  const auto local = testing::NewTempFolder("quarvel-admin-local");
  // Both seeds must succeed before the listings mean anything: two empty backends would also
  // compare equal.
  ASSERT_EQ(RunTool(QUARVEL_ADMIN_EXECUTABLE, "--config config/emulators.json seed", hosted).exitCode, 0);
  ASSERT_EQ(RunTool(QUARVEL_ADMIN_EXECUTABLE, "--config config/demo.json seed", local).exitCode, 0);
  // Seeding again over existing data must be recognised and leave it alone.
  AppRun again = RunTool(QUARVEL_ADMIN_EXECUTABLE, "--config config/emulators.json seed", hosted);
  EXPECT_NE(again.output.find("nothing to do"), std::string::npos) << again.output;
  AppRun hostedUsers = RunTool(QUARVEL_ADMIN_EXECUTABLE, "--config config/emulators.json users list", hosted);
  AppRun localUsers = RunTool(QUARVEL_ADMIN_EXECUTABLE, "--config config/demo.json users list", local);
  ASSERT_EQ(hostedUsers.exitCode, 0) << hostedUsers.output;
  // Once the ids are removed, the remaining fields and the order of the users must match exactly.
  EXPECT_EQ(WithoutIds(hostedUsers.output), WithoutIds(localUsers.output));
  AppRun hostedFiles = RunTool(QUARVEL_ADMIN_EXECUTABLE, "--config config/emulators.json storage ls", hosted);
  AppRun localFiles = RunTool(QUARVEL_ADMIN_EXECUTABLE, "--config config/demo.json storage ls", local);
  // Compared whole, with nothing stripped: the listings must agree to the character.
  EXPECT_EQ(hostedFiles.output, localFiles.output);
  AppRun record = RunTool(QUARVEL_ADMIN_EXECUTABLE,
                          "--config config/emulators.json records get user_sheets/ana@clinicavitta.example", hosted);
  EXPECT_NE(record.output.find("ClinicaVitta"), std::string::npos) << record.output;
}

}  // namespace
}  // namespace quarvel
