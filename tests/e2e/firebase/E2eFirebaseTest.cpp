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
#include "platform/engine/Application.h"
#include "session/UsageText.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

using testing::Await;

const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;

struct AppRun {
  int exitCode = -1;
  std::string output;
};

AppRun Play(const std::string& script) {
  testing::Emulators& emulators = testing::Emulators::Shared();
  emulators.Reset();
  const auto data = testing::NewTempFolder("quarvel-e2e-firebase-" + script);
  const auto outputFile = data / "output.txt";
  const std::string command = "cd '" + kSource.string() + "' && FIREBASE_AUTH_EMULATOR_HOST=" + emulators.AuthHost() +
                              " FIRESTORE_EMULATOR_HOST=" + emulators.FirestoreHost() +
                              " FIREBASE_STORAGE_EMULATOR_HOST=" + emulators.Storage().Host() + " QUARVEL_DATA='" +
                              data.string() + "' '" + QUARVEL_EXECUTABLE +
                              "' --headless --config config/emulators.json --script tests/e2e/scripts/" + script +
                              ".txt > '" + outputFile.string() + "' 2>&1";
  AppRun run;
  const int status = std::system(command.c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(outputFile);
  std::stringstream text;
  text << in.rdbuf();
  run.output = text.str();
  return run;
}

class EndToEndOnEmulators : public ::testing::Test {
 protected:
  void SetUp() override { QUARVEL_REQUIRE_EMULATORS(); }
};

TEST_F(EndToEndOnEmulators, TheSessionScriptsPass) {
  for (const char* script : {"startup", "login", "personal"}) {
    SCOPED_TRACE(script);
    AppRun run = Play(script);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("first run: seeding the demo data in the emulators of project demo-quarvel"),
              std::string::npos)
        << run.output;
    for (const char* password : {"demo-padrao-2026", "demo-quarvel-2026"}) {
      EXPECT_EQ(run.output.find(password), std::string::npos) << "the output holds a configured password";
    }
  }
}

TEST_F(EndToEndOnEmulators, ModuleVisitsAreStoredInTheHostedDatabase) {
  using namespace std::chrono;
  const std::string before = usage::FormatDate(system_clock::now());
  AppRun run = Play("visits");
  const std::string after = usage::FormatDate(system_clock::now());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  FirebaseOptions options = testing::Emulators::Shared().Options();
  auto documents = FirebaseBackend::Create(options)->Services().documents;
  const std::string& system = SystemInfo::operatingSystem();
  double count = -1;
  for (const std::string& date : {before, after}) {
    std::vector<std::string> counter{"user_access",
                                     "padrao@quarvel.example",
                                     usage::CheckSystem(system),
                                     usage::DefineSubstring(system),
                                     usage::DefineSubstring(SystemInfo::deviceModel()),
                                     "Versao: " + Application::version(),
                                     "Data: " + date,
                                     "ColunaLombar"};
    auto read = Await(DocumentReference(documents, ResourcePath(counter)).Get());
    if (read.IsCompletedSuccessfully() && read.Result().Exists()) {
      count = read.Result().GetNumber("count").value_or(-1);
      break;
    }
  }
  EXPECT_EQ(count, 3.0) << run.output;
}

}  // namespace
}  // namespace quarvel
