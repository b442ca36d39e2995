// The authored Bobina scene at phone, tablet and desktop sizes: with the saved-coil row and the
// guidance band showing, no control covers another and the band covers none.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "coil/CoilTargets.h"
#include "coil/SavePositionController.h"
#include "platform/ar/FaceReplaySource.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneManager.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiDump.h"

namespace quarvel {
namespace {

const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;

bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(BobinaLayout, NoControlCoversAnotherAndTheGuidanceBandCoversNone) {
  const struct { int width, height; } kSizes[] = {{360, 640}, {540, 960}, {1080, 1920}, {1280, 720}};
  for (const auto& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    EngineOptions options;
    options.assetsRoot = kSource / "assets";
    options.screenWidth = size.width;
    options.screenHeight = size.height;
    HeadlessRunner runner(options);
    reflect::InstallSceneBuilder(kSource / "assets");
    FaceTracking::Install(FaceReplaySource::FromText("0 0 0.03 0.65 0 180 0\n", "still").Value());
    runner.LoadScene("Bobina");
    runner.Step(3);
    Ref<SavePositionController> saves = FindObjectOfType<SavePositionController>();
    ASSERT_TRUE(saves);
    saves->SavePosition();  // shows the saved-coil row
    Ref<CoilTargets> targets = FindObjectOfType<CoilTargets>();
    ASSERT_TRUE(targets);
    Ref<SceneObject> band = targets->band;
    ASSERT_TRUE(band);
    band->SetActive(true);
    runner.Step(60);  // past the save's flash

    std::vector<std::pair<std::string, Rect>> controls;
    for (const UiElementInfo& element : CollectUiElements()) {
      if (!element.visible || !element.interactable) continue;
      if (element.kind == "Text" || element.kind == "Image") continue;
      auto* rect = dynamic_cast<RectTransform*>(element.object->transformPtr());
      ASSERT_NE(rect, nullptr);
      controls.emplace_back(element.path, rect->ScreenRect());
    }
    EXPECT_GE(controls.size(), 25u) << "the panel's buttons, the field and the slider";
    auto* bandRect = dynamic_cast<RectTransform*>(band->transformPtr());
    ASSERT_NE(bandRect, nullptr);
    for (std::size_t i = 0; i < controls.size(); ++i) {
      EXPECT_FALSE(Overlap(controls[i].second, bandRect->ScreenRect())) << controls[i].first << " under the band";
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        EXPECT_FALSE(Overlap(controls[i].second, controls[j].second))
            << controls[i].first << " and " << controls[j].first;
      }
    }
  }
}

}  // namespace
}  // namespace quarvel
