// Pacing the window's loop, on a clock of the test's own: sleeping to the frame time, leaving the
// wait to a swap that works, finding out one that does not; and the virtual clock left alone.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Component.h"
#include "platform/engine/FramePacer.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/Time.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

// A clock that moves only when a frame works or the pacer sleeps; sleeps may overshoot.
struct FakeClock {
  Clock::time_point now{};
  Clock::duration overshoot{};
  std::vector<Clock::duration> sleeps;

  FramePacer Pacer() {
    return FramePacer({[this] { return now; },
                       [this](Clock::duration d) {
                         sleeps.push_back(d);
                         now += d + overshoot;
                       }});
  }
};

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The pacer sleeps only on the real clock: an engine on it for the test's length.
class RealClockEngine : public ::testing::Test {
 protected:
  RealClockEngine() { (void)Engine::Initialise(EngineOptions{}); }
  ~RealClockEngine() override { Engine::Shutdown(); }
};

TEST_F(RealClockEngine, SleepsToTheFrameTimeKeepingTheRateWhenSleepsOvershoot) {
  FakeClock clock;
  clock.overshoot = 300us;
  FramePacer pacer = clock.Pacer();
  clock.now += 4ms;
  pacer.EndFrame(60, true);
  const auto start = clock.now;
  for (int i = 0; i < 60; ++i) {
    clock.now += 4ms;  // the frame's work
    pacer.EndFrame(60, true);
  }
  ASSERT_EQ(clock.sleeps.size(), 61u);
  EXPECT_NEAR(Milliseconds(clock.sleeps[1]), 1000.0 / 60 - 4 - 0.3, 0.01) << "the overshoot is taken off the next";
  EXPECT_NEAR(Milliseconds(clock.now - start), 1000.0, 0.5) << "60 frames take a second, not 60 overshoots more";
}

TEST_F(RealClockEngine, ALateFrameStartsTheNextAtOnceWithoutABurstToCatchUp) {
  FakeClock clock;
  FramePacer pacer = clock.Pacer();
  clock.now += 5ms;
  pacer.EndFrame(60, true);
  clock.now += 50ms;  // three frames' worth
  pacer.EndFrame(60, true);
  EXPECT_EQ(clock.sleeps.size(), 1u) << "no sleep after the late frame";
  clock.now += 1ms;
  pacer.EndFrame(60, true);
  ASSERT_EQ(clock.sleeps.size(), 2u);
  EXPECT_NEAR(Milliseconds(clock.sleeps.back()), 1000.0 / 60 - 1, 0.01) << "a whole frame's pause, not none";
}

TEST_F(RealClockEngine, ASwapThatWaitsIsLeftToWaitAndOneThatDoesNotIsFoundOut) {
  FakeClock clock;
  FramePacer pacer = clock.Pacer();
  pacer.SetSwapRate(60);
  for (int i = 0; i < 30; ++i) {
    clock.now += 16667us;  // work, then a swap that waits for the next refresh
    pacer.EndFrame(60, true);
  }
  EXPECT_TRUE(clock.sleeps.empty()) << "the display paces the frames";
  pacer.EndFrame(60, false);
  EXPECT_EQ(clock.sleeps.size(), 1u) << "a frame that was not shown did not wait for the display";

  for (int i = 0; i < 20; ++i) {
    clock.now += 2ms;  // the swap returns at once: a virtual display
    pacer.EndFrame(60, true);
  }
  EXPECT_EQ(pacer.swapRate(), 0) << "presents far faster than the refresh rate";
  EXPECT_GE(clock.sleeps.size(), 10u) << "and the pacer sleeps from then on";
  EXPECT_NEAR(Milliseconds(clock.sleeps.back()), 1000.0 / 60 - 2, 0.01);
}

TEST_F(RealClockEngine, AHiddenWindowRunsItsFramesAtTheLowRate) {
  FakeClock clock;
  FramePacer pacer = clock.Pacer();
  const auto start = clock.now;
  for (int i = 0; i < 20; ++i) pacer.EndFrame(FramePacer::RateFor(-1, false), false);
  EXPECT_NEAR(Milliseconds(clock.now - start), 20.0 * 1000.0 / FramePacer::kHiddenFrameRate, 1.0);
  EXPECT_EQ(FramePacer::RateFor(-1, true), 60) << "the desktop's default";
  EXPECT_EQ(FramePacer::RateFor(30, true), 30);
}

class Ticker : public Component {
 public:
  std::vector<float> deltas;
  void Update() override { deltas.push_back(Time::deltaTime()); }
};

TEST(FramePacing, LeavesTheVirtualClockAsItIs) {
  HeadlessRunner runner;
  Application::SetTargetFrameRate(5);
  auto ticker = SceneObject::Create("Ticker")->AddComponent<Ticker>();
  FakeClock clock;
  FramePacer pacer = clock.Pacer();
  for (int i = 0; i < 60; ++i) {
    runner.Step();
    pacer.EndFrame(FramePacer::RateFor(Application::targetFrameRate(), true), true);
  }
  EXPECT_TRUE(clock.sleeps.empty()) << "no sleeping on the virtual clock";
  ASSERT_EQ(ticker->deltas.size(), 60u);
  for (float delta : ticker->deltas) EXPECT_FLOAT_EQ(delta, HeadlessRunner::kFrameSeconds);
  EXPECT_NEAR(Time::time(), 1.0f, 1e-4f) << "60 frames are a second whatever the target rate";
}

}  // namespace
}  // namespace quarvel
