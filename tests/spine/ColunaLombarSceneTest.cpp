// The authored ColunaLombar scene, loaded the real way: every reference resolves, the X-ray
// layout and the readout are in place in the first frame, and the "Vista 3D" toggle swaps the
// groups and applies the 3D view every time it comes on, not only the first.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/Log.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneObject.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/render/Camera.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace quarvel::testing {
namespace {

const Rect kFull{0, 0, 1, 1};

struct ColunaLombar {
  ColunaLombar() : runner(Options()) {
    reflect::InstallSceneBuilder(Options().assetsRoot);
    runner.LoadScene("ColunaLombar");
  }
  static EngineOptions Options() {
    EngineOptions options;
    options.assetsRoot = std::filesystem::path(QUARVEL_SOURCE_DIR) / "assets";
    options.screenWidth = 1080;
    options.screenHeight = 1920;
    return options;
  }
  Ref<Camera> CameraOf(const char* name) const { return SceneObject::Find(name)->GetComponent<Camera>(); }
  void Click(const char* name) {
    ASSERT_TRUE(EventSystem::Click(SceneObject::Find(name))) << name;
    runner.Step();
  }
  LogCapture log;
  HeadlessRunner runner;
};

TEST(ColunaLombarScene, StartsInTheXRayLayoutWithTheReadoutAndEveryReferenceSet) {
  ColunaLombar scene;
  EXPECT_FALSE(scene.log.Contains("is not set"));
  EXPECT_FALSE(scene.log.Contains("SpineMesh:"));
  EXPECT_EQ(Camera::main()->rect, (Rect{0, 0.9f, 0.4f, 0.1f}));
  EXPECT_EQ(scene.CameraOf("CameraLateral")->rect, (Rect{0, 0.5f, 1, 0.5f}));
  EXPECT_EQ(SceneObject::Find("Posicao")->GetComponent<Text>()->text, "D: 8.0 cm\nX: -3.5 cm\nY: 1.5 cm\nZ: 7.0 cm\n");
  scene.Click("TaraButton");
  EXPECT_EQ(SceneObject::Find("Posicao")->GetComponent<Text>()->text, "D: 0.0 cm\nX: 0.0 cm\nY: 0.0 cm\nZ: 0.0 cm\n");
}

TEST(ColunaLombarScene, TheToggleAppliesThe3DViewEachTimeItComesOn) {
  ColunaLombar scene;
  Ref<Camera> main = Camera::main();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first time on" : "second time on");
    scene.Click("Vista3D");
    EXPECT_FALSE(SceneObject::Find("GrupoRaioX"));
    EXPECT_EQ(main->rect, (Rect{-1, 0, 1, 1}));
    EXPECT_EQ(scene.CameraOf("Camera3D")->rect, kFull);
    scene.Click("Vista3D");
    EXPECT_FALSE(SceneObject::Find("Grupo3D"));
    EXPECT_EQ(main->rect, (Rect{0, 0.9f, 0.4f, 0.1f}));
  }
  // The view chosen in the 3D arrangement is the one shown when it comes back.
  scene.Click("Vista3D");
  scene.Click("TrocarVista");
  EXPECT_EQ(main->rect, (Rect{-0.5f, 0, 1, 1}));
  scene.Click("Vista3D");
  scene.Click("Vista3D");
  EXPECT_EQ(main->rect, (Rect{-0.5f, 0, 1, 1}));
}

}  // namespace
}  // namespace quarvel::testing
