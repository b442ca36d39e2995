// A return to a saved coil target in the running app: `quarvel --headless --script` on a replayed
// head with a coil path, on a freshly seeded data folder, checked in what the run showed, the
// records it stored and what `quarvel-admin coil export` makes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/backend/App.h"
#include "platform/backend/factory/BackendFactory.h"
#include "platform/core/Settings.h"
#include "records/CoilTargetRecord.h"
#include "records/SessionBackend.h"
#include "support/ShellRun.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;
constexpr const char* kAccount = "padrao@quarvel.example";

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CoilTargetsEndToEnd, ATraineeReturnsToASavedTargetOnTheReplayedCoilPath) {
  const std::filesystem::path data = testing::NewTempFolder("quarvel-e2e-coil-targets");
  const std::string command = "cd '" + kSource.string() + "' && QUARVEL_DATA='" + data.string() + "' '" +
                              QUARVEL_EXECUTABLE +
                              "' --headless --config tests/e2e/fixtures/coil-targets.json --script "
                              "tests/e2e/scripts/coil-targets.txt";
  const testing::ShellRun run = testing::RunShell(command, data / "output.txt");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("GuidanceTitle Text text=\"Alvo 2 de 3 · Ana Souza · no alvo\""), std::string::npos);

  std::vector<CoilTargetRecord> targets;
  std::vector<CoilAttemptRecord> attempts;
  {
    auto settings = LoadSettingsFile(kSource / "tests/e2e/fixtures/coil-targets.json");
    ASSERT_TRUE(settings.Ok());
    auto opened = OpenBackend(settings.Value(), data, SessionBackendOptions());
    ASSERT_TRUE(opened.Ok()) << opened.GetError().message;
    const auto store = opened.Value().services.documents;
    auto readTargets = CollectionReference(store, CoilTargetsPath(kAccount)).Get();
    auto readAttempts = CollectionReference(store, CoilAttemptsPath(kAccount)).Get();
    readTargets.Wait();
    readAttempts.Wait();
    ASSERT_TRUE(readTargets.IsCompletedSuccessfully() && readAttempts.IsCompletedSuccessfully());
    for (const auto& document : readTargets.Result()) {
      auto target = TargetFromFields(document.Id(), document.GetData());
      ASSERT_TRUE(target) << document.Id();
      EXPECT_EQ(document.GetString("frame"), "cabeça");
      targets.push_back(*target);
    }
    for (const auto& document : readAttempts.Result()) {
      auto attempt = AttemptFromFields(document.Id(), document.GetData());
      ASSERT_TRUE(attempt) << document.Id();
      attempts.push_back(*attempt);
    }
  }
  std::sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  ASSERT_EQ(targets.size(), 3u);
  // Saved where the path rested (A, B, C of the fixture), in the head's frame.
  const Vector3 rests[] = {{0.0f, 0.104f, 0.0f}, {0.035f, 0.095f, 0.01f}, {-0.035f, 0.095f, -0.01f}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(targets[i].number, static_cast<int>(i) + 1);
    EXPECT_EQ(targets[i].subject, "Ana Souza");
    EXPECT_EQ(targets[i].createdBy, kAccount);
    EXPECT_LT(glm::length(targets[i].position - rests[i]) * 1000.0f, 0.1f) << ToString(targets[i].position);
  }
  EXPECT_NEAR(AngleBetween(targets[1].rotation, Euler(0.0f, 20.0f, -20.0f)), 0.0f, 0.1f);
  // One confirmation, inside the green ring, near the second target (the path comes back about
  // 1 mm and 1.5° off it); the refused one outside the ring left nothing.
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].targetId, targets[1].id);
  EXPECT_EQ(attempts[0].targetNumber, 2);
  EXPECT_GT(attempts[0].distanceMm, 0.5f);
  EXPECT_LE(attempts[0].distanceMm, 3.0f);
  EXPECT_LE(std::max(attempts[0].tiltDegrees, std::abs(attempts[0].twistDegrees)), 3.0f);
  EXPECT_GT(std::abs(attempts[0].twistDegrees), 1.0f);

  const std::filesystem::path csv = data / "alvos.csv";
  const std::string export_ = "cd '" + kSource.string() + "' && QUARVEL_DATA='" + data.string() + "' '" +
                              QUARVEL_ADMIN + "' --config tests/e2e/fixtures/coil-targets.json coil export " +
                              kAccount + " 'Ana Souza' --csv '" + csv.string() + "'";
  const testing::ShellRun exported = testing::RunShell(export_, data / "export.txt");
  ASSERT_EQ(exported.exitCode, 0) << exported.output;
  EXPECT_NE(exported.output.find("3 targets, 1 attempts"), std::string::npos) << exported.output;
  const std::string text = ReadFile(csv);
  EXPECT_NE(text.find("\r\ncabeça,tentativa,padrao@quarvel.example,Ana Souza," + targets[1].id + ",2,"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace quarvel
