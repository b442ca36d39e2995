// Target tracking on the replay source in a headless scene: found and lost events, poses placed
// relative to the camera, content shown only while found, the digit keys, bad replay files and the
// model target's guide view.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TempFolder.h"

#include <fstream>

#include "platform/ar/ModelTargetBehaviour.h"
#include "platform/ar/TargetBehaviour.h"
#include "platform/ar/TargetEventHandler.h"
#include "platform/ar/TargetReplaySource.h"
#include "platform/core/Log.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/render/Camera.h"
#include "platform/render/Primitives.h"

namespace quarvel {
namespace {

// Drives targets from short replay texts, so tracking can be tested without a camera or real time.
// TrackingScene parses the text and installs the source before a scene is loaded; AddTarget then
// builds a target with an event handler that logs to events, and a cube below it whose renderer
// shows whether content is visible. The tests advance the runner past the times in the text and
// compare pose, visibility and events. Others call the replay parser, the file loader or the
// outline function directly.
struct TrackingScene {
  explicit TrackingScene(const std::string& replay) {
    auto parsed = ParseTargetReplay(replay);
    EXPECT_TRUE(parsed.Ok()) << parsed.GetError().message;
    // EXPECT doesn't stop the constructor, and ASSERT can't be used in one, so a text that fails
    // to parse falls back to an empty replay instead of reading a value that isn't there.
    source = std::make_shared<TargetReplaySource>(parsed.Ok() ? parsed.Value() : TargetReplay{});
    TargetTracker::Install(source);
  }
  template <class T>
  Ref<T> AddTarget(const std::string& name) {
    // Each call overwrites handler, content and renderer, so they belong to the target added last,
    // while events collects from all targets added here. The listeners capture this, so the
    // TrackingScene must stay where it is.
    Ref<SceneObject> object = SceneObject::Create(name);
    Ref<T> target = object->AddComponent<T>();
    target->targetName = name;
    handler = object->AddComponent<TargetEventHandler>();
    handler->OnTargetFound.AddListener([this] { events.push_back("found"); });
    handler->OnTargetLost.AddListener([this] { events.push_back("lost"); });
    content = SceneObject::Create("Content");
    content->transform()->SetParent(object->transform(), false);
    content->AddComponent<MeshFilter>()->sharedMesh = Primitives::SharedMesh(PrimitiveType::Cube);
    renderer = content->AddComponent<MeshRenderer>();
    return target;
  }
  void Camera(const Vector3& position, const Vector3& euler) {
    Ref<SceneObject> object = SceneObject::Create("Camera");
    object->tag = "MainCamera";
    object->transform()->SetPosition(position);
    object->transform()->SetEulerAngles(euler);
    // The type is qualified because inside this struct the plain name Camera means the method.
    object->AddComponent<quarvel::Camera>();
  }

