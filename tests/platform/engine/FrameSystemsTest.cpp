/*
 * Checks callbacks registered with FrameSystems: where in the frame each phase runs, how many
 * fixed steps a frame makes, and what becomes of a registration that is replaced, outlives a
 * runner or removes itself. Callbacks and component hooks write to one shared list, so their
 * interleaving can be compared as a single sequence. Registrations outlast the runner, so the
 * fixture removes them by name after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace quarvel {
namespace {

using Lines = std::vector<std::string>;

Lines seen;

struct Stepper : Component {
  void FixedUpdate() override { seen.push_back("fixed"); }
  void Update() override { seen.push_back("update"); }
  void LateUpdate() override { seen.push_back("late"); }
};

class FrameSystemsTest : public ::testing::Test {
 protected:
  void SetUp() override { seen.clear(); }
  // Goes through every name used in these tests, though a single test registers only some of them;
  // Unregister therefore has to accept a name that is not there.
  void TearDown() override {
    for (const char* name : {"t-input", "t-before", "t-physics", "t-after", "t-render", "t-reset"}) {
      FrameSystems::Unregister(name);
    }
  }
  void RegisterAll() {
    FrameSystems::Register(FramePhase::Input, "t-input", [](float) { seen.push_back("input"); });
    FrameSystems::Register(FramePhase::BeforeUpdate, "t-before", [](float) { seen.push_back("before"); });
    FrameSystems::Register(FramePhase::Physics, "t-physics",
                           [](float dt) { seen.push_back("physics " + std::to_string(dt)); });
    FrameSystems::Register(FramePhase::AfterUpdate, "t-after", [](float) { seen.push_back("after"); });
    FrameSystems::Register(FramePhase::Render, "t-render", [](float) { seen.push_back("render"); });
  }
};

TEST_F(FrameSystemsTest, PhasesRunInFrameOrderAndPhysicsOnFixedSteps) {
  HeadlessRunner runner;
  RegisterAll();
  SceneObject::Create("S")->AddComponent<Stepper>();
  runner.Step(1, 0.0f);  // Start runs; no time passes, so no fixed step
  seen.clear();
  runner.Step(1, 0.02f);
  // Formatted exactly as the callback formats its step, so the two texts match to the last digit.
  const std::string physics = "physics " + std::to_string(0.02f);
  EXPECT_EQ(seen, (Lines{"input", "fixed", physics, "before", "update", "late", "after", "render"}));
  seen.clear();
  runner.Step(1, 0.05f);  // two steps, 0.01 carried over
  EXPECT_EQ(std::count(seen.begin(), seen.end(), physics), 2);
  seen.clear();
  runner.Step(1, 0.01f);  // 0.01 + 0.01 makes one more
  EXPECT_EQ(std::count(seen.begin(), seen.end(), physics), 1);
}

TEST_F(FrameSystemsTest, ASlowFrameRunsNoMoreStepsThanTheCappedDeltaNeeds) {
  HeadlessRunner runner;
  RegisterAll();
  runner.Step(1, 10.0f);  // capped at maximumDeltaTime (1/3 s): at most 17 steps of 0.02
  // Matches by prefix because the step length follows the word. 1/3 divided by 0.02 is about 16.7,
  // so sixteen whole steps fit, and the checks accept seventeen as well.
  const auto steps =
      std::count_if(seen.begin(), seen.end(), [](const std::string& s) { return s.rfind("physics", 0) == 0; });
  EXPECT_GE(steps, 16);
  EXPECT_LE(steps, 17);
}

TEST_F(FrameSystemsTest, ReplacingKeepsThePlaceAndResetsRunAtShutdownButRegistrationsStay) {
  int resets = 0;
  {
    HeadlessRunner runner;
    RegisterAll();
    // The same phase and name again: this replaces the first callback instead of adding a second
    // one.
    FrameSystems::Register(FramePhase::Input, "t-input", [](float) { seen.push_back("input 2"); });
    // The callback writes to a local by reference. That local is declared before both runners and
    // so outlives them, which keeps the write valid at either shutdown.
    FrameSystems::RegisterReset("t-reset", [&] { ++resets; });
    runner.Step();
    EXPECT_EQ(seen.front(), "input 2");
  }
  EXPECT_EQ(resets, 1);
  EXPECT_TRUE(FrameSystems::IsRegistered("t-reset"));
  seen.clear();
  HeadlessRunner again;
  again.Step();
  EXPECT_EQ(seen.front(), "input 2");
}

TEST_F(FrameSystemsTest, ASystemMayUnregisterItselfWhileItRuns) {
  HeadlessRunner runner;
  FrameSystems::Register(FramePhase::Input, "t-input", [](float) {
    seen.push_back("once");
    // Removes the callback that is running at this moment, so nothing may be used from it
    // afterwards. Three frames then leave a single entry.
    FrameSystems::Unregister("t-input");
  });
  runner.Step(3);
  EXPECT_EQ(seen, (Lines{"once"}));
}

}  // namespace
}  // namespace quarvel
