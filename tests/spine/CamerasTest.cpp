// The X-ray layout, the 3D arrangement's views, drag and zoom, and the pinch zoom of the split
// views, driven through the engine's input as a person's fingers and mouse drive them.
#include <gtest/gtest.h>

#include "SpineFixture.h"
#include "platform/ar/CameraFrames.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Screen.h"
#include "platform/ui/Text.h"
#include "spine/CameraImageInset.h"
#include "spine/PinchToZoom.h"
#include "spine/RotatePointView.h"
#include "spine/ViewMark.h"
#include "spine/WorldLabel.h"
#include "spine/XRayColunaCamera.h"
#include "spine/ZoomBelowBand.h"

namespace quarvel::testing {
namespace {

// Checks how the spine screens place, zoom and turn their cameras and keep labels on them.
// XRayView and View3D extend SpineFixture with the two arrangements: side by side or stacked X-ray
// views, and one 3D view turned about a pivot. A test loads its scene, changes input, orientation
// or a component, steps the runner so the components respond, and then reads camera rectangles,
// sizes or label positions. Camera rectangles are fractions of the screen from the lower left
// corner, while label rectangles are in pixels.
const Rect kFull{0, 0, 1, 1};
// Upright, the two X-ray views are stacked and the main camera's inset lies over the lateral one.
// On 1080 x 1920 the inset covers 0.4 × 1080 = 432 by 0.1 × 1920 = 192 pixels, starting at y =
// 1728.
const Rect kPortraitMain{0, 0.9f, 0.4f, 0.1f}, kPortraitLateral{0, 0.5f, 1, 0.5f}, kPortraitSuperior{0, 0, 1, 0.5f};
// Turned, the views stand side by side and the inset lies over the upper left of the lateral one.
const Rect kLandscapeMain{0, 0.8f, 0.2f, 0.2f}, kLandscapeLateral{0, 0, 0.5f, 1}, kLandscapeSuperior{0.5f, 0, 0.5f, 1};

// The X-ray arrangement: the layout component and the pinch zoom sit on one object and share the
// fixture's lateral and superior cameras, so a test can see the rectangles of the one and the
// sizes set by the other.
struct XRayView : SpineFixture {
  Ref<XRayColunaCamera> layout;
  Ref<PinchToZoom> pinch;
  // The tune callback runs while the scene is being built, after the cameras are assigned. Tests
  // use it to change the pinch bounds or to add further objects before the first step they ask
  // for.
  void LoadXRay(const std::function<void(PinchToZoom&)>& tune = [](PinchToZoom&) {}) {
    Load([&] {
      Ref<SceneObject> object = SceneObject::Create("XRay");
      layout = object->AddComponent<XRayColunaCamera>();
      layout->cameraLateral = lateral;
      layout->cameraSuperior = superior;
      pinch = object->AddComponent<PinchToZoom>();
      pinch->cameraLat = lateral;
      pinch->cameraSup = superior;
      tune(*pinch);
    });
  }
  void ExpectLayout(const Rect& m, const Rect& l, const Rect& s) {
    EXPECT_EQ(main->rect, m);
    EXPECT_EQ(lateral->rect, l);
    EXPECT_EQ(superior->rect, s);
  }
};

TEST(XRayColunaCamera, TheReadoutTakesTheInsetsStripUpToTheRightEdgeInEitherLayout) {
  XRayView view;
  Ref<RectTransform> readout;
  view.LoadXRay([&](PinchToZoom&) {
    readout = SceneObject::CreateWith<RectTransform>("Leitura")->transform().As<RectTransform>();
    readout->SetParent(view.canvas->transform(), false);
    // Starts with no size of its own, so the size checked below has to come from the layout.
    readout->sizeDelta = {0.0f, 0.0f};
    view.layout->readout = readout;
  });
  // 1080 x 1920: the inset is 432 x 192 pixels at the top left upright, 216 x 384 turned.
  view.runner.Step();
  // The readout begins at the inset's right edge and takes the rest of the width, 1080 - 432 =
  // 648, at the inset's own height.
  EXPECT_EQ(readout->ScreenRect(), (Rect{432, 1728, 648, 192}));
  view.runner.input().SetDeviceOrientation(DeviceOrientation::LandscapeLeft);
  view.runner.Step();
  // The turned inset is narrower and taller, so the readout grows to 1080 - 216 = 864 wide and 384
  // high.
  EXPECT_EQ(readout->ScreenRect(), (Rect{216, 1536, 864, 384}));
}

// Zoomed in or out, the middle of the part of the lateral view below the readout's band stays on
// the same point of the scene, so nothing framed there slides under the band.
TEST(ZoomBelowBand, KeepsTheMiddleOfTheFreePartOnOnePointWhateverTheZoom) {
  // The result is the share of the view's height hidden at its top. The view ends at 1920 and the
  // band starts at 1728, so 192 of 960 pixels are covered: 0.2.
  EXPECT_FLOAT_EQ(CoveredTop({0, 960, 1080, 960}, {432, 1728, 648, 192}), 0.2f);
  EXPECT_FLOAT_EQ(CoveredTop({0, 0, 1080, 960}, {432, 1728, 648, 192}), 0.0f) << "a view below the band";
  // The heights overlap here, but the view ends at x = 400 and the band starts at 432, so nothing
  // is covered.
  EXPECT_FLOAT_EQ(CoveredTop({0, 960, 400, 960}, {432, 1728, 648, 192}), 0.0f) << "beside it";

  XRayView view;
  Ref<RectTransform> readout;
  view.LoadXRay([&](PinchToZoom&) {
    readout = SceneObject::CreateWith<RectTransform>("Leitura")->transform().As<RectTransform>();
    readout->SetParent(view.canvas->transform(), false);
    readout->sizeDelta = {0.0f, 0.0f};
    view.layout->readout = readout;
    view.lateral->owner()->AddComponent<ZoomBelowBand>()->band = readout;
  });
  // The reference point below is taken only after the layout and the band's correction have had
  // frames to act.
  view.runner.Step(2);
  const Rect lateral = view.lateral->pixelRect();
  // The lower 80 % is free, so its middle lies at 40 % of the height: 960 + 0.4 × 960 = 1344 in
  // the upper view.
  const Vector3 middle(lateral.center().x, lateral.y + lateral.height * 0.4f, 1.0f);  // of the free 80 %
  const Vector3 seen = view.lateral->ScreenToWorldPoint(middle);
  // Both sizes are worked out before the loop changes the camera, so they are 0.4 and 1.5 times
  // the same starting size, one zoomed in and one zoomed out.
  for (float size : {view.lateral->orthographicSize * 0.4f, view.lateral->orthographicSize * 1.5f}) {
    view.lateral->orthographicSize = size;
    view.runner.Step();
    const Vector3 now = view.lateral->WorldToScreenPoint(seen);
    EXPECT_NEAR(now.x, middle.x, 0.5f);
    EXPECT_NEAR(now.y, middle.y, 0.5f) << "size " << size;
  }
}

TEST(ViewMark, KeepsItsLabelOnItsPlaceOfTheViewClearOfTheBarAndTheBandAndOnlyWhileTheViewShows) {
  XRayView view;
  struct Mark {
    Vector2 place;
    Ref<RectTransform> rect;
    Ref<Text> text;
  };
  // Places are fractions of the view: its lower right corner, the middle of its upper edge and the
  // middle of its left edge.
  std::vector<Mark> marks = {{{1, 0}, {}, {}}, {{0.5f, 1}, {}, {}}, {{0, 0.5f}, {}, {}}};
  view.LoadXRay([&](PinchToZoom&) {
    for (Mark& m : marks) {
      Ref<SceneObject> object = SceneObject::CreateWith<RectTransform>("Mark");
      m.rect = object->transform().As<RectTransform>();
      m.rect->SetParent(view.canvas->transform(), false);
      m.rect->sizeDelta = {100.0f, 40.0f};
      m.text = object->AddComponent<Text>();
      auto mark = object->AddComponent<ViewMark>();
      mark->view = view.superior;
      mark->place = m.place;
      // The clearances are in pixels from the screen's lower and upper edges. They matter only to
      // labels placed against those edges, which is why the third mark is moved by neither.
      mark->bottomClearance = 170.0f;
      mark->topClearance = 400.0f;
    }
  });
  // 1080 x 1920; the superior view is the lower half upright, the right half turned. Labels on
  // the lower edge rise above the bar; the upper edge keeps below the band only where the view
  // reaches the top of the screen.
  view.runner.Step();
  // Labels keep 16 pixels from the edge they touch: x = 1080 - 100 - 16 = 964, and y = 170 + 16 =
  // 186 above the bar.
  EXPECT_EQ(marks[0].rect->ScreenRect(), (Rect{964, 186, 100, 40}));
  // The upright view ends at 960, well below the band, so only the margin counts: 960 - 40 - 16 =
  // 904.
  EXPECT_EQ(marks[1].rect->ScreenRect(), (Rect{490, 904, 100, 40}));
  // Centred on its edge: half of 960 less half of the label's 40 gives 460.
  EXPECT_EQ(marks[2].rect->ScreenRect(), (Rect{16, 460, 100, 40}));
  view.runner.input().SetDeviceOrientation(DeviceOrientation::LandscapeLeft);
  view.runner.Step();
  // Unchanged by the turn, because both arrangements put the view's lower right corner in the
  // screen's own corner.
  EXPECT_EQ(marks[0].rect->ScreenRect(), (Rect{964, 186, 100, 40}));
  // The turned view reaches the top of the screen, so the band's clearance applies as well: 1920 -
  // 400 - 40 - 16 = 1464. Its middle is x = 810, which puts the label's left edge at 760.
  EXPECT_EQ(marks[1].rect->ScreenRect(), (Rect{760, 1464, 100, 40}));
  EXPECT_EQ(marks[2].rect->ScreenRect(), (Rect{556, 940, 100, 40}));
  EXPECT_TRUE(marks[0].text->enabled());
  // The 3D view switches the X-ray views off: their marks go with them, and come back.
  view.superior->owner()->SetActive(false);
  view.runner.Step();
  EXPECT_FALSE(marks[0].text->enabled());
  view.superior->owner()->SetActive(true);
  view.runner.Step();
  EXPECT_TRUE(marks[0].text->enabled());
}

TEST(WorldLabel, FollowsItsTargetOnTheViewAndHidesBehindOrOutsideIt) {
  SpineFixture f;
  Ref<Transform> target;
  Ref<RectTransform> rect;
  Ref<Text> text;
  f.Load([&] {
    target = SceneObject::Create("L3")->transform();
    Ref<SceneObject> object = SceneObject::CreateWith<RectTransform>("RotuloL3");
    rect = object->transform().As<RectTransform>();
    rect->SetParent(f.canvas->transform(), false);
    // With the pivot on the middle of its left edge, the label starts at the projected point and
    // extends to the right. The checks below therefore compare r.x directly and add half the
    // height, 20, to r.y.
    rect->pivot = {0.0f, 0.5f};
    rect->sizeDelta = {100.0f, 40.0f};
    text = object->AddComponent<Text>();
    auto label = object->AddComponent<WorldLabel>();
    label->target = target;
    label->view = f.lateral;
    // The offset is in metres, so it scales with the zoom like the target itself; here 0.02 m is
    // 96 pixels.
    label->offset = {0.02f, 0.0f, 0.0f};
  });
  // The orthographic view over the whole 1080 x 1920 screen, 0.2 m to its upper edge: 4800 px/m
  // from the centre.
  const struct {
    const char* name;
    Vector3 at;
    bool shown;
  } kCases[] = {
      {"in view", {0.05f, 0.1f, 1.0f}, true},
      {"behind the camera", {0.05f, 0.1f, -1.0f}, false},
      {"beside the picture", {0.3f, 0.1f, 1.0f}, false},
      {"back in view", {-0.05f, -0.1f, 1.0f}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    target->SetPosition(c.at);
    f.runner.Step();
    // Half the screen's width is 540 / 4800 = 0.1125 m, so the target at x = 0.3 is outside the
    // picture although it is in front of the camera.
    EXPECT_EQ(text->enabled(), c.shown);
    if (!c.shown) continue;
    const Rect r = rect->ScreenRect();
    // For the first case x = 540 + 0.07 × 4800 = 876, and the label's middle is at y = 960 + 0.1 ×
    // 4800 = 1440.
    EXPECT_NEAR(r.x, 540.0f + (c.at.x + 0.02f) * 4800.0f, 0.5f);
    EXPECT_NEAR(r.y + 20.0f, 960.0f + c.at.y * 4800.0f, 0.5f);
  }
  f.lateral->owner()->SetActive(false);
  f.runner.Step();
  EXPECT_FALSE(text->enabled()) << "hidden with its view";
}

TEST(XRayColunaCamera, TurningTheDeviceHoldingPOrAWideWindowChangesAllThreeRectanglesInThatFrame) {
  XRayView view;
  view.LoadXRay();
  view.ExpectLayout(kPortraitMain, kPortraitLateral, kPortraitSuperior);
  const struct {
    const char* name;
    DeviceOrientation orientation;
    bool holdP;
    // Upright needs a Portrait report and a window no wider than it is tall, as the square case
    // shows. Holding P gives the upright layout whatever the device or window says.
    bool portrait;
    // Rows that leave out the size get the upright 1080 x 1920 screen.
    int width = 1080;
    int height = 1920;
  } kCases[] = {
      {"landscape left", DeviceOrientation::LandscapeLeft, false, false},
      {"landscape with P held", DeviceOrientation::LandscapeRight, true, true},
      {"face up", DeviceOrientation::FaceUp, false, false},
      {"upside down is not portrait", DeviceOrientation::PortraitUpsideDown, false, false},
      {"portrait again", DeviceOrientation::Portrait, false, true},
      {"unknown with P held", DeviceOrientation::Unknown, true, true},
      // A desktop reports upright whatever its window: a wide one still gets the side by side views.
      {"upright in a wide window", DeviceOrientation::Portrait, false, false, 1000, 600},
      {"upright in a 1280 x 720 window", DeviceOrientation::Portrait, false, false, 1280, 720},
      {"wide window with P held", DeviceOrientation::Portrait, true, true, 1280, 720},
      {"square window", DeviceOrientation::Portrait, false, true, 800, 800},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    view.runner.input().SetDeviceOrientation(c.orientation);
    Screen::SetResolution(c.width, c.height);
    if (c.holdP) view.runner.input().PressKey(KeyCode::P);
    // A single frame, so a rectangle that followed one frame late would fail the check.
    view.runner.Step();
    if (c.portrait) {
      view.ExpectLayout(kPortraitMain, kPortraitLateral, kPortraitSuperior);
    } else {
      view.ExpectLayout(kLandscapeMain, kLandscapeLateral, kLandscapeSuperior);
    }
    if (c.holdP) view.runner.input().ReleaseKey(KeyCode::P);
  }
  // The resolution is set through Screen rather than this scene, so the usual size is put back for
  // whatever runs next.
  Screen::SetResolution(1080, 1920);
}

TEST(XRayColunaCamera, LeavingGivesTheMainCameraTheWholeScreenAndAMissingCameraIsReportedOnce) {
  XRayView view;
  view.LoadXRay();
  // Cleared after loading, so the check has to happen while the layout runs. Five frames with the
  // same gap may give only one message.
  view.layout->cameraSuperior = {};
  view.runner.Step(5);
  EXPECT_EQ(view.log.Count("XRayColunaCamera: cameraSuperior is not set"), 1u);
  EXPECT_EQ(view.lateral->rect, kPortraitLateral) << "the other cameras are still laid out";
  // Removing the layout's object must undo the inset; otherwise the main camera would keep drawing
  // into its small rectangle.
  Destroy(Ref<Object>(view.layout->gameObject()));
  view.runner.Step();
  EXPECT_EQ(view.main->rect, kFull);
}

TEST(PinchToZoom, ZoomsTheViewUnderTheFirstFingerWithinItsBounds) {
  const struct {
    const char* name;
    DeviceOrientation orientation;
    Vector2 centre;
    // Distances between the two fingers in pixels, before and after the gesture.
    float from, to;
    // Both sizes start at 0.2, and the view not under the fingers has to keep that value.
    float lateralSize, superiorSize;
  } kCases[] = {
      // Fingers closing in by 50 px grow the size by 50 × 0.001.
      {"portrait, upper half: lateral", DeviceOrientation::Portrait, {540, 1500}, 300, 250, 0.25f, 0.2f},
      {"portrait, lower half: superior", DeviceOrientation::Portrait, {540, 500}, 300, 250, 0.2f, 0.25f},
      {"landscape, left half: lateral", DeviceOrientation::LandscapeLeft, {300, 900}, 300, 250, 0.25f, 0.2f},
      {"landscape, right half: superior", DeviceOrientation::LandscapeLeft, {800, 900}, 300, 250, 0.2f, 0.25f},
      {"spread far apart: clamped at 0.1", DeviceOrientation::Portrait, {540, 1500}, 100, 700, 0.1f, 0.2f},
      {"closed far in: clamped at 0.3", DeviceOrientation::Portrait, {540, 1500}, 700, 100, 0.3f, 0.2f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new scene for each row, so no zoom is carried over from the row before.
    XRayView view;
    view.runner.input().SetDeviceOrientation(c.orientation);
    view.LoadXRay();
    view.Pinch(c.centre, c.from, c.to);
    // Spreading by 600 px would take the size to 0.2 - 0.6 = -0.4, which stops at 0.1; closing by
    // 600 px would give 0.8, which stops at 0.3.
    EXPECT_NEAR(view.lateral->orthographicSize, c.lateralSize, 1e-4f);
    EXPECT_NEAR(view.superior->orthographicSize, c.superiorSize, 1e-4f);
  }
}

TEST(PinchToZoom, OneOrThreeFingersAPerspectiveViewAndInvertedBoundsDoNotMisbehave) {
  XRayView view;
  view.LoadXRay();
  auto& input = view.runner.input();
  input.BeginTouch(0, {540, 1500});
  view.runner.Step();
  input.MoveTouch(0, {640, 1500});
  view.runner.Step();
  input.EndTouch(0);
  input.BeginTouch(0, {440, 1500});
  input.BeginTouch(1, {640, 1500});
  input.BeginTouch(2, {540, 1600});
  view.runner.Step();
  // The first two fingers go from 200 to 400 px apart. Taken as a pinch, that would shrink the
  // size to its lower bound of 0.1, so an unchanged 0.2 shows that the third finger rules the zoom
  // out.
  input.MoveTouch(0, {340, 1500});
  input.MoveTouch(1, {740, 1500});
  view.runner.Step();
  for (int f = 0; f < 3; ++f) input.EndTouch(f);
  view.runner.Step(2);
  EXPECT_FLOAT_EQ(view.lateral->orthographicSize, 0.2f) << "one and three fingers leave the zoom alone";

  view.lateral->orthographic = false;
  view.Pinch({540, 1500}, 300, 250);
  EXPECT_FLOAT_EQ(view.lateral->orthographicSize, 0.2f) << "a perspective view is not zoomed";

  XRayView inverted;
  // Set while the scene is built, so the bounds are already the wrong way round when the component
  // first reads them.
  inverted.LoadXRay([](PinchToZoom& p) {
    p.minOrthoSize = 0.5f;
    p.maxOrthoSize = 0.2f;
  });
  inverted.Pinch({540, 1500}, 100, 700);
  // Pinched twice so that a repeated report would show up in the count below; the size stays at
  // the default lower bound of 0.1.
  inverted.Pinch({540, 1500}, 100, 700);
  EXPECT_NEAR(inverted.lateral->orthographicSize, 0.1f, 1e-4f) << "the default bounds hold";
  EXPECT_EQ(inverted.log.Count("PinchToZoom: minOrthoSize 0.5 is above maxOrthoSize 0.2"), 1u);
}

// The 3D arrangement: RotatePointView turns the pivot it sits on and controls the superior camera,
// with the pinch zoom on the same object. Drag, wheel and pinch therefore all act on one view.
struct View3D : SpineFixture {
  Ref<RotatePointView> rotate;
  Ref<PinchToZoom> pinch;
  void Load3D() {
    Load([&] {
      Ref<SceneObject> pivot = SceneObject::Create("Pivot");
      rotate = pivot->AddComponent<RotatePointView>();
      rotate->superiorView = superior;
      // Degrees per pixel dragged: 100 pixels turn the pivot by 50 degrees.
      rotate->rotationRate = 0.5f;
      pinch = pivot->AddComponent<PinchToZoom>();
      // The same camera fills both roles, so a pinch zooms the one visible view wherever the
      // fingers land.
      pinch->cameraLat = superior;
      pinch->cameraSup = superior;
    });
  }
  [[nodiscard]] Vector3 PivotAngles() const { return rotate->transform()->localEulerAngles(); }
};

TEST(RotatePointView, StartsVirtualAndSwithViewCyclesMixedRealVirtual) {
  View3D view;
  view.Load3D();
  // A full-width rectangle starting at -1 ends at the screen's left edge, so none of it shows.
  // Mixed shifts both cameras by half a width, which leaves each one half of the screen.
  EXPECT_EQ(view.main->rect, (Rect{-1, 0, 1, 1}));
  EXPECT_EQ(view.superior->rect, kFull);
  const struct {
    RotatePointView::cameraViews view;
    Rect main, superior;
  } kCycle[] = {
      {RotatePointView::cameraViews::Mixed, {-0.5f, 0, 1, 1}, {0.5f, 0, 1, 1}},
      {RotatePointView::cameraViews::Real, kFull, {1, 0, 1, 1}},
      {RotatePointView::cameraViews::Virtual, {-1, 0, 1, 1}, kFull},
  };
  for (const auto& step : kCycle) {
    view.rotate->SwithView();
    EXPECT_EQ(view.rotate->view, step.view);
    EXPECT_EQ(view.main->rect, step.main);
    EXPECT_EQ(view.superior->rect, step.superior);
  }
  // A value outside the enumeration stays and moves no rectangle.
  view.rotate->view = static_cast<RotatePointView::cameraViews>(7);
  view.rotate->SwithView();
  EXPECT_EQ(static_cast<int>(view.rotate->view), 7);
  // Still the rectangle Virtual set at the end of the cycle.
  EXPECT_EQ(view.superior->rect, kFull);
}

TEST(RotatePointView, EachDragTurnsOnFromWhereTheLastEndedAndTheGateStopsIt) {
  View3D view;
  view.Load3D();
  view.MouseDrag({300, 900}, {400, 900});
  EXPECT_NEAR(view.PivotAngles().y, 50.0f, 1e-3f);
  // The same drag from the same starting point has to add another 50 degrees. Angles counted from
  // the scene's start instead would end at 50 again.
  view.MouseDrag({300, 900}, {400, 900});
  EXPECT_NEAR(view.PivotAngles().y, 100.0f, 1e-3f);
  view.MouseDrag({300, 900}, {300, 940});
  EXPECT_NEAR(view.PivotAngles().x, 20.0f, 1e-3f) << "an upward drag tilts about X";
  view.rotate->CanRotate(false);
  view.MouseDrag({300, 900}, {500, 900});
  // The earlier upward drag left the turn about Y alone, so 100 is still the value to hold; an
  // open gate would have added 200 × 0.5 = 100 to it.
  EXPECT_NEAR(view.PivotAngles().y, 100.0f, 1e-3f) << "no turning while the gate is shut";
  // A finger drives the same pointer.
  view.rotate->SwitchStatus(true);
  auto& input = view.runner.input();
  input.BeginTouch(0, {300, 900});
  view.runner.Step();
  input.MoveTouch(0, {340, 900});
  view.runner.Step();
  input.EndTouch(0);
  view.runner.Step();
  EXPECT_NEAR(view.PivotAngles().y, 120.0f, 1e-3f);
}

TEST(RotatePointView, FieldOfViewStaysIn20To100AndChangeCameraSizeScalesTheStartSize) {
  View3D view;
  view.Load3D();
  ASSERT_FLOAT_EQ(view.superior->fieldOfView, 60.0f);
  view.runner.input().Scroll(1.0f);  // one notch: the axis reads 0.1
  view.runner.Step();
  // A reading of 0.1 narrows the field by 2 degrees, which is 20 degrees for a full unit of the
  // axis.
  EXPECT_NEAR(view.superior->fieldOfView, 58.0f, 1e-4f);
  // A hundred notches back read -10 and ask for 200 degrees more, so the upper bound decides.
  view.runner.input().Scroll(-100.0f);
  view.runner.Step();
  EXPECT_FLOAT_EQ(view.superior->fieldOfView, 100.0f);
  // The fingers move 800 px apart. At 0.2 degrees per pixel that asks for 160 degrees less than
  // 100, so the lower bound decides.
  view.Pinch({540, 900}, 100, 900);
  EXPECT_FLOAT_EQ(view.superior->fieldOfView, 20.0f) << "fingers apart narrow it, down to 20";

  // Closing in by 50 px widens it by 10; the pinch also moved the orthographic size, and
  // ChangeCameraSize goes by the size at start.
  view.Pinch({540, 900}, 300, 250);
  EXPECT_NEAR(view.superior->fieldOfView, 30.0f, 1e-3f);
  // Makes the next check meaningful: with the current size away from 0.2, only scaling the start
  // size by 0.5 can give 0.1.
  ASSERT_NE(view.superior->orthographicSize, 0.2f);
  view.rotate->ChangeCameraSize(0.5f);
  EXPECT_FLOAT_EQ(view.superior->orthographicSize, 0.1f);
  view.rotate->CanRotate(false);
  view.runner.input().Scroll(3.0f);
  view.runner.Step();
  EXPECT_NEAR(view.superior->fieldOfView, 30.0f, 1e-3f) << "the gate holds the wheel too";
  view.rotate->ChangeCameraSize(1.0f);
  EXPECT_FLOAT_EQ(view.superior->orthographicSize, 0.2f) << "but not the size slider";
}

TEST(RotatePointView, LeavingRestoresTheMainCameraEvenWhenACameraWentFirst) {
  View3D view;
  view.Load3D();
  Destroy(Ref<Object>(view.rotate->gameObject()));
  // The object goes away during this step, so the restored rectangle can only be read after it.
  view.runner.Step();
  EXPECT_EQ(view.main->rect, kFull);

  View3D other;
  other.Load3D();
  // Both cameras go a frame before the view that refers to them, so its clean-up meets references
  // whose objects no longer exist.
  Destroy(Ref<Object>(other.superior->gameObject()));
  Destroy(Ref<Object>(other.main->gameObject()));
  other.runner.Step();
  Destroy(Ref<Object>(other.rotate->gameObject()));
  other.runner.Step();  // nothing left to restore, and nothing touched that is gone
  // A reference to a destroyed object tests as false, which is how the clean-up can tell that
  // there is nothing to restore.
  EXPECT_FALSE(other.main);
}

// A camera source that always hands out the same 2 × 1 picture: blue on the left, red on the right.
class StillSource final : public CameraFrameSource {
 public:
  StillSource() {
    auto frame = std::make_shared<CameraFrame>();
    frame->width = 2;
    frame->height = 1;
    // Three bytes a pixel in the order blue, green, red, so the first pixel is blue and the second
    // is red.
    frame->bgr = {255, 0, 0, 0, 0, 255};
    frame->sequence = 1;
    // The frame is filled in before it is stored behind a pointer to const; from then on callers
    // share it read-only.
    frame_ = frame;
  }
  [[nodiscard]] std::shared_ptr<const CameraFrame> Latest() const override { return frame_; }
  [[nodiscard]] CameraSourceState state() const override { return CameraSourceState::Running; }
  [[nodiscard]] std::string description() const override { return "still picture"; }

 private:
  std::shared_ptr<const CameraFrame> frame_;
};

TEST(CameraImageInset, ShowsTheCameraImageWhileThereIsOneAndTheSceneAloneOtherwise) {
  SpineFixture f;
  f.Load([&] { f.main->owner()->AddComponent<CameraImageInset>(); });
  EXPECT_FALSE(f.main->backgroundTexture) << "no source: the 3D scene from the front";
  CameraFrames::Install(std::make_shared<StillSource>());
  f.runner.Step();
  ASSERT_TRUE(f.main->backgroundTexture);
  const Texture2D& image = *f.main->backgroundTexture;
  // Asserted before the pixels are read, since the second read needs a column 1.
  ASSERT_EQ(image.width(), 2);
  // The colours also prove the channel order: copying the bytes as red, green, blue would swap the
  // two pixels.
  EXPECT_EQ(image.PixelAt(0, 0), colors::kBlue);
  EXPECT_EQ(image.PixelAt(1, 0), colors::kRed);
  // Sources are installed globally, so removing this one checks the return to the plain scene and
  // also keeps it out of later tests.
  CameraFrames::Install(nullptr);
  f.runner.Step();
  EXPECT_FALSE(f.main->backgroundTexture);
}

}  // namespace
}  // namespace quarvel::testing
