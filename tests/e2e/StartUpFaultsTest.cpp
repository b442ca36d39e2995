// Start-ups that cannot work: each ends with one line that says why and a non-zero exit code,
// never an abort, and leaves nothing where it was refused.
#include <gtest/gtest.h>

#include <string>

#include "support/ShellRun.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

// Runs the built executable through a shell, once for each row of a table of impossible set-ups,
// and judges it only by its exit code and printed text. The broken inputs are written into one
// scratch folder before the first run, and each run gets a data folder of its own, so none can
// lean on what another left. A last run repeats the broken scene to search its whole output
// instead of the last line.
const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;

struct Outcome {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

Outcome RunQuarvel(const std::filesystem::path& scratch, const std::string& dataFolder, const std::string& arguments) {
  // Single quotes keep a path with spaces in one piece, so no path may hold a single quote itself.
  // The arguments go in as they are: callers quote their own paths.
  const std::string command =
      "QUARVEL_DATA='" + dataFolder + "' '" + QUARVEL_EXECUTABLE + "' --headless --frames 2 " + arguments;
  const testing::ShellRun shell = testing::RunShell(command, scratch / "output.txt");
  return Outcome{shell.exitCode, shell.output};
}

std::filesystem::path WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  // The unnamed stream closes at the end of this statement, so the text is on disk before a child
  // process opens the path.
  std::ofstream(path) << text;
  return path;
}

TEST(StartUpFaults, EachEndsWithOneLineAndAnExitCode) {
  const std::filesystem::path scratch = testing::NewTempFolder("quarvel-startup-faults");
  // Common filesystems stop at 255 bytes a name. Beyond that, std::filesystem queries without an
  // error_code throw rather than report the path as absent.
  const std::string tooLong(300, 'n');  // longer than a file name may be
  const std::string demo = (kSource / "config/demo.json").string();
  // A copy of the assets whose main scene is broken.
  const std::filesystem::path brokenAssets = scratch / "assets";
  std::filesystem::copy(kSource / "assets", brokenAssets, std::filesystem::copy_options::recursive);
  // Well-formed JSON with null where a list belongs: parsing succeeds and the loader's own type
  // check has to refuse it.
  WriteFile(brokenAssets / "scenes/Main.json", R"({"objects": null})");
  WriteFile(scratch / "a-file", "not a folder\n");

  // The WriteFile calls inside the rows run while the table is built, so both settings files exist
  // before the first run.
  const struct {
    const char* name;
    std::string data;
    std::string arguments;
    const char* lastLine;  // the start of the run's last line
  } kCases[] = {
      {"assets folder whose name is too long", (scratch / "data1").string(),
       "--config '" + demo + "' --assets '" + (scratch / tooLong).string() + "'",
       "quarvel: engine: cannot read the build list"},
      {"data folder inside a file", (scratch / "a-file/data").string(), "--config '" + demo + "'",
       "quarvel: engine: cannot make the data folder"},
      {"database path whose name is too long", (scratch / "data2").string(),
       "--config '" +
           WriteFile(scratch / "long-db.json", R"({"backend": {"local": {"databasePath": ")" +
                                                   (scratch / tooLong / "q.sqlite").string() + "\"}}}")
               .string() +
           "'",
       "quarvel: start-up: backend: cannot open the database"},
      {"storage at the filesystem root", (scratch / "data3").string(),
       "--config '" + WriteFile(scratch / "root.json", R"({"backend": {"local": {"storagePath": "/"}}})").string() +
           "'",
       "quarvel: settings: "},
      {"main scene that does not load", (scratch / "data4").string(),
       "--config '" + demo + "' --assets '" + brokenAssets.string() + "'",
       "quarvel: the start scene (build index 0) did not load"},
      {"the same, printing the tree", (scratch / "data5").string(),
       "--config '" + demo + "' --assets '" + brokenAssets.string() + "' --print-tree",
       "quarvel: the start scene (build index 0) did not load"},
      {"a session to play that is no session", (scratch / "data7").string(),
       "--config '" + demo + "' --session '" + scratch.string() + "'", "quarvel: --session: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome run = RunQuarvel(scratch, c.data, c.arguments);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    // The C++ runtime prints these words when an exception escapes.
    EXPECT_EQ(run.output.find("terminate called"), std::string::npos) << run.output;
    std::string last = run.output;
    while (!last.empty() && last.back() == '\n') last.pop_back();
    // For "a\nquarvel: x", the newline at 1 gives substr(2), "quarvel: x". With no newline, npos +
    // 1 wraps to 0 and the whole text stays.
    last = last.substr(last.find_last_of('\n') + 1);
    // rfind from position 0 can match only at the start, so the paths and reasons that follow may
    // vary.
    EXPECT_EQ(last.rfind(c.lastLine, 0), 0u) << run.output;
  }
  // The broken main scene is named by the loader's line before it.
  const Outcome broken = RunQuarvel(scratch, (scratch / "data6").string(),
                                    "--config '" + demo + "' --assets '" + brokenAssets.string() + "'");
  EXPECT_NE(broken.output.find("Main.json: field \"objects\": expected a list [...], got null"), std::string::npos)
      << broken.output;
}

}  // namespace
}  // namespace quarvel
