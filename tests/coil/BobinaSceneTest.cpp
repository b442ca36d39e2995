// The authored Bobina scene, loaded the real way on a replayed face: the markers and the head
// follow the face, the coil lowered onto the head reports its contact, and saving makes copies
// that move with the head.
#include <gtest/gtest.h>

#include "coil/CoilFixture.h"
#include "coil/CoilMover.h"
#include "coil/CoilPanelReadout.h"
#include "coil/CollisionDetector.h"
#include "coil/HeadViewFit.h"
#include "coil/RegistrationPoints.h"
#include "coil/SavePositionController.h"
#include "coil/ScalpSnap.h"
#include "coil/SphereFit.h"
#include "platform/ar/ARFaceManager.h"
#include "platform/ar/FaceReplaySource.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneManager.h"
#include "platform/reflect/SceneLoader.h"

namespace quarvel {
namespace {

// A path set by the build, so the assets are found whatever folder the test is run from.
const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;

// The scene builder and the replayed face are installed before the scene is loaded, so that the
// load finds both. Time moves only when a test advances the runner.
struct BobinaScene {
  BobinaScene() : runner(Options()) {
    reflect::InstallSceneBuilder(kSource / "assets");
    // The face walks 10 cm to the right in the first second, then stays.
    FaceTracking::Install(FaceReplaySource::FromText("0 0 0.03 0.65 0 180 0\n1 0.1 0.03 0.65 0 180 0\n9 0.1 0.03 "
                                                     "0.65 0 180 0\n",
                                                     "walk")
                              .Value());
    runner.LoadScene("Bobina");
    manager = FindObjectOfType<ARFaceManager>();
  }
  // Static because it is called to initialise runner, before the rest of the object exists.
  static EngineOptions Options() {
    EngineOptions options;
    options.assetsRoot = kSource / "assets";
    return options;
  }
  // Takes the first tracked face without a check, so trackables must not be empty; the face
  // appears once frames have run.
  Ref<ARFace> Face() const { return manager->trackables().begin()->second; }
  HeadlessRunner runner;
  LogCapture log;
  Ref<ARFaceManager> manager;
};

TEST(BobinaScene, TheMarkersAndTheHeadFollowTheReplayedFace) {
  BobinaScene s;
  s.runner.Advance(0.5f);
  ASSERT_TRUE(s.manager);
  ASSERT_FALSE(s.manager->trackables().empty());
  Ref<RegistrationPoints> points = s.Face()->GetComponent<RegistrationPoints>();
  ASSERT_TRUE(points);
  ASSERT_EQ(points->artefatos.size(), 3u) << "one marker set per registration point";
  // Looked up afresh on each call, so the later position is read from the marker then in place.
  const auto nasion = [&] { return points->artefatos.front()->transform()->Find("Nasion"); };
  ASSERT_TRUE(nasion());
  const Vector3 halfway = nasion()->position();
  Ref<SceneObject> anchor = SceneObject::Find("HeadAnchor");
  EXPECT_NEAR(glm::length(anchor->transform()->position() - s.Face()->transform()->position()), 0.0f, 1e-5f);
  // The clock goes from 0.5 s to 1.5 s. The face was halfway, at x = 0.05, and has stopped at 0.1,
  // so the marker should have moved by 0.05.
  s.runner.Advance(1.0f);
  EXPECT_NEAR(nasion()->position().x - halfway.x, 0.05f, 0.01f) << "the marker moved with the face";
  EXPECT_NEAR(anchor->transform()->position().x, 0.1f, 1e-4f);
  // The marker keeps a fixed offset in the face's own space, so TransformPoint has to account for
  // the face's half turn as well as its position.
  EXPECT_NEAR(glm::length(nasion()->position() - s.Face()->transform()->TransformPoint({0, 0.003f, 0.086f})), 0.0f,
              1e-4f);
}

TEST(BobinaScene, TheCoilLoweredOntoTheHeadLeavesMarkersAndSavedCopiesFollowTheHead) {
  BobinaScene s;
  s.runner.Advance(1.2f);  // the face has arrived
  Ref<CollisionDetector> detector = FindObjectOfType<CollisionDetector>();
  ASSERT_TRUE(detector);
  Ref<Transform> coil = detector->transform();
  // The coil is put 10 cm above the anchor in one step; the contact is reported only by the frames
  // that follow, for which half a second is allowed.
  coil->SetPosition(SceneObject::Find("HeadAnchor")->transform()->position() + Vector3(0, 0.1f, 0));
  ASSERT_TRUE(s.runner.RunUntil([&] { return !detector->spheres.empty(); }, 0.5f));
  EXPECT_TRUE(s.log.Contains("Entrou Colisao: "));
  Ref<SavePositionController> save = FindObjectOfType<SavePositionController>();
  save->SavePosition();
  ASSERT_EQ(save->objects.size(), 1u);
  // Being a child of the anchor is what makes the saved copy move with the head.
  EXPECT_TRUE(save->objects.front()->transform()->IsChildOf(*SceneObject::Find("HeadAnchor")->transform()));
}

// The panel reads as it acts: the scale's value beside "Escala", the selected number over the
// total, and the show button naming what a press will do to the selected copy.
TEST(BobinaScene, ThePanelShowsTheScaleTheSavedTotalAndWhatTheShowButtonWillDo) {
  BobinaScene s;
  s.runner.Advance(1.2f);
  Ref<CoilPanelReadout> panel = FindObjectOfType<CoilPanelReadout>();
  ASSERT_TRUE(panel);
  ASSERT_TRUE(panel->scaleValueText && panel->totalText && panel->showLabel && panel->scaleSlider);
  Ref<SavePositionController> save = panel->controller;
  ASSERT_TRUE(save && save->buttonText);
  const auto count = [&] { return save->buttonText->text + " " + panel->totalText->text; };
  EXPECT_EQ(panel->scaleValueText->text, "1,00\u00d7");
  EXPECT_EQ(panel->totalText->text, "") << "nothing saved yet";
  panel->scaleSlider->SetValue(1.25f);
  save->SavePosition();
  s.runner.Advance(1.0f);
  save->SavePosition();
  s.runner.Advance(1.0f);
  EXPECT_EQ(panel->scaleValueText->text, "1,25\u00d7");
  EXPECT_EQ(count(), "1 de 2");
  EXPECT_EQ(panel->showLabel->text, "Mostrar");
  save->ShowSavedPosition();
  s.runner.Step();
  EXPECT_EQ(panel->showLabel->text, "Ocultar") << "the first copy is shown";
  save->SelectUp();
  s.runner.Step();
  EXPECT_EQ(count(), "2 de 2");
  EXPECT_EQ(panel->showLabel->text, "Mostrar") << "the second copy is still hidden";
  save->SelectDown();
  save->ShowSavedPosition();
  s.runner.Step();
  EXPECT_EQ(panel->showLabel->text, "Mostrar");
}

// With the replayed face, the largest scale grows the head no further under the control panel
// than it reached at its authored size (within the few pixels its box and its mesh differ by): the
// camera steps back instead.
TEST(BobinaScene, AtTheLargestScaleTheHeadStaysAboveThePanel) {
  for (const auto& size : {Vector2(540, 960), Vector2(1280, 720)}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(size.x)) + "x" + std::to_string(static_cast<int>(size.y)));
    EngineOptions options = BobinaScene::Options();
    options.screenWidth = static_cast<int>(size.x);
    options.screenHeight = static_cast<int>(size.y);
    HeadlessRunner runner(options);
    reflect::InstallSceneBuilder(kSource / "assets");
    FaceTracking::Install(FaceReplaySource::FromText("0 0 0.03 0.65 0 180 0\n", "still").Value());
    runner.LoadScene("Bobina");
    runner.Advance(0.5f);
    Ref<HeadViewFit> fit = FindObjectOfType<HeadViewFit>();
    ASSERT_TRUE(fit && fit->head && fit->panel && fit->viewCamera);
    // The lowest, leftmost and rightmost screen points of the head's mesh.
    const auto extent = [&] {
      Rect box{1e9f, 1e9f, -2e9f, -2e9f};
      const Ref<Transform> head = fit->head->transform();
      for (const Vector3& v : fit->head->sharedMesh->vertices()) {
        const Vector3 p = fit->viewCamera->WorldToScreenPoint(head->TransformPoint(v));
        box = {std::min(box.x, p.x), std::min(box.y, p.y), std::max(box.x + box.width, p.x) - std::min(box.x, p.x),
               std::max(box.y + box.height, p.y) - std::min(box.y, p.y)};
      }
      return box;
    };
    const Rect authored = extent();
    Ref<CoilPanelReadout> readout = FindObjectOfType<CoilPanelReadout>();
    ASSERT_TRUE(readout && readout->scaleSlider);
    readout->scaleSlider->SetValue(readout->scaleSlider->maxValue());
    runner.Step(2);
    const Rect largest = extent();
    const Rect panel = fit->panel->ScreenRect();
    if (panel.width >= size.x * 0.6f) {
      EXPECT_GE(largest.y, std::min(authored.y, panel.yMax()) - 4.0f) << "not further under the panel";
    } else {
      EXPECT_LE(largest.xMax(), std::max(authored.xMax(), panel.x) + 4.0f) << "not further under the panel";
    }
    EXPECT_GT(largest.height, authored.height * 0.9f) << "still about as large on the screen";
    runner.SettleWorkers();
  }
}

