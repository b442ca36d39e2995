// The running app, driven by scripts: `quarvel --headless --script` on the demo settings, each
// run on a data folder copied from one seeded once, checked through what the run printed and
// what it stored.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/backend/App.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/engine/Application.h"
#include "records/UsageText.h"
#include "support/ShellRun.h"
#include "support/TempFolder.h"
#include "support/VisitCounter.h"

namespace quarvel {
namespace {

const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;
// ExpectNoPassword and the log test search for exactly these strings, so a password changed or
// added in the demo settings has to be changed here too, or the search passes without looking for
// it.
const char* const kConfiguredPasswords[] = {"demo-padrao-2026", "demo-quarvel-2026"};

struct AppRun {
  // Stays -1 until RunIn copies the shell's result in.
  int exitCode = -1;
  std::string output;  // stdout and stderr
  // Kept after the run so that a test can open the database the app left behind, read its log or
  // sessions, or start the app on it a second time.
  std::filesystem::path data;
};

std::filesystem::path Scratch(const std::string& name) { return testing::NewTempFolder("quarvel-e2e-" + name); }

// Runs the app on `data` with `arguments` (and `environment`, "NAME=value ..." before the command).
AppRun RunIn(const std::filesystem::path& data, const std::string& arguments, const std::string& environment = {}) {
  AppRun run;
  run.data = data;
  // `arguments` goes into the shell line as it is, so callers quote what the shell would split or
  // interpret, as in --faults 'GetDocument:2=hold:3'. It comes after the demo settings' --config,
  // which is where a test names a fixture's --config of its own. `environment` has to stay in
  // front of the program's path, where the shell reads NAME=value as a variable for that command.
  const std::string command = "cd '" + kSource.string() + "' && " + environment + " QUARVEL_DATA='" +
                              run.data.string() + "' '" + QUARVEL_EXECUTABLE +
                              "' --headless --config config/demo.json " + arguments;
  const testing::ShellRun shell = testing::RunShell(command, run.data / "output.txt");
  run.exitCode = shell.exitCode;
  run.output = shell.output;
  return run;
}

// A data folder copied from one seeded once.
std::filesystem::path SeededData(const std::string& name) {
  // A function-local static: the lambda runs at the first call in this process and later calls
  // reuse the folder. No test may run the app on this folder itself, since every later copy would
  // carry the changes.
  static const std::filesystem::path seeded = [] {
    // One first run seeds the demo data; every test starts from a copy of it.
    auto folder = Scratch("seeded");
    // This command has no `cd` in front, unlike the one in RunIn, so the settings file is given by
    // its full path.
    const std::string command = "QUARVEL_DATA='" + folder.string() + "' '" + QUARVEL_EXECUTABLE +
                                "' --headless --frames 1 --config '" + (kSource / "config/demo.json").string() +
                                "' > /dev/null 2>&1";
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns a
    // path. A failed seed is therefore reported in whichever test asked for data first, and that
    // test goes on with what the folder holds.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return folder;
  }();
  auto data = Scratch(name);
  // Copying a directory onto a directory puts its contents straight into `data`, not into a
  // subfolder. No overwrite option is given, so a file already present there would make the copy
  // throw: the scratch folder has to be empty.
  std::filesystem::copy(seeded, data, std::filesystem::copy_options::recursive);
  std::filesystem::remove(data / "quarvel.log");  // each run's log is its own
  return data;
}

// Each call gets its own copy of the seeded data, so counts and sign-ins of one run do not reach
// the next, even under the same `name`. A test that needs the state of an earlier run, or changes
// the data first, calls RunIn with that folder instead.
AppRun Quarvel(const std::string& name, const std::string& arguments, const std::string& environment = {}) {
  return RunIn(SeededData(name), arguments, environment);
}

std::string ScriptArgument(const std::string& name) { return "--script tests/e2e/scripts/" + name + ".txt"; }
AppRun Script(const std::string& name) { return Quarvel(name, ScriptArgument(name)); }

// The module buttons of each dump, one list per dump.
std::vector<std::vector<std::string>> ButtonsPerDump(const std::string& output) {
  // A dump without module buttons still gets its (empty) list, so callers can tell "no menu was
  // shown" from "nothing was dumped". That is why tests check the number of dumps, or that there
  // is one, before they index or call back().
  std::vector<std::vector<std::string>> dumps;
  std::istringstream lines(output);
  bool inDump = false;
  for (std::string line; std::getline(lines, line);) {
    // Log lines and dumps share one output; a dump is a run of consecutive lines that start with
    // "Canvas/".
    const bool row = line.rfind("Canvas/", 0) == 0;
    // Every dump starts with the canvas background.
    if (row && (!inDump || line.rfind("Canvas/Background ", 0) == 0)) dumps.emplace_back();
    // Any other line closes the dump, so the next row opens a new list. Two dumps with no log line
    // between them are told apart by the background row alone.
    inDump = row;
    if (row && line.find("/Conteudo/ModuleButton(Clone)/Label Text") != std::string::npos) {
      // 6 is the length of text=" including the quote, so `start` is the first character of the
      // label. For text="Coluna Lombar" the substring runs from the C up to the closing quote; a
      // label with a quote inside would be cut there.
      const auto start = line.find("text=\"") + 6;
      dumps.back().push_back(line.substr(start, line.find('"', start) - start));
    }
  }
  return dumps;
}

void ExpectNoPassword(const AppRun& run) {
  for (const char* password : kConfiguredPasswords) {
    // The message leaves the output out: printing it on a failure would copy the password into the
    // test's own log.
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
  // Comparing whole vectors checks the order of the buttons and that there are no extra ones, not
  // just that these three exist.
  EXPECT_EQ(dumps[1], (std::vector<std::string>{"Coluna Lombar", "Manequim Oral Menor", "Pé"}));
  EXPECT_NE(run.output.find("Painel: MENU"), std::string::npos);
  ExpectNoPassword(run);
}

// The visit counter of the default account for `scene` on this machine, under the date of the
// run (either side of midnight), and the ids of its entries that hold both times.
struct Visits {
  // -1 means that no counter was found under any of the dates, or that it holds no number; a
  // stored zero stays distinguishable.
  double count = -1;
  std::vector<std::string> entries;
  std::string family;
};

// `dates` holds the day before and the day after the run. On an ordinary run both are equal and
// the first read finds the counter. When midnight falls inside the run and the visit is stored
// under the second day, the first read finds nothing and the loop goes on to the second.
Visits StoredVisits(const AppRun& run, const std::string& scene, const std::vector<std::string>& dates) {
  Visits visits;
  // Opens the same database in the test process. This is done once the app has exited, so what is
  // read is what the app managed to store before it ended.
  auto local = LocalBackend::Create(LocalBackendOptions::InDataFolder(run.data));
  auto documents = local->Services().documents;
  for (const std::string& date : dates) {
    const std::vector<std::string> counter = testing::DefaultAccountVisitCounter(scene, date);
    auto read = DocumentReference(documents, ResourcePath(counter)).Get();
    read.Wait();
    // A read that fails is treated like a missing counter, so it shows up in the caller as a count
    // of -1 and not as an error here.
    if (!read.IsCompletedSuccessfully() || !read.Result().Exists()) continue;
    visits.family = counter[2];
    visits.count = read.Result().GetNumber("count").value_or(-1);
    // Ids are probed one by one from 0 to 9, so entries past the tenth would not be listed. The
    // ids come out in ascending order, and a gap such as 0, 2 stays visible to the caller's
    // comparison.
    for (int id = 0; id < 10; ++id) {
      auto path = counter;
      path.insert(path.end(), {"Horarios", std::to_string(id)});
      auto entry = DocumentReference(documents, ResourcePath(path)).Get();
      entry.Wait();
      // An entry with an opening time but no closing time is left out. A count of 3 with entries 0
      // and 1 would thus mean that the third visit was counted but not closed.
      if (entry.IsCompletedSuccessfully() && entry.Result().GetString("openApp") &&
          entry.Result().GetString("closeApp")) {
        visits.entries.push_back(std::to_string(id));
      }
    }
    // Stops at the first date with a counter, so the counts of two days are not mixed. Visits
    // split across midnight would show as a lower count.
    break;
  }
  return visits;
}

TEST(EndToEnd, ModuleVisitsAreStoredAsConsecutiveEntries) {
  using namespace std::chrono;
  // The date is taken on both sides of the run, because the app picks the date for the counter
  // itself somewhere in between.
  const std::string before = usage::FormatDate(system_clock::now());
  AppRun run = Script("visits");
  const std::string after = usage::FormatDate(system_clock::now());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("Splash Screen não encontrado"), std::string::npos);
  ExpectNoPassword(run);
  Visits visits = StoredVisits(run, "ColunaLombar", {before, after});
  // The family is filled in once a counter has been found at the path that contains it, so this
  // fails with an empty string when nothing was stored.
  EXPECT_EQ(visits.family, "Sistema Operacional Desconhecido");
  EXPECT_EQ(visits.count, 3.0) << run.output;
  EXPECT_EQ(visits.entries, (std::vector<std::string>{"0", "1", "2"}));
}

TEST(EndToEnd, TheAdministratorsReportShowsTheVisitTheAppRecorded) {
  AppRun run = Script("report");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ExpectNoPassword(run);
  // The default account's visit, as the panel's totals, table and chart show it.
  EXPECT_NE(run.output.find("RelatoriosTotais Text text=\"1 visita · 0,0 h em módulos · 1 conta · 1 aparelho\""),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("RelatoriosTabela Text text=\"OrtoSul · Coluna Lombar: 1 visita, 0,0 h"),
            std::string::npos);
  EXPECT_NE(run.output.find("padrao@quarvel.example"), std::string::npos);
}

TEST(EndToEnd, AClientAdminsReportHoldsNoFigureOfAnotherClient) {
  AppRun run = Script("report-client");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::istringstream lines(run.output);
  // The two checks in the loop say what the lines must not hold and would pass on a report that
  // was not dumped at all. Counting the panel's lines, and asking for more than ten below, makes
  // sure there was something to check.
  int panelLines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Canvas/RelatoriosPanel", 0) != 0) continue;
    ++panelLines;
    EXPECT_EQ(line.find("padrao@"), std::string::npos) << line;
    EXPECT_EQ(line.find("OrtoSul"), std::string::npos) << line;
  }
  EXPECT_GT(panelLines, 10);
  EXPECT_NE(run.output.find("RelatoriosTotais Text text=\"0 visitas · 0,0 h em módulos · 0 contas · 0 aparelhos\""),
            std::string::npos)
      << run.output;
}

TEST(EndToEnd, QuittingInsideAModuleRecordsTheVisit) {
  using namespace std::chrono;
  // Also with the visit's counter read or its write still held when the app quits: the run's
  // clock stops there, and the held call must not outlive it.
  for (const char* faults : {"", "--faults 'GetDocument:2=hold:3'", "--faults 'CommitBatch:1=hold:3'"}) {
    SCOPED_TRACE(faults);
    const std::string before = usage::FormatDate(system_clock::now());
    // In a plan the number after the call's name picks which call is hit: the first GetDocument of
    // a run reads the account's record, the second the visit's counter. Each plan starts from a
    // new copy of the data, so the expected count is 1 every time, not 1, 2, 3.
    AppRun run = Quarvel("quit-in-module", ScriptArgument("quit-in-module") + " " + faults);
    const std::string after = usage::FormatDate(system_clock::now());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Visits visits = StoredVisits(run, "Pe", {before, after});
    EXPECT_EQ(visits.count, 1.0) << run.output;
    EXPECT_EQ(visits.entries, (std::vector<std::string>{"0"}));
  }
}

TEST(EndToEnd, TheCoilModuleRunsWithoutACameraFromTheMenu) {
  using namespace std::chrono;
  const std::string before = usage::FormatDate(system_clock::now());
  // A camera index no machine has, so the run is the same with or without a webcam.
  AppRun run = Quarvel("coil", "--config tests/e2e/fixtures/coil-no-camera.json --script tests/e2e/scripts/coil.txt");
  const std::string after = usage::FormatDate(system_clock::now());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Proves that the camera failed to open and the module fell back. The tests that run on a
  // camera, a session or a configured replay require this text to be absent.
  EXPECT_NE(run.output.find("using the replay"), std::string::npos);
  EXPECT_NE(run.output.find("Entrou Colisao: "), std::string::npos) << "the coil was lowered onto the head";
  EXPECT_NE(run.output.find("Centro da esfera: "), std::string::npos);
  Visits visits = StoredVisits(run, "Bobina", {before, after});
  EXPECT_EQ(visits.count, 1.0) << run.output;
}

std::size_t Occurrences(const std::string& text, const std::string& fragment) {
  std::size_t count = 0;
  // The search resumes one character after each match, so overlapping matches count too: "aa"
  // occurs twice in "aaa". The log fragments passed here do not overlap themselves.
  for (auto at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++count;
  return count;
}

TEST(EndToEnd, OralViewerThenCoilThenViewerShareOneCameraThatTheMenuLetsGo) {
#if defined(__SANITIZE_THREAD__)
  // Marker detection on real frames runs in OpenCV's TBB workers, which are not instrumented:
  // ThreadSanitizer reports their reads of the main thread's buffers as races.
  GTEST_SKIP() << "OpenCV's TBB workers are not instrumented for ThreadSanitizer";
#endif
  AppRun run = Quarvel("shared-camera",
                       "--config tests/e2e/fixtures/board-camera.json --script tests/e2e/scripts/shared-camera.txt");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // One opening for the whole run, although three module visits use the camera: a module change
  // that closed and reopened it would give 2 or 3 here.
  EXPECT_EQ(Occurrences(run.output, "Camera: opening generated "), 1u) << run.output;
  EXPECT_EQ(Occurrences(run.output, "Target tracking: ModelTarget found"), 2u) << "found on both visits";
  EXPECT_EQ(Occurrences(run.output, "Camera: closing generated "), 1u) << "the menu let the camera go";
  // The dump of the second visit lists the active controls: no "Simulado" mark, an empty message.
  EXPECT_NE(run.output.find("Canvas/TrackingMessage Text text=\"\""), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Canvas/SimulatedMark"), std::string::npos) << "the camera, not a replay, drives it";
  EXPECT_EQ(run.output.find("using the replay"), std::string::npos);
}

TEST(EndToEnd, TheQualityOverlayShowsTheTargetsErrorAndStaysShownOnTheNextScreen) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "OpenCV's TBB workers are not instrumented for ThreadSanitizer";
#endif
  AppRun run = Quarvel("tracking-quality",
                       "--config tests/e2e/fixtures/board-camera.json --script tests/e2e/scripts/tracking-quality.txt");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The whole output is searched, so no dump of the script may be taken while the overlay is
  // visible; a dump added there would break this check.
  EXPECT_EQ(run.output.find("Canvas/QualityOverlay"), std::string::npos) << "its key hid it again";
}

TEST(EndToEnd, RAndLeavingTheModuleRecordWholeSessionsInTheDataFolder) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "OpenCV's TBB workers are not instrumented for ThreadSanitizer";
#endif
  AppRun run = Quarvel("session-record",
                       "--config tests/e2e/fixtures/board-camera.json --script tests/e2e/scripts/session-record.txt");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::vector<std::filesystem::path> sessions;
  // The iterator throws when the folder does not exist, which fails the test as well. It gives the
  // sessions in no particular order, so the loop below asks the same of both and does not say
  // which one came from R and which from leaving the module.
  for (const auto& entry : std::filesystem::directory_iterator(run.data / "sessions")) sessions.push_back(entry.path());
  ASSERT_EQ(sessions.size(), 2u) << run.output;
  for (const std::filesystem::path& session : sessions) {
    SCOPED_TRACE(session.string());
    std::ifstream manifest(session / "session.json");
    const std::string text((std::istreambuf_iterator<char>(manifest)), std::istreambuf_iterator<char>());
    // A plain text match, not a JSON parse: the space after the colon is part of it, so a change
    // in how the manifest is formatted breaks this check.
    EXPECT_NE(text.find("\"complete\": true"), std::string::npos) << text;
    EXPECT_NE(text.find("\"scene\": \"ManequimOralMenor\""), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::is_regular_file(session / "frames" / "000000.jpg"));
    std::ifstream poses(session / "poses.txt");
    std::string first;
    // With poses.txt missing or empty, `first` stays empty and the search below fails, so no
    // separate check for the file is needed.
    std::getline(poses, first);
    EXPECT_NE(first.find(" target ModelTarget found "), std::string::npos) << first;
  }
}

TEST(EndToEnd, ARecordedSessionPlaysInTheViewer) {
  AppRun run = Quarvel("session-replay",
                       "--session tests/fixtures/sessions/model-board-path --script "
                       "tests/e2e/scripts/session-replay.txt");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Occurrences(run.output, "Camera: opening session "), 1u) << run.output;
  EXPECT_GE(Occurrences(run.output, "Target tracking: ModelTarget found"), 1u) << run.output;
  EXPECT_EQ(run.output.find("Session replay: " + (kSource / "tests/fixtures/sessions/model-board-path").string() + ":"),
            std::string::npos);
  EXPECT_EQ(run.output.find("using the replay"), std::string::npos) << "the session is no stand-in for a camera";
}