  // Declared first so that it is constructed before the source is installed and destroyed after
  // the references below are released.
  HeadlessRunner runner;
  std::shared_ptr<TargetReplaySource> source;
  Ref<TargetEventHandler> handler;
  Ref<SceneObject> content;
  Ref<MeshRenderer> renderer;
  std::vector<std::string> events;
};

// The tolerance absorbs float rounding from turns such as 90 degrees, whose sines and cosines
// don't come out exact.
void ExpectNear(const Vector3& a, const Vector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(TargetTracking, FoundAndLostFireOnceAndPlaceTheTargetWhereTheCameraSeesIt) {
  TrackingScene scene("0.2 Board found 0.1 0 0.4 -90 0 0\n1.0 Board lost\n");
  Ref<MultiTargetBehaviour> board;
  scene.runner.AddScene("Tracking", [&](Scene&) {
    scene.Camera({1, 0, 0}, {0, 90, 0});  // looking along +x
    board = scene.AddTarget<MultiTargetBehaviour>("Board");
  });
  scene.runner.LoadScene("Tracking");
  // Checked straight after loading, before any step: content has to be hidden from the start, not
  // only after a first lost event.
  EXPECT_FALSE(board->isFound());
  EXPECT_FALSE(scene.renderer->enabled());
  scene.runner.Advance(0.3f);
  ASSERT_TRUE(board->isFound());
  EXPECT_TRUE(scene.renderer->enabled());
  // 0.4 ahead of the camera and 0.1 to its right: +x ahead, -z to the right.
  ExpectNear(board->transform()->position(), {1.4f, 0.0f, -0.1f});
  // Facing the camera: the target's face points back at it.
  ExpectNear(board->transform()->up(), {-1.0f, 0.0f, 0.0f});
  // Time is now 0.8, still before the lost line at 1.0, so many found frames have passed with a
  // single event. The next 0.4 leads to 1.2 and past that line.
  scene.runner.Advance(0.5f);
  EXPECT_EQ(scene.events, (std::vector<std::string>{"found"}));
  scene.runner.Advance(0.4f);
  EXPECT_FALSE(board->isFound());
  EXPECT_FALSE(scene.renderer->enabled());
  EXPECT_EQ(scene.events, (std::vector<std::string>{"found", "lost"}));
  ExpectNear(board->transform()->position(), {1.4f, 0.0f, -0.1f});  // left where last seen
}

TEST(TargetTracking, DigitKeysTurnTheNamedTargetsAround) {
  TrackingScene scene("0 First lost\n0 Second found 0 0 0.5 -90 0 0\n");
  Ref<ImageTargetBehaviour> first;
  scene.runner.AddScene("Tracking", [&](Scene&) { first = scene.AddTarget<ImageTargetBehaviour>("First"); });
  scene.runner.LoadScene("Tracking");
  scene.runner.Step(2);
  EXPECT_FALSE(first->isFound());
  // Key 1 acts on First, the first name in the replay text, although its only line there says
  // lost.
  scene.runner.input().TapKey(KeyCode::Alpha1);
  scene.runner.Step(2);
  EXPECT_TRUE(first->isFound());
  // The replay gives First no pose and puts Second at 0.5, so the 0.4 here is the pose that the
  // key itself supplies.
  ExpectNear(first->transform()->position(), {0.0f, 0.0f, 0.4f});  // no camera: the world's origin
  scene.runner.input().TapKey(KeyCode::Alpha1);
  scene.runner.Step(2);
  EXPECT_FALSE(first->isFound());
  EXPECT_EQ(scene.events, (std::vector<std::string>{"found", "lost"}));
}

TEST(TargetTracking, ATargetSwitchedOffIsLostAndContentMovedUnderItTakesItsVisibility) {
  TrackingScene scene("0 Model found 0 0 0.4 -90 0 0\n");
  Ref<ImageTargetBehaviour> model;
  Ref<SceneObject> other;
  scene.runner.AddScene("Tracking", [&](Scene&) {
    model = scene.AddTarget<ImageTargetBehaviour>("Model");
    other = SceneObject::Create("Unseen");
    // Built by hand because AddTarget would overwrite content and renderer, which must keep
    // pointing at the model's cube. The name is not in the replay, so this target is not found.
    other->AddComponent<ImageTargetBehaviour>()->targetName = "Unseen";
    other->AddComponent<TargetEventHandler>();
  });
  scene.runner.LoadScene("Tracking");
  scene.runner.Step(2);
  ASSERT_TRUE(model->isFound());
  ASSERT_TRUE(scene.renderer->enabled());
  // The cube moves from a found target to an unfound one, with no found or lost change to trigger
  // anything. One step must still hide it, so visibility has to follow the current parent and not
  // just the events.
  scene.content->transform()->SetParent(other->transform(), false);
  scene.runner.Step();
  EXPECT_FALSE(scene.renderer->enabled());
  model->gameObject()->SetActive(false);
  // No step comes between switching off and this check, so deactivation itself has to drop the
  // found state.
  EXPECT_FALSE(model->isFound());
}

TEST(TargetReplay, MalformedLinesNameTheirLine) {
  const struct {
    const char* label;
    const char* text;
    const char* error;
  } kCases[] = {
      {"unknown state", "# comment\n0 A seen\n", "line 2: \"seen\" is neither found nor lost"},
      {"short pose", "0 A found 0 0 0.4\n", "line 1: found takes X Y Z RX RY RZ"},
      {"bad number", "\n\n0 A found 0 0 0,4 0 0 0\n", "line 3: \"0,4\" is not a number"},
      {"negative time", "-1 A lost\n", "line 1: \"-1\" is not a time in seconds"},
      {"missing state", "1 A\n", "line 1: expected SECONDS NAME found|lost"},
      {"lost with a pose", "1 A lost 0 0 0\n", "line 1: lost takes nothing after it"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    auto parsed = ParseTargetReplay(c.text);
    ASSERT_FALSE(parsed.Ok());
    EXPECT_EQ(parsed.GetError().message, c.error);
  }
  // Covers Windows line ends and a trailing comment. Events are sorted by time, so A at 1 comes
  // before B at 2, while names keep the order of the text.
  auto good = ParseTargetReplay("2 B lost\r\n1 A found 0 0 1 0 0 0 # seen\r\n");
  ASSERT_TRUE(good.Ok()) << good.GetError().message;
  ASSERT_EQ(good.Value().events.size(), 2u);
  EXPECT_EQ(good.Value().events[0].name, "A");  // in time order
  EXPECT_EQ(good.Value().names, (std::vector<std::string>{"B", "A"}));
}

TEST(TargetReplay, AMissingOrMalformedFileFindsNothingAndSaysWhy) {
  HeadlessRunner runner;
  const auto path = testing::NewTempFolder("quarvel-replay") / "replay.txt";
  LogCapture log;
  auto missing = TargetReplaySource::FromFile(path);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot read the file"));
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // FromFile reads it.
  std::ofstream(path) << "0 A found 1 2\n";
  auto malformed = TargetReplaySource::FromFile(path);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "line 1: found takes X Y Z RX RY RZ"));
  std::filesystem::remove(path);
  const std::vector<TargetQuery> queries{{"A", TargetKind::Image, 0}};
  // Both loads failed but still returned a source that can be asked; it just reports no targets.
  EXPECT_TRUE(missing->Observe(queries, 5.0).empty());
  EXPECT_TRUE(malformed->Observe(queries, 5.0).empty());
}

TEST(TargetReplay, AReplayPathThatIsNoFileOrTooLargeFindsNothingAtOnce) {
  HeadlessRunner runner;
  const auto folder = testing::NewTempFolder("quarvel-replay");
  // Opening a FIFO for reading waits until something opens it for writing, so the kind of file has
  // to be checked before it is opened. If that check broke, this test would hang instead of
  // failing.
  ASSERT_EQ(::mkfifo((folder / "fifo.txt").c_str(), 0600), 0);  // blocked the start before
  // The line is valid, so the size is what gets the file refused. Resizing then extends it to one
  // byte over the limit.
  std::ofstream(folder / "huge.txt") << "0 A found 0 0 1 0 0 0\n";
  std::filesystem::resize_file(folder / "huge.txt", TargetReplaySource::kLargestReplayFile + 1);
  const struct {
    const char* name;
    std::filesystem::path path;
    const char* why;
  } kCases[] = {
      {"a FIFO", folder / "fifo.txt", "a FIFO"},
      {"an endless device", "/dev/zero", "a device"},  // read until memory ran out before
      {"a folder", folder, "a folder"},
      {"too large", folder / "huge.txt", "too large"},
  };
  const std::vector<TargetQuery> queries{{"A", TargetKind::Image, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so a message logged by an earlier one can't satisfy these
    // checks.
    LogCapture log;
    auto source = TargetReplaySource::FromFile(c.path);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot read the file"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.why));
    EXPECT_TRUE(source->Observe(queries, 5.0).empty());
  }
}

TEST(GuideView, TheOutlineShowsOnlyWhileTheModelTargetIsNotFound) {
  TrackingScene scene("0 Model lost\n1 Model found 0 0 0.4 -90 0 0\n");
  Ref<ModelTargetBehaviour> model;
  scene.runner.AddScene("Tracking", [&](Scene&) {
    scene.Camera({0, 0, 0}, {0, 0, 0});
    model = scene.AddTarget<ModelTargetBehaviour>("Model");
    scene.content->transform()->SetLocalScale(Vector3(0.1f));
    model->guidePosition = {0.0f, 0.0f, 0.5f};
  });
  scene.runner.LoadScene("Tracking");
  scene.runner.Step(2);
  EXPECT_FALSE(model->IsGuideViewShown());  // no guide view by default
  model->SetGuideViewDisplayMode(GuideViewDisplayMode::GuideView2D);
  scene.runner.Step();
  ASSERT_TRUE(model->IsGuideViewShown());
  // A 10 cm cube half a metre ahead of a portrait camera: an outline around the middle of the view.
  const auto& outline = model->guideOutline();
  ASSERT_GE(outline.size(), 4u);
  // In a portrait view the same offset takes a larger share of the width than of the height, so x
  // may range from 0.3 to 0.7 and y only from 0.38 to 0.62.
  for (const Vector2& p : outline) {
    EXPECT_NEAR(p.x, 0.5f, 0.2f);
    EXPECT_NEAR(p.y, 0.5f, 0.12f);
  }
  EXPECT_FALSE(scene.renderer->enabled());  // the model itself stays hidden
  model->SetGuideViewDisplayMode(GuideViewDisplayMode::GuideView3D);
  scene.runner.Step();
  EXPECT_FALSE(model->IsGuideViewShown());
  EXPECT_TRUE(scene.renderer->enabled());  // the 3D guide: the model at the reference view
  // The guide stands at 0.5 and the replay finds the model at 0.4, so the two position checks tell
  // the guide pose from the tracked one.
  ExpectNear(model->transform()->position(), {0.0f, 0.0f, 0.5f});
  scene.runner.Advance(1.0f);
  ASSERT_TRUE(model->isFound());
  EXPECT_FALSE(model->IsGuideViewShown());
  ExpectNear(model->transform()->position(), {0.0f, 0.0f, 0.4f});
}

TEST(GuideView, ConvexOutlineKeepsTheCornersOnly) {
  // Of the seven points, the middle one, the one halfway along an edge and the repeated corner
  // must go, which leaves four. Two points enclose no area and both are kept.
  const std::vector<Vector2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}, {0.5f, 0}, {1, 1}};
  const auto outline = ConvexOutline(square);
  EXPECT_EQ(outline.size(), 4u);
  EXPECT_EQ(ConvexOutline({{0, 0}, {1, 1}}).size(), 2u);
}

}  // namespace
}  // namespace quarvel
