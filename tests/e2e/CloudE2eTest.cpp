// Cloud projects in the running app on the replay source: the demo account's list reached from
// "Projetos", a download (pressed twice), the project opened in "Test QR Scene" and its model
// shown by the toggle. Checked through the log, the project folder and the pictures.
#include <gtest/gtest.h>

#include <string>

#include "support/ShellRun.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;

std::size_t Count(const std::string& text, const std::string& line) {
  std::size_t count = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

TEST(CloudE2e, DownloadThenOpenImportsExactlyTheObjFilesOfTheProject) {
  const std::filesystem::path data = testing::NewTempFolder("quarvel-cloud-e2e");
  const std::string command = "cd '" + data.string() + "' && QUARVEL_DATA='" + data.string() + "' '" +
                              QUARVEL_EXECUTABLE + "' --headless --config '" +
                              (kSource / "tests/e2e/fixtures/no-camera.json").string() + "' --script '" +
                              (kSource / "tests/e2e/scripts/cloud.txt").string() + "'";
  const testing::ShellRun run = testing::RunShell(command, data / "output.txt");
  const std::string& output = run.output;
  ASSERT_EQ(run.exitCode, 0) << output;

  // Two presses, two whole sequences: every entry logged, the .obj fetched, the missing one failed.
  EXPECT_EQ(Count(output, "FILE: vertebra.obj"), 2u);
  EXPECT_EQ(Count(output, "FILE: bone.left.obj"), 2u);
  EXPECT_EQ(Count(output, "FILE: SKULL.OBJ"), 2u);
  EXPECT_EQ(Count(output, "File downloaded."), 2u);
  EXPECT_EQ(Count(output, "FALHOU"), 2u);
  EXPECT_EQ(Count(output, "Folder created successfully!"), 1u);
  EXPECT_EQ(Count(output, "Folder already exists!"), 7u);
  const std::filesystem::path project = data / "projects" / "Coluna.L4";
  EXPECT_NE(output.find("Loading folder path: " + project.string()), std::string::npos);
  EXPECT_NE(output.find("Folder path: " + project.string()), std::string::npos);
  EXPECT_EQ(Count(output, "Imported: "), 1u);
  EXPECT_NE(output.find("Imported: vertebra"), std::string::npos);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(project)) files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"vertebra.obj"});
  EXPECT_GT(std::filesystem::file_size(data / "cloud-models.png"), 1000u);
  EXPECT_GT(std::filesystem::file_size(data / "cloud-list.png"), 1000u);
}

TEST(CloudE2e, ADownloadStateIsKeptAcrossVisitsAndOpenBeforeDownloadOffersIt) {
  const std::filesystem::path data = testing::NewTempFolder("quarvel-cloud-states-e2e");
  const std::string command = "cd '" + data.string() + "' && QUARVEL_DATA='" + data.string() + "' '" +
                              QUARVEL_EXECUTABLE + "' --headless --config '" + (kSource / "config/demo.json").string() +
                              "' --script '" + (kSource / "tests/e2e/scripts/cloud-states.txt").string() + "'";
  const testing::ShellRun run = testing::RunShell(command, data / "output.txt");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The second visit's list, read back from the data folder.
  EXPECT_NE(run.output.find("ProjectState Text text=\"Falhou: faltando.obj não encontrado\""), std::string::npos);
  EXPECT_NE(run.output.find("ProjectState Text text=\"Baixado\""), std::string::npos);
  EXPECT_NE(run.output.find("ProjectState Text text=\"Não baixado\""), std::string::npos) << "Pelve";
  EXPECT_NE(run.output.find("the project Cranio has not been downloaded; not opened"), std::string::npos);
  EXPECT_EQ(Count(run.output, "Loading folder path: "), 1u) << "only once it was downloaded";
  EXPECT_TRUE(std::filesystem::is_regular_file(data / "project-state" / "Coluna.L4"));
  EXPECT_GT(std::filesystem::file_size(data / "cloud-not-downloaded.png"), 1000u);
}

// The app quits while a large model is still being imported: the import is cancelled, nothing
// waits for it to finish, and nothing of it is left behind (the sanitizer build's leak check
// ends the run with an error otherwise).
TEST(CloudE2e, QuittingDuringAnImportCancelsIt) {
  const std::filesystem::path data = testing::NewTempFolder("quarvel-cloud-quit");
  const std::filesystem::path project = data / "projects" / "Coluna.L4";
  std::filesystem::create_directories(project);
  {
    // About 30 MB: far longer to import than the frames between its start and the quit.
    std::ofstream model(project / "grande.obj");
    for (int row = 0; row < 400; ++row) {
      for (int x = 0; x < 1000; ++x) model << "v " << x << ' ' << row << " 0.125\nvt 0.5 0.5\nvn 0 0 1\n";
      if (row == 0) continue;
      for (int x = 1; x < 1000; ++x) {
        const int a = (row - 1) * 1000 + x;
        model << "f " << a << '/' << a << '/' << a << ' ' << a + 1 << '/' << a + 1 << '/' << a + 1 << ' ' << a + 1001
              << '/' << a + 1001 << '/' << a + 1001 << ' ' << a + 1000 << '/' << a + 1000 << '/' << a + 1000 << "\n";
      }
    }
  }
  const std::filesystem::path script = data / "quit.txt";
  std::ofstream(script) << "wait 4\nclick Projetos\nwait 1\ntap 457 192\nwait 0.1\nquit\n";
  const std::string command = "cd '" + data.string() + "' && QUARVEL_DATA='" + data.string() + "' '" +
                              QUARVEL_EXECUTABLE + "' --headless --config '" + (kSource / "config/demo.json").string() +
                              "' --script '" + script.string() + "'";
  const testing::ShellRun run = testing::RunShell(command, data / "output.txt");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Folder path: " + project.string()), std::string::npos) << run.output;
  EXPECT_NE(run.output.find((project / "grande.obj").string() + ": import cancelled"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Imported: "), std::string::npos);
}

}  // namespace
}  // namespace quarvel