TEST(EndToEnd, TheReplayedHeadRisesIntoTheCoil) {
  AppRun run = Quarvel("coil-replay",
                       "--config tests/e2e/fixtures/coil-replay.json --script "
                       "tests/e2e/scripts/coil-replay.txt");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("using the replay"), std::string::npos) << "the replay was asked for: no fallback";
  EXPECT_NE(run.output.find("Entrou Colisao: "), std::string::npos) << run.output;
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
  // The empty fields must be found after the logout. The first dump may hold the same text, so the
  // search starts at the last background row, which opens the second dump.
  const auto secondDump = run.output.rfind("Canvas/Background ");
  EXPECT_NE(run.output.find("Canvas/LoginPanel/EmailField InputField text=\"\"", secondDump), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Canvas/LoginPanel/MessageBox Text text=\"\"", secondDump), std::string::npos);
  ExpectNoPassword(run);
}

// The size a PNG file says it has; zero when it is no PNG.
std::pair<int, int> PngSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A PNG starts with an 8-byte signature, then the header chunk's length and type (8 bytes), then
  // width and height at 16 and 20, 4 bytes each: 24 bytes hold all that is needed.
  std::array<unsigned char, 24> header{};
  in.read(reinterpret_cast<char*>(header.data()), header.size());
  // A missing file or one shorter than 24 bytes leaves the stream failed, so it also gives {0, 0}.
  // Callers compare with the size they want and need no check that the picture exists.
  if (!in || header[1] != 'P' || header[2] != 'N' || header[3] != 'G') return {0, 0};
  const auto number = [&](int at) {
    // Highest byte first, as PNG stores numbers: 00 00 02 1C is 2 * 256 + 28 = 540.
    return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
  };
  return {number(16), number(20)};
}

