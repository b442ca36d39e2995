// The running app, driven by scripts: `quarvel --headless --script` on the demo settings, each
// run on a data folder copied from one seeded once, checked through what the run printed and
// what it stored.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/backend/App.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/engine/Application.h"
#include "session/UsageText.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;
const char* const kConfiguredPasswords[] = {"demo-padrao-2026", "demo-quarvel-2026"};

struct AppRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr
  std::filesystem::path data;
};

std::filesystem::path Scratch(const std::string& name) { return testing::NewTempFolder("quarvel-e2e-" + name); }

AppRun Quarvel(const std::string& name, const std::string& arguments) {
  AppRun run;
  run.data = Scratch(name);
  static const std::filesystem::path seeded = [] {
    // One first run seeds the demo data; every test starts from a copy of it.
    auto folder = Scratch("seeded");
    const std::string command = "QUARVEL_DATA='" + folder.string() + "' '" + QUARVEL_EXECUTABLE +
                                "' --headless --frames 1 --config '" + (kSource / "config/demo.json").string() +
                                "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return folder;
  }();
  std::filesystem::copy(seeded, run.data, std::filesystem::copy_options::recursive);
  const auto outputFile = run.data / "output.txt";
  const std::string command = "cd '" + kSource.string() + "' && QUARVEL_DATA='" + run.data.string() + "' '" +
                              QUARVEL_EXECUTABLE + "' --headless --config config/demo.json " + arguments + " > '" +
                              outputFile.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(outputFile);
  std::stringstream text;
  text << in.rdbuf();
  run.output = text.str();
  return run;
}

AppRun Script(const std::string& name) { return Quarvel(name, "--script tests/e2e/scripts/" + name + ".txt"); }

// The module buttons of each dump, one list per dump.
std::vector<std::vector<std::string>> ButtonsPerDump(const std::string& output) {
  std::vector<std::vector<std::string>> dumps;
  std::istringstream lines(output);
  bool inDump = false;
  for (std::string line; std::getline(lines, line);) {
    const bool row = line.rfind("Canvas/", 0) == 0;
    // Every dump starts with the canvas background.
    if (row && (!inDump || line.rfind("Canvas/Background ", 0) == 0)) dumps.emplace_back();
    inDump = row;
    if (row && line.find("/Conteudo/ModuleButton(Clone)/Label Text") != std::string::npos) {
      const auto start = line.find("text=\"") + 6;
      dumps.back().push_back(line.substr(start, line.find('"', start) - start));
    }
  }
  return dumps;
}

void ExpectNoPassword(const AppRun& run) {
  for (const char* password : kConfiguredPasswords) {
    EXPECT_EQ(run.output.find(password), std::string::npos) << "the output holds a configured password";
  }
}

TEST(EndToEnd, StartUpShowsTheSplashAndThenTheDefaultAccountsMenu) {
  AppRun run = Script("startup");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Canvas/Splash/SplashLogo Image text=\"images/OrtoSul.png\" active=True"),
            std::string::npos)
      << run.output;
  auto dumps = ButtonsPerDump(run.output);
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_EQ(dumps[1], (std::vector<std::string>{"Coluna Lombar", "Manequim Oral Menor", "Pé"}));
  EXPECT_NE(run.output.find("Painel: MENU"), std::string::npos);
  ExpectNoPassword(run);
}

// The visit counter of the default account for `scene` on this machine, under the date of the
// run (either side of midnight), and the ids of its entries that hold both times.
struct Visits {
  double count = -1;
  std::vector<std::string> entries;
  std::string family;
};

Visits StoredVisits(const AppRun& run, const std::string& scene, const std::vector<std::string>& dates) {
  Visits visits;
  auto local = LocalBackend::Create(LocalBackendOptions::InDataFolder(run.data));
  auto documents = local->Services().documents;
  const std::string& system = SystemInfo::operatingSystem();
  for (const std::string& date : dates) {
    std::vector<std::string> counter{"user_access",
                                     "padrao@quarvel.example",
                                     usage::CheckSystem(system),
                                     usage::DefineSubstring(system),
                                     usage::DefineSubstring(SystemInfo::deviceModel()),
                                     "Versao: " + Application::version(),
                                     "Data: " + date,
                                     scene};
    auto read = DocumentReference(documents, ResourcePath(counter)).Get();
    read.Wait();
    if (!read.IsCompletedSuccessfully() || !read.Result().Exists()) continue;
    visits.family = counter[2];
    visits.count = read.Result().GetNumber("count").value_or(-1);
    for (int id = 0; id < 10; ++id) {
      auto path = counter;
      path.insert(path.end(), {"Horarios", std::to_string(id)});
      auto entry = DocumentReference(documents, ResourcePath(path)).Get();
      entry.Wait();
      if (entry.IsCompletedSuccessfully() && entry.Result().GetString("openApp") &&
          entry.Result().GetString("closeApp")) {
        visits.entries.push_back(std::to_string(id));
      }
    }
    break;
  }
  return visits;
}

TEST(EndToEnd, ModuleVisitsAreStoredAsConsecutiveEntries) {
  using namespace std::chrono;
  const std::string before = usage::FormatDate(system_clock::now());
  AppRun run = Script("visits");
  const std::string after = usage::FormatDate(system_clock::now());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("Splash Screen não encontrado"), std::string::npos);
  ExpectNoPassword(run);
  Visits visits = StoredVisits(run, "ColunaLombar", {before, after});
  EXPECT_EQ(visits.family, "Sistema Operacional Desconhecido");
  EXPECT_EQ(visits.count, 3.0) << run.output;
  EXPECT_EQ(visits.entries, (std::vector<std::string>{"0", "1", "2"}));
}

TEST(EndToEnd, QuittingInsideAModuleRecordsTheVisit) {
  using namespace std::chrono;
  const std::string before = usage::FormatDate(system_clock::now());
  AppRun run = Script("quit-in-module");
  const std::string after = usage::FormatDate(system_clock::now());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  Visits visits = StoredVisits(run, "Pe", {before, after});
  EXPECT_EQ(visits.count, 1.0) << run.output;
  EXPECT_EQ(visits.entries, (std::vector<std::string>{"0"}));
}

TEST(EndToEnd, LoginPanelMessages) {
  AppRun run = Script("login");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("failed to login task with "), std::string::npos);
  ExpectNoPassword(run);
}

TEST(EndToEnd, PersonalSignInRebuildsTheMenuAndLogoutEmptiesThePanel) {
  AppRun run = Script("personal");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  auto dumps = ButtonsPerDump(run.output);
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_EQ(dumps[0], (std::vector<std::string>{"Coluna Lombar", "Pé"}));  // Bruno has no Manequim Oral Menor
  EXPECT_TRUE(dumps[1].empty());
  const auto secondDump = run.output.rfind("Canvas/Background ");
  EXPECT_NE(run.output.find("Canvas/LoginPanel/EmailField InputField text=\"\"", secondDump), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Canvas/LoginPanel/MessageBox Text text=\"\"", secondDump), std::string::npos);
  ExpectNoPassword(run);
}

}  // namespace
}  // namespace quarvel
