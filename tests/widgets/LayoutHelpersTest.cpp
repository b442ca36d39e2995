/*
 * Checks three layout widgets on a headless engine: a row that divides its width among its active
 * children, a controller that moves content from one container to another at start, and a scaler
 * that stretches an image to the screen. Each test builds its objects in the fixture's `Load`,
 * which also runs one frame, so work done at start is finished when it returns. Later frames are
 * stepped by hand, either to let a change take effect or to show that nothing happens again.
 * Results are read from transforms, child order and captured log lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetsFixture.h"
#include "platform/engine/Input.h"
#include "platform/engine/Screen.h"
#include "platform/ui/RectTransform.h"
#include "widgets/DeviceOrientationController.h"
#include "widgets/HorizontalRow.h"
#include "widgets/ImageScaler.h"

namespace quarvel::testing {
namespace {

using Lines = WidgetsFixture::Lines;

// Names come in sibling order, so comparing the result checks the order of the children as well as
// which ones are there.
Lines ChildNames(const Ref<SceneObject>& parent) {
  Lines names;
  for (int i = 0; i < parent->transform()->childCount(); ++i)
    names.push_back(parent->transform()->GetChild(i)->gameObject()->name);
  return names;
}

Lines MovingLines(const LogCapture& log) {
  Lines lines;
  for (const auto& line : log.Lines()) {
    // `rfind` with position 0 can match only at the start of the line, which makes this a prefix
    // test.
    if (line.text.rfind("moving object: ", 0) == 0) lines.push_back(line.text);
  }
  return lines;
}

// A button hidden for a role leaves no hole: the others share the row's width.
TEST(HorizontalRow, ActiveChildrenShareTheWidthWithGapsBetweenThem) {
  WidgetsFixture w;
  Ref<SceneObject> row;
  std::vector<Ref<SceneObject>> cells;
  w.Load([&] {
    row = w.Ui("Linha", nullptr, {440, 130});
    for (const char* name : {"Projetos", "Administrar", "Outro"}) cells.push_back(w.Ui(name, row, {100, 50}));
    row->AddComponent<HorizontalRow>()->spacing = 20.0f;
  });
  // Steps a frame first, so the row has laid itself out for the current set of active cells. Edges
  // are measured from the row's left side, which keeps the expected numbers free of where the row
  // sits on the screen.
  const auto spans = [&] {
    w.runner.Step();
    std::vector<std::pair<float, float>> out;
    const Rect whole = row->GetComponent<RectTransform>()->ScreenRect();
    for (const auto& cell : cells) {
      if (!cell->activeSelf()) continue;
      const Rect r = cell->GetComponent<RectTransform>()->ScreenRect();
      EXPECT_FLOAT_EQ(r.height, whole.height);
      out.emplace_back(r.x - whole.x, r.x + r.width - whole.x);
    }
    return out;
  };
  using Spans = std::vector<std::pair<float, float>>;
  const auto expectSpans = [](const Spans& actual, const Spans& expected) {
    // The sizes must match before the loop, which indexes both lists by the first one's length.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
      EXPECT_NEAR(actual[i].first, expected[i].first, 0.01f) << i;
      EXPECT_NEAR(actual[i].second, expected[i].second, 0.01f) << i;
    }
  };
  // Two gaps of 20 leave 400 for three cells, 133.33 each, so the second cell starts at 153.33,
  // which is 460 / 3.
  expectSpans(spans(), {{0, 400.0f / 3}, {460.0f / 3, 860.0f / 3}, {920.0f / 3, 440}});
  cells[2]->SetActive(false);
  // One gap leaves 420 for two cells: 210 each, the second from 230 to 440.
  expectSpans(spans(), {{0, 210}, {230, 440}});
  cells[1]->SetActive(false);
  // A single cell has no neighbour and so no gap: it takes all 440.
  expectSpans(spans(), {{0, 440}});
}

TEST(DeviceOrientationController, MovesTheContentIntoTheVerticalContainerInTheFirstFrameOnly) {
  // The result is the same for each of these device orientations: the content ends up in the
  // vertical container.
  for (const DeviceOrientation device :
       {DeviceOrientation::Portrait, DeviceOrientation::LandscapeLeft, DeviceOrientation::FaceUp}) {
    SCOPED_TRACE(static_cast<int>(device));
    WidgetsFixture w;
    w.runner.input().SetDeviceOrientation(device);
    Ref<SceneObject> horizontal, vertical;
    std::vector<Ref<SceneObject>> content;
    w.Load([&] {
      // The containers sit at different places, so a child keeping its world pose would show.
      horizontal = w.Plain("Horizontal");
      horizontal->transform()->SetLocalPosition({100, 0, 0});
      vertical = w.Plain("Vertical");
      vertical->transform()->SetLocalPosition({0, -300, 0});
      // Starts with the two containers in the opposite states to those expected after loading, so
      // both checks show a real change.
      vertical->SetActive(false);
      for (const char* name : {"A", "B", "C"}) content.push_back(w.Plain(name, horizontal));
      // A child that is there already shows where the moved ones are placed: in front of it.
      w.Plain("X", vertical);
      for (std::size_t i = 0; i < content.size(); ++i) {
        content[i]->transform()->SetLocalPosition({0, 10.0f * static_cast<float>(i), 0});
        content[i]->transform()->SetLocalScale({2, 2, 2});
      }
      auto controller = w.Plain("Orientation")->AddComponent<DeviceOrientationController>();
      controller->horizontalLayout = horizontal;
      controller->verticalLayout = vertical;
    });

    EXPECT_FALSE(horizontal->activeSelf());
    EXPECT_TRUE(vertical->activeSelf());
    EXPECT_EQ(ChildNames(horizontal), Lines{});
    EXPECT_EQ(ChildNames(vertical), (Lines{"A", "B", "C", "X"}));
    // The lines run from the last child to the first, while the final order is still A, B, C:
    // putting C in front, then B, then A gives that order.
    EXPECT_EQ(MovingLines(w.log), (Lines{"moving object: C", "moving object: B", "moving object: A"}));
    EXPECT_TRUE(w.log.Contains(LogLevel::Info, "moving object: C"));
    for (std::size_t i = 0; i < content.size(); ++i) {
      // The local pose is kept, so the content takes its place relative to the new container and
      // its world position changes with it.
      EXPECT_EQ(content[i]->transform()->localPosition(), Vector3(0, 10.0f * static_cast<float>(i), 0));
      EXPECT_EQ(content[i]->transform()->localScale(), Vector3(2, 2, 2));
    }

    // Later frames leave everything as it is, whatever is put back.
    horizontal->SetActive(true);
    // A child added after the first frame would be moved and logged if the controller acted again.
    w.Plain("Late", horizontal);
    w.runner.Step(5);
    EXPECT_EQ(ChildNames(horizontal), Lines{"Late"});
    EXPECT_EQ(MovingLines(w.log).size(), 3u);
    EXPECT_TRUE(horizontal->activeSelf());
  }
}

TEST(ImageScaler, StretchesTheImageOverTheWholeScreen) {
  const struct {
    const char* name;
    int screenWidth, screenHeight;
    Vector2 imageSize;
    Vector3 scale;
    const char* line;
  } kCases[] = {
      {"half the screen", 1080, 1920, {540, 960}, {2, 2, 1}, "RESOLUTION: 1080x1920"},
      {"other aspect", 1080, 1920, {400, 600}, {2.7f, 3.2f, 1}, "RESOLUTION: 1080x1920"},
      {"landscape screen", 1920, 1080, {1920, 540}, {1, 2, 1}, "RESOLUTION: 1920x1080"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EngineOptions options;
    options.screenWidth = c.screenWidth;
    options.screenHeight = c.screenHeight;
    // The screen size goes in through the constructor, so each case needs an engine of its own.
    WidgetsFixture w(options);
    Ref<SceneObject> image;
    w.Load([&] {
      image = w.Ui("FullScreen", nullptr, c.imageSize);
      image->AddComponent<Image>();
      image->AddComponent<ImageScaler>();
    });
    const Vector3 scale = image->transform()->localScale();
    // Each axis is scaled by itself as screen size over image size: 1080 / 400 = 2.7 and 1920 /
    // 600 = 3.2, so the aspect ratio is not kept.
    EXPECT_NEAR(scale.x, c.scale.x, 1e-5f);
    EXPECT_NEAR(scale.y, c.scale.y, 1e-5f);
    EXPECT_EQ(scale.z, 1.0f);
    EXPECT_TRUE(w.log.Contains(LogLevel::Info, c.line)) << w.log.Text();
    EXPECT_EQ(w.log.Count("RESOLUTION: "), 1u);
    // Once only.
    w.runner.Step(3);
    EXPECT_EQ(w.log.Count("RESOLUTION: "), 1u);
  }
}

TEST(ImageScaler, KeepsTheScaleOfAnEmptyRectangle) {
  WidgetsFixture w;
  Ref<SceneObject> image;
  w.Load([&] {
    image = w.Ui("Empty", nullptr, {0, 960});
    image->AddComponent<ImageScaler>();
  });
  // A width of 0 has no usable scale, since 1080 / 0 is not finite. The height alone would give
  // 1920 / 960 = 2, but it is left at 1 too.
  EXPECT_EQ(image->transform()->localScale(), Vector3(1, 1, 1));
  EXPECT_TRUE(w.log.Contains(LogLevel::Info, "RESOLUTION: 1080x1920"));
}

}  // namespace
}  // namespace quarvel::testing