TEST(HeadViewFit, StepsBackJustEnoughForEveryPointToProjectInsideTheBand) {
  const float tangent = 0.5f;  // a vertical field of view of about 53 degrees
  const struct {
    const char* name;
    std::vector<Vector3> points;
    ViewBand band;
    float back;
  } kCases[] = {
      {"already inside", {{0, -0.1f, 1}, {0, 0.1f, 1}}, {-1, 1, -0.5f, 1}, 0.0f},
      // y / ((z + d) * 0.5) = -0.5 at d = 0.3
      {"below the bottom edge", {{0, -0.2f, 0.5f}}, {-1, 1, -0.5f, 1}, 0.3f},
      {"past the right edge, aspect 2", {{0.6f, 0, 0.5f}}, {-1, 0.5f, -1, 1}, 0.7f},
      {"an edge beyond the centre cannot be met", {{0, -0.2f, 0.5f}}, {-1, 1, 0.2f, 1}, 0.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const float aspect = std::string(c.name).find("aspect 2") != std::string::npos ? 2.0f : 1.0f;
    EXPECT_NEAR(DistanceToFit(c.points, tangent, aspect, c.band), c.back, 1e-5f);
  }
}

// A coil dropped beside the head, tilted and off the scalp, lands on it along the normal: it
// stands just off the surface, its up axis along the normal, and the contact markers appear.
TEST(BobinaScene, ACoilDroppedOffTheScalpLandsOnItAlongTheNormalAndMarksTheContact) {
  BobinaScene s;
  s.runner.Advance(1.2f);
  Ref<CollisionDetector> detector = FindObjectOfType<CollisionDetector>();
  Ref<CoilMover> mover = FindObjectOfType<CoilMover>();
  ASSERT_TRUE(detector && mover && mover->scalp);
  Ref<Transform> head = mover->scalp->transform();
  Ref<Transform> coil = mover->transform();
  const Vector3 side = glm::normalize(head->up() + head->right());
  coil->SetPosition(head->position() + side * 0.2f);
  coil->SetRotation(Euler(0, 0, 10));
  s.runner.Step();
  ASSERT_TRUE(detector->spheres.empty()) << "the fixture must start off the scalp";
  ASSERT_TRUE(mover->SnapToScalp());
  const Vector3 offset = coil->position() - head->position();
  EXPECT_GT(glm::dot(glm::normalize(offset), side), 0.998f) << "it came in along the line to the head's centre";
  const std::optional<SurfaceHit> under =
      CastOnMesh(*mover->scalp->sharedMesh, head->localToWorldMatrix(), coil->position(), -coil->up());
  ASSERT_TRUE(under) << "the scalp is under the coil's base";
  EXPECT_NEAR(under->distance, mover->standOff, 0.002f);
  EXPECT_GT(glm::dot(coil->up(), under->normal), 0.98f) << "upright on the surface";
  ASSERT_TRUE(s.runner.RunUntil([&] { return !detector->spheres.empty(); }, 0.5f)) << "contact markers show";
}

TEST(BobinaScene, TheAuthoredHeadPointsGiveASphereThroughEachOfThem) {
  BobinaScene s;
  std::vector<Vector3> points;
  for (const char* name : {"PontoA", "PontoB", "PontoC"}) {
    Ref<SceneObject> point = SceneObject::Find(name);
    ASSERT_TRUE(point) << name;
    points.push_back(point->transform()->position());
  }
  const SphereFit fit = FitSphere(points);
  ASSERT_TRUE(fit.ok);
  for (const Vector3& p : points) EXPECT_NEAR(glm::length(p - fit.centre), fit.radius, 0.0001f) << ToString(p);
  EXPECT_TRUE(s.log.Contains(LogLevel::Info, "Raio da esfera: ")) << s.log.Text();
  EXPECT_FALSE(s.log.Contains(LogLevel::Warning, "ScriptTest")) << s.log.Text();
}

}  // namespace
}  // namespace quarvel
