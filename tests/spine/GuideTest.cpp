// The guide readout and its tare, the line between two objects, tap toggling and the readout
// canvas, on a headless scene.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "SpineFixture.h"
#include "platform/render/LineRenderer.h"
#include "platform/ui/Text.h"
#include "spine/CameraInfoCanvas.h"
#include "spine/DrawLine.h"
#include "spine/GuiaMover.h"
#include "spine/GuiaPositionAngleController.h"
#include "spine/SpineMath.h"
#include "spine/ToggleObjectActive.h"

namespace quarvel::testing {
namespace {

// Checks how the guide's pose becomes text and how keys, drags and taps change the scene. Readout
// and Taps extend SpineFixture with a ready scene, and the remaining component tests build theirs
// inside Load. A test changes a transform or feeds input, steps the runner so the components
// respond, and then reads texts, transforms or active flags. The guide is a child of the tare
// object, so its local pose is what the readout shows, and taring has to zero that pose without
// moving the guide in the world.
struct Readout : SpineFixture {
  Ref<GuiaPositionAngleController> controller;
  Ref<SceneObject> tare, guide;
  Ref<Text> position, angles;
  void LoadReadout() {
    Load([&] {
      tare = SceneObject::Create("Referencia");
      guide = SceneObject::Create("Guia");
      guide->transform()->SetParent(tare->transform(), false);
      position = SceneObject::CreateWith<RectTransform>("Posicao")->AddComponent<Text>();
      angles = SceneObject::CreateWith<RectTransform>("Angulos")->AddComponent<Text>();
      controller = SceneObject::Create("Leitura")->AddComponent<GuiaPositionAngleController>();
      controller->guia = guide;
      controller->tara = tare;
      controller->textPosition = position;
      controller->textAngle = angles;
    });
  }
};

TEST(GuiaPositionAngleController, ShowsCentimetresAndFoldedAngles) {
  Readout r;
  r.LoadReadout();
  // Metres become centimetres and D is the straight distance: 3 and 4 cm give √(9 + 16) = 5.
  r.guide->transform()->SetLocalPosition({0.03f, 0.04f, 0.0f});
  r.runner.Step();
  EXPECT_EQ(r.position->text, "D: 5.0 cm\nX: 3.0 cm\nY: 4.0 cm\nZ: 0.0 cm\n");
  const struct {
    // Angles are set from 0 to 360 and shown folded around zero: 350 becomes -10 and 270 becomes
    // -90, while 180 keeps its positive sign.
    Vector3 set;
    const char* text;
  } kAngles[] = {
      {{0, 350, 0}, "\nα: 0.0°\nβ: -10.0°\nγ: 0.0°\n"},
      {{0, 180, 0}, "\nα: 0.0°\nβ: 180.0°\nγ: 0.0°\n"},
      {{10, 0, 0}, "\nα: 10.0°\nβ: 0.0°\nγ: 0.0°\n"},
      {{0, 0, 270}, "\nα: 0.0°\nβ: 0.0°\nγ: -90.0°\n"},
  };
  for (const auto& c : kAngles) {
    r.guide->transform()->SetLocalEulerAngles(c.set);
    r.runner.Step();
    EXPECT_EQ(r.angles->text, c.text);
  }
  // Just below zero rounds to zero without a sign.
  r.guide->transform()->SetLocalPosition({-0.0004f, 0.0f, 0.0f});
  // The offset is -0.04 cm, which plain rounding to one decimal would print as -0.0.
  r.runner.Step();
  EXPECT_EQ(r.position->text, "D: 0.0 cm\nX: 0.0 cm\nY: 0.0 cm\nZ: 0.0 cm\n");
}

TEST(GuiaPositionAngleController, TareZeroesTheReadoutAndKeepsTheGuideWhereItIs) {
  const struct {
    const char* name;
    // The second row makes local and world poses differ: with a scale of 2, a local 0.03 m is 0.06
    // m in the world. A tare that mixed up the two spaces would pass the first row and fail this
    // one.
    Vector3 tarePosition, tareAngles, tareScale;
  } kCases[] = {
      {"plain tare object", {0.1f, 0, 0}, {0, 0, 0}, {1, 1, 1}},
      {"rotated and scaled tare object", {0.1f, 0.2f, -0.1f}, {30, 45, 10}, {2, 2, 2}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Readout r;
    r.LoadReadout();
    r.tare->transform()->SetLocalPosition(c.tarePosition);
    r.tare->transform()->SetLocalEulerAngles(c.tareAngles);
    r.tare->transform()->SetLocalScale(c.tareScale);
    r.guide->transform()->SetLocalPosition({0.03f, -0.02f, 0.05f});
    r.guide->transform()->SetLocalEulerAngles({20, 35, 5});
    // The world pose is recorded before taring, because the local one is meant to change.
    const Vector3 worldPosition = r.guide->transform()->position();
    // Forward and up together fix the orientation. Comparing them avoids Euler angles, which can
    // describe one rotation in several ways.
    const Vector3 worldForward = r.guide->transform()->forward();
    const Vector3 worldUp = r.guide->transform()->up();
    r.controller->OnTara();
    r.runner.Step();
    EXPECT_TRUE(r.log.Contains(LogLevel::Info, "Tara!"));
    EXPECT_EQ(r.position->text, "D: 0.0 cm\nX: 0.0 cm\nY: 0.0 cm\nZ: 0.0 cm\n");
    EXPECT_EQ(r.angles->text, "\nα: 0.0°\nβ: 0.0°\nγ: 0.0°\n");
    EXPECT_LT(glm::length(r.guide->transform()->position() - worldPosition), 1e-5f);
    EXPECT_LT(glm::length(r.guide->transform()->forward() - worldForward), 1e-5f);
    EXPECT_LT(glm::length(r.guide->transform()->up() - worldUp), 1e-5f);
  }
}

TEST(GuiaPositionAngleController, AMissingGuideOrTareIsReportedOnceAndChangesNothing) {
  Readout r;
  r.LoadReadout();
  r.guide->transform()->SetLocalPosition({0.01f, 0, 0});
  r.controller->tara = {};
  r.controller->OnTara();
  // The second call meets the same gap and must not log it again.
  r.controller->OnTara();
  EXPECT_EQ(r.log.Count("GuiaPositionAngleController: tara is not set"), 1u);
  EXPECT_EQ(r.guide->transform()->localPosition(), Vector3(0.01f, 0, 0));
  // Both references are empty from here on, and three frames may add only one message about the
  // guide.
  r.controller->guia = {};
  r.runner.Step(3);
  EXPECT_EQ(r.log.Count("GuiaPositionAngleController: guia is not set"), 1u);
}

TEST(DrawLine, KeepsTwoPointsOnItsEnds) {
  SpineFixture f;
  Ref<LineRenderer> line;
  Ref<SceneObject> a, b;
  f.Load([&] {
    a = SceneObject::Create("A");
    b = SceneObject::Create("B");
    Ref<SceneObject> object = SceneObject::Create("Linha");
    line = object->AddComponent<LineRenderer>();
    auto draw = object->AddComponent<DrawLine>();
    draw->pos1 = a->transform();
    draw->pos2 = b->transform();
  });
  // The ends are moved after the scene is built, so points set only once at the start would be out
  // of date.
  a->transform()->SetPosition({1, 2, 3});
  b->transform()->SetPosition({-1, 0, 0.5f});
  f.runner.Step();
  // Asserted first, since the reads below need both points to exist.
  ASSERT_EQ(line->positionCount(), 2);
  EXPECT_EQ(line->GetPosition(0), Vector3(1, 2, 3));
  EXPECT_EQ(line->GetPosition(1), Vector3(-1, 0, 0.5f));
}

struct Taps : SpineFixture {
  Ref<ToggleObjectActive> toggle;
  // Index 0 belongs to one finger and index 3 to four. The targets start active, so a first toggle
  // hides them.
  Ref<SceneObject> targets[4];
  void LoadTaps() {
    Load([&] {
      toggle = SceneObject::Create("Toques")->AddComponent<ToggleObjectActive>();
      for (int i = 0; i < 4; ++i) targets[i] = SceneObject::Create("Alvo" + std::to_string(i + 1));
      toggle->oneTouch = targets[0];
      toggle->twoTouch = targets[1];
      toggle->threeTouch = targets[2];
      toggle->fourTouch = targets[3];
    });
  }
  // Which targets are hidden, as "1", "2"...
  [[nodiscard]] std::string Hidden() const {
    std::string hidden;
    for (int i = 0; i < 4; ++i) {
      if (!targets[i]->activeSelf()) hidden += std::to_string(i + 1);
    }
    return hidden;
  }
};

TEST(ToggleObjectActive, ATapTogglesTheObjectForItsFingersUnlessItMovedOrBeganOnAControl) {
  const struct {
    const char* name;
    // Runs the whole gesture, including the frames after the last finger lifts, so the result can
    // be read straight away.
    std::function<void(Taps&)> gesture;
    std::string hidden;
  } kCases[] = {
      {"two-finger tap",
       [](Taps& t) {
         t.Tap({{300, 900}, {400, 900}});
       },
       "2"},
      {"four-finger tap",
       [](Taps& t) {
         t.Tap({{300, 900}, {400, 900}, {500, 900}, {600, 900}});
       },
       "4"},
      {"two-finger tap starting on a button",
       [](Taps& t) {
         // The first finger lands on a control, so the gesture belongs to the interface and the
         // two-finger target stays as it was.
         t.Tap({{540, 100}, {640, 100}});
       },
       ""},
      {"fast one-finger swipe",
       [](Taps& t) {
         t.runner.input().BeginTouch(0, {300, 900});
         t.runner.Step();
         // 40 pixels in one frame is beyond the 24 pixels a tap may move on this screen.
         t.runner.input().MoveTouch(0, {340, 900});
         t.runner.Step();
         t.runner.input().EndTouch(0);
         t.runner.Step(2);
       },
       ""},
      {"slow drag, 2 px a frame for 30 px",
       [](Taps& t) {
         t.runner.input().BeginTouch(0, {300, 900});
         t.runner.Step();
         // No single frame moves more than 2 pixels, so the movement has to be measured over the
         // whole gesture: 15 × 2 = 30 is past the limit of 24.
         for (int i = 1; i <= 15; ++i) {
           t.runner.input().MoveTouch(0, {300.0f + 2.0f * static_cast<float>(i), 900});
           t.runner.Step();
         }
         t.runner.input().EndTouch(0);
         t.runner.Step(2);
       },
       ""},
      {"one finger, then three, lifting one by one",
       [](Taps& t) {
         auto& input = t.runner.input();
         input.BeginTouch(0, {300, 900});
         t.runner.Step();
         input.BeginTouch(1, {400, 900});
         t.runner.Step();
         input.BeginTouch(2, {500, 900});
         t.runner.Step();
         // The highest number of fingers counts, and only once. Deciding at each lift would also
         // toggle the targets for two fingers and for one.
         for (int f = 0; f < 3; ++f) {
           input.EndTouch(f);
           t.runner.Step();
         }
         t.runner.Step();
       },
       "3"},
      {"five fingers",
       [](Taps& t) {
         // There is no target for five fingers, and the gesture must not fall back to the one for
         // four.
         t.Tap({{100, 900}, {200, 900}, {300, 900}, {400, 900}, {500, 900}});
       },
       ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new scene for each row, so all the targets are visible before the gesture.
    Taps t;
    t.LoadTaps();
    c.gesture(t);
    EXPECT_EQ(t.Hidden(), c.hidden);
    if (std::string(c.name) == "fast one-finger swipe") {
      EXPECT_TRUE(t.log.Contains(LogLevel::Info, "Distancia: 40"));
    }
    // The next plain tap counts again: the gesture state was reset.
    t.Tap({{300, 900}});
    // Searches for the digit instead of comparing the whole text, because the row's own target may
    // still be hidden, as in "12".
    EXPECT_EQ(t.Hidden().find('1') != std::string::npos, true) << "a one-finger tap after it toggles oneTouch";
  }
}

TEST(CameraInfoCanvas, GivesTheCanvasTheMainCameraAndTheReadoutStillSpansTheScreen) {
  SpineFixture f;
  Ref<Canvas> canvas;
  Ref<RectTransform> panel;
  f.Load([&] {
    Ref<SceneObject> object = SceneObject::CreateWith<RectTransform>("Leitura");
    canvas = object->AddComponent<Canvas>();
    object->AddComponent<CameraInfoCanvas>();
    Ref<SceneObject> child = SceneObject::CreateWith<RectTransform>("Painel");
    child->transform()->SetParent(object->transform(), false);
    panel = child->transform().As<RectTransform>();
    // Anchors on opposite corners with no extra size make the panel fill the canvas, so its
    // rectangle shows the canvas's size.
    panel->anchorMin = {0, 0};
    panel->anchorMax = {1, 1};
    panel->sizeDelta = {0, 0};
  });
  // The main camera is reduced to the inset, and a canvas sized by its camera's rectangle would
  // shrink to 432 x 192 with it.
  f.main->rect = {0, 0.9f, 0.4f, 0.1f};
  f.runner.Step();
  EXPECT_EQ(canvas->worldCamera.Get(), f.main.Get());
  EXPECT_EQ(panel->ScreenRect(), (Rect{0, 0, 1080, 1920}));
}

TEST(GuiaMover, KeysMoveAndTurnTheGuideAndADragSlidesItInTheViewItStartedOn) {
  SpineFixture f;
  Ref<Transform> guide;
  f.Load([&] {
    guide = SceneObject::Create("Guia")->transform();
    auto mover = SceneObject::Create("Mover")->AddComponent<GuiaMover>();
    mover->guia = guide;
    // Only drags that begin on a listed view move the guide.
    mover->views = {f.lateral};
  });
  // The lateral view over the top half, looking along +z: screen right is +x, up is +y; 0.4 m
  // over its 960 pixels.
  f.lateral->rect = {0, 0.5f, 1, 0.5f};
  f.lateral->transform()->SetPosition({0, 0, -1});
  // Taps of the arrow keys step 1 mm each, 10 mm with Shift; a held key repeats its step from
  // 0.4 s on, every 0.1 s.
  const auto press = [&](KeyCode key, int frames) {
    f.runner.input().PressKey(key);
    f.runner.Step(frames);
    f.runner.input().ReleaseKey(key);
    f.runner.Step();
  };
  press(KeyCode::RightArrow, 1);
  press(KeyCode::RightArrow, 1);
  EXPECT_NEAR(guide->localPosition().x, 0.002f, 1e-5f);
  // Shift stays down over both presses, so each moves 10 mm, one up and one in depth.
  f.runner.input().PressKey(KeyCode::LeftShift);
  press(KeyCode::UpArrow, 1);
  press(KeyCode::PageUp, 1);
  f.runner.input().ReleaseKey(KeyCode::LeftShift);
  EXPECT_NEAR(guide->localPosition().y, 0.01f, 1e-5f);
  EXPECT_NEAR(guide->localPosition().z, 0.01f, 1e-5f);
  press(KeyCode::LeftArrow, 36);  // 0.6 s: the press, then repeats at 0.4 s and 0.5 s
  // Three steps of 1 mm back from 0.002 m: the press itself and two repeats. The next repeat would
  // come only at 0.6 s.
  EXPECT_NEAR(guide->localPosition().x, -0.001f, 1e-5f);
  // Back to the origin, so the drag below starts from a known place in the view.
  guide->SetLocalPosition(Vector3(0.0f));
  press(KeyCode::D, 60);  // 1 s at 20°/s
  EXPECT_NEAR(guide->localEulerAngles().y, 20.0f, 0.01f);

  const Vector3 before = guide->position();
  // At 0.4 m over 960 pixels, 96 pixels across are 0.04 m and 48 pixels up are 0.02 m.
  f.MouseDrag({500, 1400}, {596, 1448});
  EXPECT_NEAR(guide->position().x - before.x, 0.04f, 1e-4f);
  EXPECT_NEAR(guide->position().y - before.y, 0.02f, 1e-4f);
  EXPECT_NEAR(guide->position().z - before.z, 0.0f, 1e-5f) << "in the view's plane";
  // Drags that start on a control or off every view leave the guide alone.
  const Vector3 after = guide->position();
  f.MouseDrag({540, 100}, {640, 300});
  // Starts at y = 500, below the lateral view, whose lower edge is at 960. The drag before it
  // starts on the button.
  f.MouseDrag({500, 500}, {600, 600});
  // Compared exactly, since a drag that is ignored must not write the position at all.
  EXPECT_EQ(guide->position(), after);
}

TEST(SpineMath, TapSlopIsEightDensityPixels) {
  // 24 pixels for 8 density pixels makes 3 pixels each. The turned screen gives the same, so the
  // shorter side sets the scale.
  EXPECT_FLOAT_EQ(spine::TapSlopPixels(1080, 1920), 24.0f);
  EXPECT_FLOAT_EQ(spine::TapSlopPixels(1920, 1080), 24.0f);
}

}  // namespace
}  // namespace quarvel::testing