TEST(EndToEnd, SpineViewerFromTheMenuTurnsPinchesMovesTheGuideTaresAndReturns) {
  // The script's screenshots land in the run's own folder.
  const auto folder = Scratch("spine-script");
  std::filesystem::create_directories(folder);
  std::ifstream in(kSource / "tests/e2e/scripts/spine.txt");
  std::stringstream text;
  for (std::string line; std::getline(in, line);) {
    // "screenshot " is 11 characters long, so substr(11) is the picture's file name. Made
    // absolute, it no longer depends on the folder the app runs in.
    if (line.rfind("screenshot ", 0) == 0) line = "screenshot " + (folder / line.substr(11)).string();
    text << line << "\n";
  }
  // The stream is a temporary that is destroyed at the end of this statement, so the script is
  // written out and closed before the app is started to read it.
  std::ofstream(folder / "spine.txt") << text.str();
  AppRun run = Quarvel("spine", "--script '" + (folder / "spine.txt").string() + "'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(PngSize(folder / "spine-portrait.png"), std::make_pair(540, 960));
  EXPECT_EQ(PngSize(folder / "spine-landscape.png"), std::make_pair(960, 540)) << "the screen turned";
  EXPECT_EQ(run.output.find("[error]"), std::string::npos) << run.output;
  // Arrow keys moved the guide 1.4 cm along X (a held key, a press, a press with Shift), the drag
  // on the zoomed lateral view 7.3 cm along Z.
  EXPECT_NE(run.output.find("Posicao Text text=\"D: 14.5 cm\\nX: -2.1 cm\\nY: 1.5 cm\\nZ: 14.3 cm\\n\""),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Tara!"), std::string::npos);
  // The two-finger tap hid the readout (the fourth dump lists no readout), and the 3D view shows
  // its view switch (listed after the bar in the last dump). Each dump ends with the bar's last
  // label.
  std::vector<std::string> dumps(1);
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    dumps.back() += line + "\n";
    // Cutting after the bar's last label leaves in each element the log lines before a dump and
    // the dump itself. Five dumps give six elements, the sixth being what follows the fifth bar.
    // That is why the view switch, listed after the bar, is looked for in dumps[5], while dumps[3]
    // is the fourth dump as counted above.
    if (line.rfind("Canvas/Barra/VoltarButton/Label ", 0) == 0) dumps.emplace_back();
  }
  ASSERT_EQ(dumps.size(), 6u) << run.output;
  EXPECT_NE(dumps[2].find("Canvas/Leitura/Posicao"), std::string::npos) << dumps[2];
  EXPECT_EQ(dumps[3].find("Canvas/Leitura"), std::string::npos) << dumps[3];
  EXPECT_NE(dumps[5].find("Canvas/TrocarVista Button"), std::string::npos) << dumps[5];
  // Reached when no ASSERT has ended the test early; after such a failure the script and its
  // screenshots stay for inspection.
  std::filesystem::remove_all(folder);
}

TEST(EndToEnd, TappingEntrarThreeTimesGivesOneSetOfButtons) {
  AppRun run = Script("taps");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  auto dumps = ButtonsPerDump(run.output);
  ASSERT_EQ(dumps.size(), 1u);
  // If the record loads added to the list instead of replacing it, three sign-ins would leave six
  // labels here.
  EXPECT_EQ(dumps[0], (std::vector<std::string>{"Coluna Lombar", "Pé"})) << run.output;
  // The headless player lets each sign-in end before its next tap, so each tap is a sign-in of
  // its own (the unit tests hold one in flight): each record load replaces the buttons.
  EXPECT_NE(run.output.find("User Signed in successfully: Bruno Lima"), std::string::npos);
}

TEST(EndToEnd, WrongPasswordsForTheSharedAccountLeaveTheNextStartSignedIn) {
  AppRun typed = Script("shared-wrong-passwords");
  ASSERT_EQ(typed.exitCode, 0) << typed.output;
  ExpectNoPassword(typed);
  // Runs on the folder the first run left, not on a new copy: what is tested is whether the wrong
  // passwords changed anything stored that the next start depends on.
  AppRun next = RunIn(typed.data, ScriptArgument("startup"));
  ASSERT_EQ(next.exitCode, 0) << next.output;
  EXPECT_EQ(next.output.find("Login failed."), std::string::npos) << next.output;
  auto dumps = ButtonsPerDump(next.output);
  ASSERT_FALSE(dumps.empty());
  EXPECT_EQ(dumps.back(), (std::vector<std::string>{"Coluna Lombar", "Manequim Oral Menor", "Pé"}));
}

TEST(EndToEnd, TheEmailFieldKeepsWhatIsTypedAndShowsBadBytesAsReplacements) {
  for (const char* script : {"accented-email", "overlong-email"}) {
    SCOPED_TRACE(script);
    AppRun run = Script(script);
    EXPECT_EQ(run.exitCode, 0) << run.output;
  }
  AppRun longEmail = Script("long-email");
  ASSERT_EQ(longEmail.exitCode, 0) << longEmail.output;
  EXPECT_NE(longEmail.output.find("Canvas/LoginPanel/EmailField/Text Text text=\"rtopedia-e-traumatologia.example\""),
            std::string::npos)
      << "the field shows the end of a long address on one line: " << longEmail.output;
  AppRun overlong = Script("overlong-email");
  EXPECT_EQ(overlong.output.find("a/b@x.example"), std::string::npos) << overlong.output;
}

TEST(EndToEnd, AMixedCaseAccountFromTheAdminToolGetsItsMenuAndIsDeletedWhole) {
  const auto data = SeededData("admin-case");
  const auto admin = [&](const std::string& arguments, const std::string& input = {}) {
    // `input` is used as printf's format, so the two characters \n in it become the newline that
    // ends the password, and a % would be interpreted. Without input the tool reads an empty
    // stdin. The pipeline's status is that of its last command, the tool, so a return of 0 means
    // the tool succeeded.
    const std::string command = "cd '" + kSource.string() + "' && printf '" + input + "' | QUARVEL_DATA='" +
                                data.string() + "' '" + QUARVEL_ADMIN + "' --config config/demo.json " + arguments +
                                " > '" + (data / "admin.txt").string() + "' 2>&1";
    return std::system(command.c_str());
  };
  ASSERT_EQ(admin("users create JOAO@T.example --client ClinicaVitta --role Client_User --modules Pe=off",
                  "segredo-joao-1\\n"),
            0);
  AppRun run = RunIn(data, ScriptArgument("personal-new-account"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("WarningBox:True"), std::string::npos) << run.output;
  auto dumps = ButtonsPerDump(run.output);
  ASSERT_EQ(dumps.size(), 1u);
  // Pé is missing because the account was created with Pe=off.
  EXPECT_EQ(dumps[0], (std::vector<std::string>{"Coluna Lombar", "Manequim Oral Menor"})) << run.output;

  // A third spelling of the address, so creating, signing in and deleting have to agree on one
  // form; the record is then looked up under the lower-case id.
  ASSERT_EQ(admin("users delete JOAO@T.EXAMPLE"), 0);
  ASSERT_NE(admin("records get user_sheets/joao@t.example"), 0) << "the record outlived its account";
  auto local = LocalBackend::Create(LocalBackendOptions::InDataFolder(data));
  // Signs in with the password the account really had, so the refusal cannot come from a wrong
  // password; the error code then shows that the account itself is gone.
  auto signIn = local->Services().auth->SignInWithEmailAndPassword("joao@t.example", "segredo-joao-1");
  signIn.Wait();
  ASSERT_TRUE(signIn.IsFaulted());
  EXPECT_EQ(signIn.GetError().code, static_cast<int>(AuthError::UserNotFound));
}

// Each failure row of start-up and usage, driven through the executable's fault plan.
TEST(EndToEnd, FailureRowsShowTheirMessages) {
  // The plans work by call number: SignIn:1=fault:12 makes the first sign-in fail with code 12,
  // GetDocument:1=hold:3 delays the first read by 3 seconds. `logged` lists fragments that must
  // all be in the output, in any order.
  const struct {
    const char* name;
    const char* script;
    std::string arguments;
    std::vector<std::string> logged;
  } kCases[] = {
      {"dependency check failed",
       "fault-stays-loading",
       "--faults dependency=UnavailableOther",
       {"could not resolve all firebase dependenciesUnavailableOther"}},
      {"default sign-in refused", "fault-stays-loading", "--faults 'SignIn:1=fault:12'", {"Login failed."}},
      {"record read failed",
       "fault-record-warning",
       "--faults 'GetDocument:1=fault:14'",
       {"injected fault 14", "WarningBox:True", "Loading:False"}},
      {"no network", "offline", "--offline", {"Error. Check internet connection!"}},
      {"record read held 3 seconds", "fault-slow-record", "--faults 'GetDocument:1=hold:3'", {"Painel: MENU"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    AppRun run = Quarvel(c.script, ScriptArgument(c.script) + " " + c.arguments);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const auto& line : c.logged) EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    const auto dumps = ButtonsPerDump(run.output);
    ASSERT_FALSE(dumps.empty());
    // The held read does succeed in the end, so this case may end with a menu and is left out of
    // the check. The std::string makes this compare the characters; two const char* would be
    // compared by address.
    if (std::string(c.script) != "fault-slow-record") {
      EXPECT_TRUE(dumps.back().empty()) << "no menu";
    }
  }
}

TEST(EndToEnd, AnotherAccountChosenWhileTheMenuLoadsKeepsTheLoginPanel) {
  AppRun run =
      Quarvel("another-account", ScriptArgument("another-account-while-loading") + " --faults 'GetDocument:1=hold:3'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const auto dumps = ButtonsPerDump(run.output);
  ASSERT_EQ(dumps.size(), 2u) << run.output;
  // Just the first read, that of the default account's record, is held. The record of the account
  // chosen afterwards is read without delay, so the held answer can arrive late and must not bring
  // its menu up over the login panel.
  EXPECT_TRUE(dumps[0].empty()) << "no menu of the default account";
  EXPECT_EQ(dumps[1], (std::vector<std::string>{"Coluna Lombar", "Pé"}));
}

TEST(EndToEnd, ALogoutWhileASignInEndsLeavesNobodySignedIn) {
  // Sign-in 1 is the default account's at start-up, sign-in 2 the one typed by the script. Holding
  // the second leaves time for the logout to come first, so its success arrives when nobody wants
  // it any more.
  AppRun run = Quarvel("logout-sign-in", ScriptArgument("logout-during-sign-in") + " --faults 'SignIn:2=hold:8'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("User Signed in successfully"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Logado com sucesso!"), std::string::npos) << run.output;
  ASSERT_FALSE(ButtonsPerDump(run.output).empty());
  EXPECT_TRUE(ButtonsPerDump(run.output).back().empty());
}

TEST(EndToEnd, AMissingRecordShowsTheWarningBox) {
  const auto data = SeededData("no-record");
  {
    // The braces close this backend before the app starts, so the two do not have the database
    // open at the same time.
    auto local = LocalBackend::Create(LocalBackendOptions::InDataFolder(data));
    auto removed = local->Services().documents->Document("user_sheets/padrao@quarvel.example").Delete();
    removed.Wait();
    ASSERT_TRUE(removed.IsCompletedSuccessfully());
  }
  AppRun run = RunIn(data, ScriptArgument("fault-record-warning"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_FALSE(ButtonsPerDump(run.output).empty());
  EXPECT_TRUE(ButtonsPerDump(run.output).back().empty());
}

TEST(EndToEnd, AFailedCounterReadStillRecordsTheVisit) {
  using namespace std::chrono;
  const std::string before = usage::FormatDate(system_clock::now());
  // The second read is the visit's counter; the first, the account's record, has to succeed or
  // there would be no menu to enter a module from.
  AppRun run = Quarvel("counter-read", ScriptArgument("fault-counter-read") + " --faults 'GetDocument:2=fault:14'");
  const std::string after = usage::FormatDate(system_clock::now());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("[error] injected fault 14"), std::string::npos) << run.output;
  Visits visits = StoredVisits(run, "ColunaLombar", {before, after});
  EXPECT_EQ(visits.count, 1.0) << run.output;
  EXPECT_EQ(visits.entries, (std::vector<std::string>{"0"}));
}

TEST(EndToEnd, ABadFaultPlanIsRefusedBeforeTheRun) {
  AppRun run = Quarvel("bad-plan", "--frames 1 --faults 'GetDocument:x=fault:14'");
  // 2 is the exit code for arguments the app refuses; the unknown log level further down is
  // expected to give the same.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.output.find("fault plan rule \"GetDocument:x=fault:14\""), std::string::npos) << run.output;
}

TEST(EndToEnd, TheLogIsWrittenToTheDataFolderWithoutSecretsAtTheLevelAsked) {
  const auto fileOf = [](const AppRun& run) {
    // A missing log reads as an empty string. The tests for text that must be absent would pass on
    // that, so each log is first searched for a line it must contain.
    std::ifstream in(run.data / "quarvel.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  AppRun run = Script("personal");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string log = fileOf(run);
  EXPECT_NE(log.find("[info] Login successful."), std::string::npos) << log;
  EXPECT_NE(log.find("User Signed in successfully: Bruno Lima"), std::string::npos);
  for (const char* password : kConfiguredPasswords) EXPECT_EQ(log.find(password), std::string::npos) << password;

  AppRun quiet = Quarvel("log-level", ScriptArgument("login") + " --log-level warning");
  ASSERT_EQ(quiet.exitCode, 0) << quiet.output;
  const std::string warnings = fileOf(quiet);
  EXPECT_NE(warnings.find("[warning] failed to login task with"), std::string::npos) << warnings;
  // The login script logs at both levels by default; with the level at warning the info lines have
  // to be missing from the file while the warning above is still there.
  EXPECT_EQ(warnings.find("[info]"), std::string::npos) << warnings;
  EXPECT_EQ(Quarvel("bad-level", "--frames 1 --log-level loud").exitCode, 2);
}

// The README's pictures of every module screen: the one script runs through every screen at both
// sizes (controls clicked by their labels), each picture at the size asked for.
TEST(EndToEnd, TheModuleScreensScriptReachesEveryScreenOnAPhoneAndInADesktopWindow) {
  for (const auto& [width, height] : {std::pair{540, 960}, std::pair{1280, 720}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(size);
    const auto folder = Scratch("module-screens-" + size);
    std::filesystem::create_directories(folder);
    std::ifstream in(kSource / "tests/e2e/scripts/module-screens.txt");
    std::stringstream text;
    std::vector<std::string> pictures;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("screenshot ", 0) == 0) {
        // The bare name is kept before the line is rewritten with the full path, so that each
        // picture can be checked after the run.
        pictures.push_back(line.substr(11));
        line = "screenshot " + (folder / pictures.back()).string();
      }
      text << line << "\n";
    }
    std::ofstream(folder / "module-screens.txt") << text.str();
    AppRun run = Quarvel("module-screens-run-" + size,
                         "--size " + size + " --script '" + (folder / "module-screens.txt").string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Guards the loop below: a script that lost its screenshot lines would otherwise pass with
    // nothing compared.
    EXPECT_GE(pictures.size(), 11u);
    for (const std::string& picture : pictures) {
      EXPECT_EQ(PngSize(folder / picture), std::make_pair(width, height)) << picture;
    }
  }
}

// Components that log every frame (contacts, rectangles, the screen size) must not push a day's
// history out of the file: ten minutes through every module stay far under one rotation, and the
// lines those components write are still there, each run summed up.
TEST(EndToEnd, TenMinutesThroughEveryModuleKeepTheLogSmall) {
  AppRun run = Script("log-day");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const auto size = std::filesystem::file_size(run.data / "quarvel.log");
  // 1u << 20 is 1,048,576 bytes, or 1 MiB.
  EXPECT_LT(size, 1u << 20);
  std::ifstream in(run.data / "quarvel.log");
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  EXPECT_NE(log.find("[info] Teve Colisao: "), std::string::npos);
  // The text ends inside the parenthesis because the number of repeats that follows depends on the
  // run.
  EXPECT_NE(log.find("[info] Screen: 540, 960 (repetida "), std::string::npos);
  // The size alone does not prove the point: just after a rotation the current file is small
  // again. The absence of the rotated file shows that the whole run fits in one.
  EXPECT_EQ(std::filesystem::exists(run.data / "quarvel.1.log"), false) << "no rotation: " << size << " bytes";
}

}  // namespace
}  // namespace quarvel
