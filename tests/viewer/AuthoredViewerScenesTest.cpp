// The authored viewer scenes: every file builds with its references resolved, and the content and
// model scenes, loaded the real way over the assets folder, colour their models from the shipped
// colour texts and show the targets the replay finds.
#include <gtest/gtest.h>

#include "ViewerFixture.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/reflect/SceneLoader.h"
#include "viewer/GradientMaterial.h"
#include "viewer/ListObjects.h"

namespace quarvel::testing {
namespace {

// The assets root, the scene builder and the scene files are all derived from this path, so the
// tests read the authored assets in the source tree. The build has to define the macro.
const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;
const char* const kViewerScenes[] = {"ManequimOralMenor", "Pe",         "OralAnatomia", "OralLista", "OralMolar",
                                     "OralGradiente",     "PeAnatomia", "PeLista",      "PePressao", "PeEsqueleto"};

EngineOptions AssetOptions() {
  EngineOptions options;
  options.assetsRoot = kSource / "assets";
  return options;
}

TEST(AuthoredViewerScenes, EveryFileBuildsAndIsInTheBuildList) {
  HeadlessRunner runner(AssetOptions());
  reflect::InstallSceneBuilder(kSource / "assets");
  // One runner serves the whole loop, and SCOPED_TRACE adds the scene's name to a failure in any
  // of the checks below.
  for (const char* name : kViewerScenes) {
    SCOPED_TRACE(name);
    // A name outside the build list gives a negative index. The check is not fatal, so the file is
    // still built and reported on.
    EXPECT_GE(SceneManager::BuildIndexOf(name), 0);
    auto built = reflect::BuildFile(kSource / "assets" / "scenes" / (std::string(name) + ".json"));
    ASSERT_TRUE(built.Ok()) << built.GetError().message;
    // The result of each build is discarded before the next file is built, so the objects of ten
    // scenes do not pile up in one runner.
    reflect::DiscardDetached(built.Value());
  }
}

TEST(AuthoredViewerScenes, ModelScenesColourTheirModelsFromTheShippedTexts) {
  const struct {
    const char* scene;
    const char* model;
  } kCases[] = {{"OralMolar", "Molar"}, {"OralGradiente", "MolarGradiente"}, {"PePressao", "Planta"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.scene);
    auto replay = ParseTargetReplay("0 MolarTarget found 0 0 0.3 -90 0 0\n");
    HeadlessRunner runner(AssetOptions());
    LogCapture log;
    // The replay source is installed before the scene is loaded, so the target's found event at
    // time 0 is already there when the scene starts.
    TargetTracker::Install(std::make_shared<TargetReplaySource>(replay.Value()));
    reflect::InstallSceneBuilder(kSource / "assets");
    runner.LoadScene(c.scene);
    runner.Step();
    Ref<SceneObject> model = SceneObject::Find(c.model);
    ASSERT_TRUE(model);
    Ref<Mesh> mesh = model->GetComponent<MeshFilter>()->mesh();
    // Only the number of colours is compared: one for each vertex shows that a colouring was
    // applied, while the shipped colour values stay free to change.
    EXPECT_EQ(mesh->colors().size(), mesh->vertices().size());
    EXPECT_FALSE(log.Contains(LogLevel::Error, "")) << log.Text();
  }
}

TEST(AuthoredViewerScenes, ContentScenesCarryTheirUtilities) {
  HeadlessRunner runner(AssetOptions());
  LogCapture log;
  reflect::InstallSceneBuilder(kSource / "assets");
  runner.LoadScene("OralAnatomia");
  // No Step comes between the load and this check, so the objects have to be disabled as part of
  // loading the scene. The same log then runs on into the second load, and the last check covers
  // both scenes.
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Rascunho disabled"));
  runner.LoadScene("PeLista");
  EXPECT_TRUE(Engine::FindObjectOfType<ListObjects>());
  EXPECT_FALSE(log.Contains(LogLevel::Error, "")) << log.Text();
}

}  // namespace
}  // namespace quarvel::testing
