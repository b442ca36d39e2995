/*
 * Checks when coroutines and delayed calls run within a frame and what stops them. The tests
 * advance a HeadlessRunner by hand and then read the shared journal, which shows the order of
 * steps among the engine's callbacks, or counters on the component, which show how often a body
 * got past a wait. Walker supplies the routines and Caller a method to be called later. Both are
 * entered in the TypeRegistry at start-up, because calls that take a string need the name
 * registered there.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Journal.h"
#include "platform/core/Dispatcher.h"
#include "platform/core/Log.h"
#include "platform/core/Task.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Time.h"
#include "platform/engine/TypeRegistry.h"

namespace quarvel {
namespace {

using testing::JournalLines;
using Lines = std::vector<std::string>;

// A component whose routines note each step in the journal.
class Walker : public testing::Recorder {
 public:
  int steps = 0;
  float resumedAt = -1.0f;
  bool resumedOnMainThread = false;
  TaskStatus seenStatus = TaskStatus::Running;

  // Runs to the first co_await inside the StartCoroutine call. With count 0 the loop is skipped
  // and the routine finishes without waiting, which DeactivatesThenAwaits relies on.
  Routine Frames(int count) {
    Note("before");
    for (int i = 0; i < count; ++i) {
      co_await NextFrame();
      ++steps;
      Note("resume");
    }
  }
  Routine Seconds(float seconds) {
    co_await WaitForSeconds(seconds);
    resumedAt = Time::time();
  }
  Routine RealSeconds(float seconds) {
    co_await WaitForSecondsRealtime(seconds);
    resumedAt = Time::time();
  }
  // Holds only the address of the flag, so the caller's variable has to outlive the wait.
  Routine Until(const bool* flag) {
    co_await WaitUntil([flag] { return *flag; });
    ++steps;
  }
  // The await hands back the ended task instead of its value, so a faulted task can be examined
  // through Status() here.
  Routine Await(Task<int> task) {
    Task<int> ended = co_await task;
    seenStatus = ended.Status();
    resumedOnMainThread = MainThreadDispatcher::IsMainThread();
    ++steps;
  }
  Routine StopsItself() {
    co_await NextFrame();
    StopAllCoroutines();
    ++steps;  // the current step still finishes
    co_await NextFrame();
    ++steps;  // never reached
  }
  Routine Outer() {
    co_await Frames(2);
    Note("outer done");
  }
  // Deactivates its own object, then awaits something that needs no suspension.
  enum class Ready { InactiveNested, FinishedRoutine, CompletedTask };
  Routine DeactivatesThenAwaits(Ready what) {
    // Made while the object is still active, because a start on an inactive object is refused.
    // SetActive(false) then stops this routine in the middle of its own step, and the body runs on
    // as far as the co_await. What is awaited would not suspend by itself, so only the stopped
    // state keeps the code from reaching ++steps.
    Ref<Coroutine> finished = StartCoroutine(Frames(0));
    gameObject()->SetActive(false);
    switch (what) {
      case Ready::InactiveNested:
        co_await Frames(1);
        break;
      case Ready::FinishedRoutine:
        co_await finished;
        break;
      case Ready::CompletedTask:
        co_await Task<int>::FromResult(1);
        break;
    }
    ++steps;  // the routine was stopped: never reached
  }
  // Bound by name below.
  Routine Forever() {
    while (true) {
      co_await NextFrame();
      ++steps;
    }
  }
};

// Initialising this constant runs the lambda once, during static initialisation, which puts Walker
// in the registry before a test uses "Forever" as a string.
const bool kWalkerRegistered = [] {
  ComponentType type;
  type.name = "Walker";
  type.type = typeid(Walker);
  type.create = [] { return std::make_shared<Walker>(); };
  type.base = TypeRegistry::Find("Component");
  MethodInfo forever;
  forever.name = "Forever";
  forever.routine = [](Component& c, const Argument&) -> std::optional<Routine> {
    return static_cast<Walker&>(c).Forever();
  };
  type.methods.push_back(forever);
  TypeRegistry::Add(std::move(type));
  return true;
}();

class RoutineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    JournalLines().clear();
    object = SceneObject::Create("W");
    walker = object->AddComponent<Walker>();
    // One frame gets Awake, OnEnable and Start out of the way, and the second clear leaves a
    // journal with only the test's own frames.
    runner.Step();
    JournalLines().clear();
  }
  // Declared first so that it is destroyed last: the two Refs below go before the runner does.
  HeadlessRunner runner;
  Ref<SceneObject> object;
  Ref<Walker> walker;
};

TEST_F(RoutineTest, RunsToItsFirstWaitInsideTheCallThenResumesAfterUpdateBeforeLateUpdate) {
  auto coroutine = walker->StartCoroutine(walker->Frames(2));
  EXPECT_EQ(JournalLines(), (Lines{"W.before"}));
  runner.Step(3);
  EXPECT_EQ(JournalLines(), (Lines{"W.before", "W.Update", "W.resume", "W.LateUpdate", "W.Update", "W.resume",
                                   "W.LateUpdate", "W.Update", "W.LateUpdate"}));
  EXPECT_FALSE(coroutine) << "a finished routine's handle tests as none";
}

TEST_F(RoutineTest, TimeWaitsResumeInTheFirstFrameAfterTheirTimeNeverEarlier) {
  const float started = Time::time();
  walker->StartCoroutine(walker->Seconds(0.5f));
  // At 60 frames a second the thirtieth frame is the first to reach 0.5 s. The upper bound allows
  // one frame of lateness plus a little float rounding.
  runner.Step(29);  // 0.483 s
  EXPECT_LT(walker->resumedAt, 0.0f);
  runner.Step();
  EXPECT_GE(walker->resumedAt, started + 0.5f);
  EXPECT_LT(walker->resumedAt, started + 0.5f + HeadlessRunner::kFrameSeconds + 1e-4f);
}

TEST_F(RoutineTest, ScaledWaitsStandStillAtTimeScaleZeroWhileRealtimeWaitsGoOn) {
  Time::SetTimeScale(0.0f);
  auto other = SceneObject::Create("Other")->AddComponent<Walker>();
  walker->StartCoroutine(walker->Seconds(0.1f));
  other->StartCoroutine(other->RealSeconds(0.1f));
  runner.Advance(1.0f);
  EXPECT_LT(walker->resumedAt, 0.0f);
  // RealSeconds stores the scaled clock, which stands still here, so the value proves only that
  // the routine resumed, not how long it waited.
  EXPECT_GE(other->resumedAt, 0.0f);
}

TEST_F(RoutineTest, WaitUntilChecksOncePerFrame) {
  bool ready = false;
  walker->StartCoroutine(walker->Until(&ready));
  runner.Step(5);
  EXPECT_EQ(walker->steps, 0);
  ready = true;
  runner.Step();
  EXPECT_EQ(walker->steps, 1);
}

TEST_F(RoutineTest, AnAwaitedTaskResumesTheRoutineOnTheMainThreadWithTheEndedTask) {
  TaskCompletionSource<int> source;
  walker->StartCoroutine(walker->Await(source.GetTask()));
  runner.Step(3);
  EXPECT_EQ(walker->steps, 0);
  // The lambda's copy of the source completes the same task the routine awaits. Joining before the
  // next check fixes the order: the error is already set when steps is read, so a 0 there shows
  // the resume was left for a later frame.
  std::thread worker([source] { source.SetError(Error(7, "offline")); });
  worker.join();
  EXPECT_EQ(walker->steps, 0) << "nothing runs on the worker";
  runner.Step();
  EXPECT_EQ(walker->steps, 1);
  EXPECT_TRUE(walker->resumedOnMainThread);
  EXPECT_EQ(walker->seenStatus, TaskStatus::Faulted);
}

TEST_F(RoutineTest, AnAwaitedTaskThatEndsAfterDeactivationResumesNothing) {
  TaskCompletionSource<int> source;
  walker->StartCoroutine(walker->Await(source.GetTask()));
  object->SetActive(false);
  // The routine was stopped while it waited, so this finds nothing to resume. Activating the
  // object again does not revive it, and two frames would reveal a late resume.
  source.SetResult(1);
  object->SetActive(true);
  runner.Step(2);
  EXPECT_EQ(walker->steps, 0);
}

TEST_F(RoutineTest, DeactivationAndDestructionStopRoutinesButDisablingDoesNot) {
  const struct {
    const char* name;
    void (*act)(SceneObject& parent, SceneObject& child, Walker& walker);
    // Includes the step made before act: 4 is 1 + 3 for a routine that keeps running, 1 means
    // stopped at once, and 2 is 1 plus the frame in which the object is destroyed.
    int steps;  // after three more frames
  } kCases[] = {
      {"component disabled", [](SceneObject&, SceneObject&, Walker& w) { w.SetEnabled(false); }, 4},
      {"object deactivated and activated again",
       [](SceneObject&, SceneObject& child, Walker&) {
         child.SetActive(false);
         child.SetActive(true);
       },
       1},
      {"parent deactivated", [](SceneObject& parent, SceneObject&, Walker&) { parent.SetActive(false); }, 1},
      {"component destroyed", [](SceneObject&, SceneObject&, Walker& w) { Destroy(Ref<Walker>(&w)); }, 1},
      // The object lives to the end of the frame, so its routine has that frame's step.
      {"object destroyed", [](SceneObject&, SceneObject& child, Walker&) { Destroy(Ref<SceneObject>(&child)); }, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto parent = SceneObject::Create("Parent");
    auto child = SceneObject::Create("Child");
    child->transform()->SetParent(parent->transform());
    auto w = child->AddComponent<Walker>();
    w->StartCoroutine("Forever");
    runner.Step();
    ASSERT_EQ(w->steps, 1);
    c.act(*parent, *child, *w);
    runner.Step(3);
    EXPECT_EQ(w->steps, c.steps);
  }
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectLogsAnErrorAndStartsNothing) {
  LogCapture log;
  object->SetActive(false);
  JournalLines().clear();
  auto coroutine = walker->StartCoroutine(walker->Frames(1));
  EXPECT_TRUE(coroutine.IsNone());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "inactive"));
  EXPECT_TRUE(JournalLines().empty()) << "the body did not run";
}

TEST_F(RoutineTest, ByNameRoutinesStartAndStopByName) {
  LogCapture log;
  walker->StartCoroutine("Forever");
  // Starting the same name twice gives two independent routines, so one frame adds 2 steps.
  // Stopping by that name ends both, and the count stays at 2.
  walker->StartCoroutine("Forever");
  runner.Step();
  EXPECT_EQ(walker->steps, 2);
  walker->StopCoroutine("Forever");
  runner.Step(2);
  EXPECT_EQ(walker->steps, 2);
  EXPECT_TRUE(walker->StartCoroutine("Missing").IsNone());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Missing"));
}

TEST_F(RoutineTest, StoppingByHandleAndFromInsideTheRoutine) {
  auto forever = walker->StartCoroutine(walker->Forever());
  runner.Step();
  walker->StopCoroutine(forever);
  EXPECT_FALSE(forever);
  runner.Step();
  EXPECT_EQ(walker->steps, 1);

  walker->steps = 0;
  walker->StartCoroutine(walker->StopsItself());
  runner.Step(3);
  EXPECT_EQ(walker->steps, 1);
}

TEST_F(RoutineTest, AwaitingARoutineWaitsForItToFinish) {
  walker->StartCoroutine(walker->Outer());
  runner.Step(3);
  EXPECT_EQ(JournalLines(), (Lines{"W.before", "W.Update", "W.resume", "W.LateUpdate", "W.Update", "W.resume",
                                   "W.outer done", "W.LateUpdate", "W.Update", "W.LateUpdate"}));
}

TEST_F(RoutineTest, ARoutineStoppedInItsStepGoesNoFurtherThanAnAwaitThatNeedsNoWait) {
  LogCapture log;  // starting the nested routine on the inactive object logs an error
  for (auto what : {Walker::Ready::InactiveNested, Walker::Ready::FinishedRoutine, Walker::Ready::CompletedTask}) {
    object->SetActive(true);
    walker->steps = 0;
    walker->StartCoroutine(walker->DeactivatesThenAwaits(what));
    // Checked before a frame runs, because an await that needs no wait could reach ++steps inside
    // StartCoroutine itself. The check after reactivation and two frames covers a late resume.
    EXPECT_EQ(walker->steps, 0) << static_cast<int>(what);
    object->SetActive(true);
    runner.Step(2);
    EXPECT_EQ(walker->steps, 0) << static_cast<int>(what);
  }
}

// Delayed calls by method name.
class Caller : public Component {
 public:
  int calls = 0;
  bool pingInStart = false;
  bool pingInUpdate = false;
  int callsAtFirstUpdate = -1;
  void Ping() { ++calls; }
  void Start() override {
    if (pingInStart) Invoke("Ping", 0.0f);
  }
  void Update() override {
    if (callsAtFirstUpdate >= 0) return;
    // Taken before Invoke, so the Ping requested here is not part of it. The guard above makes
    // later frames do nothing, which limits pingInUpdate to a single request.
    callsAtFirstUpdate = calls;
    if (pingInUpdate) Invoke("Ping", 0.0f);
  }
};

const bool kCallerRegistered = [] {
  ComponentType type;
  type.name = "Caller";
  type.type = typeid(Caller);
  type.create = [] { return std::make_shared<Caller>(); };
  type.base = TypeRegistry::Find("Component");
  MethodInfo ping;
  ping.name = "Ping";
  ping.call = [](Component& c, const Argument&) { static_cast<Caller&>(c).Ping(); };
  type.methods.push_back(ping);
  TypeRegistry::Add(std::move(type));
  return true;
}();

TEST(Invoke, CallsTheMethodAfterItsDelayEvenWhenDeactivatedOrDisabled) {
  HeadlessRunner runner;
  auto object = SceneObject::Create("C");
  auto caller = object->AddComponent<Caller>();
  caller->Invoke("Ping", 2.0f);
  EXPECT_TRUE(caller->IsInvoking("Ping"));
  caller->SetEnabled(false);
  object->SetActive(false);
  // Goes to 1.95 s and then to 2.05 s, on either side of the 2 s delay. Unlike a routine, the
  // pending call outlasts both the disabling and the deactivation.
  runner.Advance(1.95f);
  EXPECT_EQ(caller->calls, 0);
  runner.Advance(0.1f);
  EXPECT_EQ(caller->calls, 1);
  EXPECT_FALSE(caller->IsInvoking());
}

TEST(Invoke, CancelAndDestructionDropPendingCalls) {
  HeadlessRunner runner;
  auto cancelled = SceneObject::Create("A")->AddComponent<Caller>();
  auto destroyed = SceneObject::Create("B")->AddComponent<Caller>();
  cancelled->Invoke("Ping", 0.5f);
  destroyed->Invoke("Ping", 0.5f);
  cancelled->CancelInvoke("Ping");
  Destroy(destroyed->gameObject());
  runner.Advance(1.0f);
  EXPECT_EQ(cancelled->calls, 0);
  EXPECT_EQ(destroyed->calls, 0);
}

TEST(Invoke, AZeroDelayCallMadeInStartRunsBeforeTheFirstUpdateOneMadeInUpdateRightAfterIt) {
  HeadlessRunner runner;
  auto fromStart = SceneObject::Create("S")->AddComponent<Caller>();
  auto fromUpdate = SceneObject::Create("U")->AddComponent<Caller>();
  // Setting the flags after AddComponent is early enough because Start waits for the first frame.
  fromStart->pingInStart = true;
  fromUpdate->pingInUpdate = true;
  runner.Step();
  EXPECT_EQ(fromStart->callsAtFirstUpdate, 1);
  EXPECT_EQ(fromUpdate->callsAtFirstUpdate, 0);
  EXPECT_EQ(fromUpdate->calls, 1) << "runs in the same frame, after Update";
  runner.Step(3);
  EXPECT_EQ(fromStart->calls, 1);
  EXPECT_EQ(fromUpdate->calls, 1);
}

TEST(Invoke, RepeatsAndRefusesUnknownNames) {
  LogCapture log;
  HeadlessRunner runner;
  auto caller = SceneObject::Create("C")->AddComponent<Caller>();
  // The first call is due at once and the next ones 0.5 s apart; a fourth would come at 1.5 s,
  // past the 1.2 s advanced.
  caller->InvokeRepeating("Ping", 0.0f, 0.5f);
  runner.Advance(1.2f);
  EXPECT_EQ(caller->calls, 3);  // at 0, 0.5 and 1.0 s
  caller->Invoke("Pong", 0.0f);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Trying to Invoke method: Caller.Pong couldn't be called."));
}

}  // namespace
}  // namespace quarvel
