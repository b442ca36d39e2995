/*
 * Checks what a HeadlessRunner provides to code that runs without a display: how steps become
 * frame time, how worker results come back, what the options set up and how quitting ends a run.
 * Small components record what they see inside a frame, and the tests read those records after
 * stepping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/core/Task.h"
#include "platform/engine/Application.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

// Deltas seen by each pass of one frame.
struct DeltaWatcher : Component {
  float update = -1, late = -1, gui = -1;
  void Update() override { update = Time::deltaTime(); }
  void LateUpdate() override { late = Time::deltaTime(); }
  void OnGUI() override { gui = Time::deltaTime(); }
};

TEST(HeadlessRunner, StepsTheVirtualClockWithOneDeltaPerFrame) {
  HeadlessRunner runner;
  auto watcher = SceneObject::Create("W")->AddComponent<DeltaWatcher>();
  // 0.25 s passes unchanged while the 5 s step below exceeds the cap, so deltaTime() reports the
  // maximum and only unscaledDeltaTime() keeps the full length.
  runner.Step(1, 0.25f);
  EXPECT_FLOAT_EQ(watcher->update, 0.25f);
  EXPECT_FLOAT_EQ(watcher->late, 0.25f);
  EXPECT_FLOAT_EQ(watcher->gui, 0.25f);
  runner.Step(1, 5.0f);
  EXPECT_FLOAT_EQ(Time::deltaTime(), Time::maximumDeltaTime()) << "a long frame is capped";
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 5.0f);
  const int frames = Time::frameCount();
  runner.Advance(1.0f);
  EXPECT_EQ(Time::frameCount() - frames, 60);
}

TEST(HeadlessRunner, RunUntilStopsWhenTheConditionHoldsOrAtItsBound) {
  HeadlessRunner runner;
  const int start = Time::frameCount();
  // The tenth frame comes far inside the 5 s bound, so this call must stop on its condition. The
  // second one can only stop at its bound, after 0.5 s of virtual time.
  EXPECT_TRUE(runner.RunUntil([&] { return Time::frameCount() - start >= 10; }, 5.0f));
  EXPECT_EQ(Time::frameCount() - start, 10);
  const float before = Time::time();
  EXPECT_FALSE(runner.RunUntil([] { return false; }, 0.5f));
  EXPECT_NEAR(Time::time() - before, 0.5f, 1e-3f);
}

TEST(HeadlessRunner, WorkerResultsReachTheMainThreadWithinAFrame) {
  HeadlessRunner runner;
  std::atomic<bool> seenOnMain{false};
  auto continuation = RunOnWorker([] { return 42; }).ContinueWithOnMainThread([&](const Task<int>& t) {
    seenOnMain = t.Result() == 42 && MainThreadDispatcher::IsMainThread();
  });
  // The bound is a single frame, so the worker's result has to arrive and its continuation run
  // within it.
  EXPECT_TRUE(runner.RunUntil([&] { return seenOnMain.load(); }, HeadlessRunner::kFrameSeconds));
  EXPECT_TRUE(continuation.IsCompletedSuccessfully());
}

TEST(Application, DeviceAndAppInformation) {
  const auto scratch = testing::NewTempFolder("quarvel-engine-app");
  const auto data = scratch / "data";
  EngineOptions options;
  options.dataPath = data;
  options.version = "2.3.1";
  options.screenWidth = 720;
  options.screenHeight = 1280;
  HeadlessRunner runner(options);
  EXPECT_EQ(Application::persistentDataPath(), data.string());
  // The test never creates this folder itself, so finding it shows that starting the runner did.
  EXPECT_TRUE(std::filesystem::is_directory(data));
  EXPECT_EQ(Application::version(), "2.3.1");
  EXPECT_EQ(Screen::width(), 720);
  EXPECT_EQ(Screen::height(), 1280);
  EXPECT_EQ(SystemInfo::operatingSystem().rfind("Linux ", 0), 0u) << SystemInfo::operatingSystem();
  EXPECT_FALSE(SystemInfo::deviceModel().empty());
  SystemInfo::SetDeviceModel("SAMSUNG-SM-G900A");
  EXPECT_EQ(SystemInfo::deviceModel(), "SAMSUNG-SM-G900A");
  SystemInfo::Reset();
  EXPECT_NE(SystemInfo::deviceModel(), "SAMSUNG-SM-G900A");
  Application::SetInternetReachability(NetworkReachability::NotReachable);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
  std::filesystem::remove_all(scratch);
}

// Asks to quit during Update: the frame finishes first.
struct Quitter : Component {
  bool updatedAfterQuit = false;
  bool asked = false;
  void Update() override {
    // Tested before asked is set, so the Update that quits does not count itself; only a later
    // Update could set updatedAfterQuit.
    if (asked) updatedAfterQuit = true;
    asked = true;
    Application::Quit();
  }
  void LateUpdate() override { lateAfterQuit = asked; }
  bool lateAfterQuit = false;
};

TEST(Application, QuitDuringAFrameEndsTheRunAtTheEndOfThatFrame) {
  HeadlessRunner runner;
  auto quitter = SceneObject::Create("Q")->AddComponent<Quitter>();
  runner.Step();
  EXPECT_TRUE(quitter->lateAfterQuit);
  EXPECT_TRUE(Application::isQuitting());
  // The component is gone once the quitting frame has ended, yet its fields stay readable through
  // the Ref for the last check.
  EXPECT_FALSE(quitter);
  runner.Step();
  EXPECT_FALSE(quitter->updatedAfterQuit);
}

}  // namespace
}  // namespace quarvel
