/*
 * Checks when the engine calls component hooks as objects are created, switched on and off,
 * destroyed or loaded with a scene, and what a Ref still gives after destruction. Most tests put
 * Recorder components on objects, drive frames through the runner and compare the journal the
 * hooks wrote. The journal is shared by the whole process, so the fixture clears it before each
 * test, and tests clear it again midway to look only at what follows. Other components in the
 * tests note what they see in their own fields or in statics.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Journal.h"
#include "platform/core/Log.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/Input.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"

namespace quarvel {
namespace {

using testing::JournalLines;
using testing::JournalWith;
using testing::Recorder;
using Lines = std::vector<std::string>;

class LifecycleTest : public ::testing::Test {
 protected:
  // Runs after the runner member is built, so lines left by an earlier test, its teardown
  // included, cannot reach this one.
  void SetUp() override { JournalLines().clear(); }
  HeadlessRunner runner;
};

TEST_F(LifecycleTest, SceneLoadRunsAwakeAndOnEnablePerComponentThenEveryStartBeforeAnyUpdate) {
  runner.AddScene("Main", [](Scene&) {
    SceneObject::Create("A")->AddComponent<Recorder>();
    SceneObject::Create("B")->AddComponent<Recorder>();
    // A disabled component on an active object is woken but not enabled or started.
    SceneObject::Create("Off")->AddComponent<Recorder>()->SetEnabled(false);
    // Nothing at all runs on an inactive object.
    auto hidden = SceneObject::Create("Hidden");
    // Added while the object is still active, yet not woken: hooks wait until the scene is fully
    // built, and by then Hidden is inactive.
    hidden->AddComponent<Recorder>();
    hidden->SetActive(false);
  });
  EXPECT_TRUE(JournalLines().empty()) << "nothing runs while the scene is being built";
  // Loads the scene and also runs a frame, which is why the journal reaches LateUpdate without a
  // Step.
  runner.LoadScene("Main");
  EXPECT_EQ(JournalLines(), (Lines{"A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable", "Off.Awake", "A.Start", "B.Start",
                                   "A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate"}));
}

TEST_F(LifecycleTest, LaterActivationWakesInsideTheCallAndStartsBeforeTheFirstUpdate) {
  auto object = SceneObject::Create("Late");
  // Switched off before the component is added, so that adding it cannot wake it.
  object->SetActive(false);
  object->AddComponent<Recorder>();
  runner.Step();
  EXPECT_TRUE(JournalLines().empty());

  object->SetActive(true);
  EXPECT_EQ(JournalLines(), (Lines{"Late.Awake", "Late.OnEnable"}));
  runner.Step();
  EXPECT_EQ(JournalLines(), (Lines{"Late.Awake", "Late.OnEnable", "Late.Start", "Late.Update", "Late.LateUpdate"}));

  // Awake and Start run once per lifetime; later activations only enable.
  JournalLines().clear();
  object->SetActive(false);
  object->SetActive(true);
  object->SetActive(true);  // the current value: nothing
  runner.Step();
  // The journal was cleared after the first activation, so a second Awake or Start would show up
  // here.
  EXPECT_EQ(JournalLines(), (Lines{"Late.OnDisable", "Late.OnEnable", "Late.Update", "Late.LateUpdate"}));
}

TEST_F(LifecycleTest, ParentDeactivationFlipsTheHierarchyButNotTheChildrensOwnFlags) {
  auto parent = SceneObject::Create("Parent");
  auto child = SceneObject::Create("Child");
  auto offChild = SceneObject::Create("OffChild");
  child->transform()->SetParent(parent->transform());
  offChild->transform()->SetParent(parent->transform());
  for (auto* o : {&parent, &child, &offChild}) (*o)->AddComponent<Recorder>();
  // Its own flag is off, apart from the parent's, so switching the parent back on must not bring
  // it back.
  offChild->SetActive(false);
  runner.Step();
  JournalLines().clear();

  parent->SetActive(false);
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  // OffChild is missing because it was already disabled; only components that were enabled get
  // OnDisable, parent before child.
  EXPECT_EQ(JournalLines(), (Lines{"Parent.OnDisable", "Child.OnDisable"}));

  JournalLines().clear();
  parent->SetActive(true);
  EXPECT_EQ(JournalLines(), (Lines{"Parent.OnEnable", "Child.OnEnable"}));
  EXPECT_FALSE(offChild->activeInHierarchy());
}

TEST_F(LifecycleTest, ComponentEnabledLaterStartsInThatFrame) {
  auto object = SceneObject::Create("Obj");
  object->SetActive(false);
  auto recorder = object->AddComponent<Recorder>();
  recorder->SetEnabled(false);
  object->SetActive(true);
  runner.Step(3);
  // Waking depends only on the object being active. OnEnable and Start also need the component to
  // be enabled, so three frames add nothing.
  EXPECT_EQ(JournalLines(), (Lines{"Obj.Awake"}));
  recorder->SetEnabled(true);
  runner.Step();
  EXPECT_EQ(JournalLines(), (Lines{"Obj.Awake", "Obj.OnEnable", "Obj.Start", "Obj.Update", "Obj.LateUpdate"}));
  JournalLines().clear();
  recorder->SetEnabled(false);
  runner.Step();
  EXPECT_EQ(JournalLines(), (Lines{"Obj.OnDisable"})) << "a disabled component gets no Update";
}

// Destroys its own object during Update and reports what it sees on the next line.
struct SelfDestroyer : Recorder {
  bool aliveAfterDestroy = false;
  void Update() override {
    // Keeps the journal line of the base class, which the test needs for the update order.
    Recorder::Update();
    Destroy(gameObject());
    // Destroy only queues the object, so the Ref still tests as true for the rest of this call.
    aliveAfterDestroy = static_cast<bool>(gameObject());
  }
};

TEST_F(LifecycleTest, DestroyWaitsForTheEndOfTheFrameAndTakesTheHierarchy) {
  auto object = SceneObject::Create("Doomed");
  auto child = SceneObject::Create("Child");
  child->transform()->SetParent(object->transform());
  // The child's component is added before the parent's. Updates follow that order, so Child comes
  // before Doomed, while teardown goes by hierarchy and takes Doomed first.
  child->AddComponent<Recorder>();
  auto destroyer = object->AddComponent<SelfDestroyer>();
  auto after = SceneObject::Create("After");
  after->AddComponent<Recorder>();
  runner.Step();

  EXPECT_TRUE(destroyer->aliveAfterDestroy);
  EXPECT_TRUE(object == nullptr);
  EXPECT_TRUE(child == nullptr);
  EXPECT_FALSE(destroyer);
  EXPECT_EQ(object->name, "Doomed") << "plain fields stay readable through a Ref";
  // Later components still update in that frame; teardown is OnDisable across, then OnDestroy
  // parent before child.
  EXPECT_EQ(JournalWith(".Update"), (Lines{"Child.Update", "Doomed.Update", "After.Update"}));
  EXPECT_EQ(JournalWith("OnD"), (Lines{"Doomed.OnDisable", "Child.OnDisable", "Doomed.OnDestroy", "Child.OnDestroy"}));
  // Only After is left as a root; Doomed and the child under it are gone.
  EXPECT_EQ(SceneManager::GetActiveScene()->rootCount(), 1);
}

TEST_F(LifecycleTest, DestroyingAComponentDisablesItAtOnceAndDestroysItAtTheEndOfTheFrame) {
  auto object = SceneObject::Create("Obj");
  auto recorder = object->AddComponent<Recorder>();
  runner.Step();
  JournalLines().clear();

  Destroy(recorder);
  EXPECT_EQ(JournalLines(), (Lines{"Obj.OnDisable"}));
  EXPECT_TRUE(recorder) << "still there until the end of the frame";
  // Gives the queued destruction its end of frame. The component is already disabled, so this
  // frame brings no Update before OnDestroy.
  runner.Step();
  EXPECT_EQ(JournalLines(), (Lines{"Obj.OnDisable", "Obj.OnDestroy"}));
  EXPECT_FALSE(recorder);
  EXPECT_FALSE(object->GetComponent<Recorder>());
  EXPECT_TRUE(object) << "the object stays";
}

// A component with a plain field, kept by a Ref from outside its object.
struct Holder : Recorder {
  int count = 7;
  int Twice() const { return count * 2; }
};

// Covers two different questions about a Ref. Comparing with nullptr, or testing it as a bool,
// asks whether the component is still alive; IsNone asks whether the handle points at anything.
// After destruction the first says null and the second does not, so the memory and its plain
// fields remain readable for as long as a Ref holds them.
TEST_F(LifecycleTest, ARefToADestroyedComponentTestsAsNullButKeepsItsFieldsAndIdentity) {
  auto object = SceneObject::Create("Obj");
  Ref<Holder> held = object->AddComponent<Holder>();
  // A handle of another type to the same component, so the later comparison shows that identity
  // does not depend on the Ref's type.
  Ref<Component> same = object->GetComponent<Holder>();
  runner.Step();
  Destroy(object);
  EXPECT_TRUE(held) << "still there until the end of the frame";
  runner.Step();

  EXPECT_FALSE(held);
  EXPECT_TRUE(held == nullptr);
  EXPECT_FALSE(held.IsNone()) << "the handle itself still points somewhere";
  EXPECT_TRUE(held == same) << "two handles to one destroyed component stay equal";
  EXPECT_EQ(held->count, 7);
  EXPECT_EQ(held->Twice(), 14);
  // Teardown cuts the component off from its object, so code that still holds a Ref gets null
  // handles here and must test them before use.
  EXPECT_FALSE(held->gameObject());
  EXPECT_FALSE(held->transform());
  EXPECT_FALSE(held->isActiveAndEnabled());

  // Handing it back to the engine does nothing: no second teardown and no calls.
  JournalLines().clear();
  // On a live component this pair would journal OnDisable and OnEnable.
  held->SetEnabled(false);
  held->SetEnabled(true);
  Destroy(held);
  runner.Step();
  EXPECT_TRUE(JournalLines().empty());
}

TEST_F(LifecycleTest, DestroyImmediateRunsEverythingInsideTheCall) {
  auto object = SceneObject::Create("Obj");
  object->AddComponent<Recorder>();
  runner.Step();
  JournalLines().clear();
  DestroyImmediate(object);
  // No Step comes between the call and this check, so both hooks must have run inside
  // DestroyImmediate.
  EXPECT_EQ(JournalLines(), (Lines{"Obj.OnDisable", "Obj.OnDestroy"}));
  EXPECT_TRUE(object == nullptr);
}

TEST_F(LifecycleTest, ANeverActivatedObjectGetsNoOnDestroy) {
  auto object = SceneObject::Create("Never");
  object->SetActive(false);
  // The object is inactive by now, so the component is never woken. OnDestroy is owed only to a
  // component that had its Awake, but the object itself is destroyed all the same.
  object->AddComponent<Recorder>();
  Destroy(object);
  runner.Step();
  EXPECT_TRUE(JournalLines().empty());
  EXPECT_TRUE(object == nullptr);
}

TEST_F(LifecycleTest, DelayedDestroyWaitsItsTimeEvenWhileDeactivated) {
  auto object = SceneObject::Create("Later");
  Destroy(object, 0.5f);
  object->SetActive(false);
  // Stops short of the 0.5 second delay; the next Advance brings the total to 0.55. The object is
  // inactive throughout, so the delay cannot depend on its being active.
  runner.Advance(0.45f);
  EXPECT_TRUE(object);
  runner.Advance(0.1f);
  EXPECT_FALSE(object);
}

TEST_F(LifecycleTest, TheTransformCannotBeDestroyedOnItsOwn) {
  LogCapture log;
  auto object = SceneObject::Create("Obj");
  // Refused with a logged error: an object keeps its transform for as long as it lives.
  Destroy(object->transform());
  runner.Step();
  EXPECT_TRUE(object->transform());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Transform"));
}

// Makes a detached hierarchy live from Update, as the instantiation of a template does.
struct Spawner : Component {
  Ref<SceneObject> made;
  void Update() override {
    // True only until the first copy is made, so later frames do not spawn another.
    if (made.IsNone()) {
      made = SceneObject::CreateDetached("Copy");
      made->AddComponent<Recorder>();
      EXPECT_TRUE(testing::JournalLines().empty()) << "a detached object gets no calls";
      made->MakeLive(transform());
      // Marks the moment MakeLive returns, so the journal shows that Awake and OnEnable ran inside
      // the call and Start after it.
      testing::JournalLines().push_back("Spawner.returned");
    }
  }
};

TEST_F(LifecycleTest, MakingAHierarchyLiveDuringUpdateWakesItInTheCallAndStartsItThatFrame) {
  SceneObject::Create("Spawner")->AddComponent<Spawner>();
  runner.Step();
  // Neither Copy.Update nor Copy.LateUpdate is listed: an object made live in the middle of Update
  // gets only its Start in that frame.
  EXPECT_EQ(JournalLines(), (Lines{"Copy.Awake", "Copy.OnEnable", "Spawner.returned", "Copy.Start"}));
  runner.Step();
  EXPECT_EQ(JournalWith(".Update"), (Lines{"Copy.Update"})) << "the first Update comes in the next frame";
}

TEST_F(LifecycleTest, QuitReachesEveryComponentOfActiveObjectsBeforeTheTeardown) {
  SceneObject::Create("On")->AddComponent<Recorder>();
  SceneObject::Create("Disabled")->AddComponent<Recorder>()->SetEnabled(false);
  auto inactive = SceneObject::Create("Inactive");
  // Added while the object is active, so it is woken before being switched off. That is why
  // Inactive still gets OnDestroy at quit, though neither OnApplicationQuit nor OnDisable.
  inactive->AddComponent<Recorder>();
  inactive->SetActive(false);
  runner.Step();
  JournalLines().clear();

  Application::Quit();
  EXPECT_TRUE(Application::isQuitting());
  // Every quit call comes before the first teardown call. Disabled has no OnDisable here because
  // it was switched off earlier.
  EXPECT_EQ(JournalLines(), (Lines{"On.OnApplicationQuit", "Disabled.OnApplicationQuit", "On.OnDisable", "On.OnDestroy",
                                   "Disabled.OnDestroy", "Inactive.OnDestroy"}));
}

// Notes the contacts and GUI calls it receives.
struct Toucher : Component {
  std::vector<std::string> seen;
  void OnCollisionEnter(const Collision& c) override { seen.push_back("enter " + c.other->name); }
  void OnCollisionStay(const Collision& c) override { seen.push_back("stay " + std::to_string(c.contactCount())); }
  void OnCollisionExit(const Collision&) override { seen.push_back("exit"); }
  void OnGUI() override { seen.push_back("gui"); }
};

TEST_F(LifecycleTest, ContactsReachDisabledComponentsOfActiveObjectsOnly) {
  auto body = SceneObject::Create("Body");
  auto toucher = body->AddComponent<Toucher>();
  auto wall = SceneObject::Create("Wall");
  runner.Step();
  // Drops whatever the frame itself noted, such as a GUI call, so that only contacts are compared.
  toucher->seen.clear();
  toucher->SetEnabled(false);
  // Holds a single contact point, hence "stay 1" below.
  Collision contact{wall, {ContactPoint{Vector3(0), Vector3(0, 1, 0), 0.0f, body, wall}}};
  Engine::SendCollision(*body, CollisionPhase::Enter, contact);
  Engine::SendCollision(*body, CollisionPhase::Stay, contact);
  body->SetActive(false);
  // The object is inactive by now, so this exit must not arrive, whereas a merely disabled
  // component did get the enter and the stay.
  Engine::SendCollision(*body, CollisionPhase::Exit, Collision{wall, {}});
  EXPECT_EQ(toucher->seen, (Lines{"enter Wall", "stay 1"}));
}

TEST(Collision, HandsOutItsContactsByIndexAndAsAList) {
  Collision collision{nullptr,
                      {ContactPoint{Vector3(1, 0, 0), Vector3(0, 1, 0), -0.5f, nullptr, nullptr},
                       ContactPoint{Vector3(2, 0, 0), Vector3(0, 1, 0), 0.25f, nullptr, nullptr}}};
  EXPECT_EQ(collision.GetContact(1).point, Vector3(2, 0, 0));
  EXPECT_EQ(collision.GetContact(1).separation, 0.25f);
  EXPECT_EQ(collision.GetContact(2).point, Vector3(0)) << "out of range gives an empty contact";
  EXPECT_EQ(collision.GetContact(-1).point, Vector3(0));
  // Starts longer than needed: GetContacts shrinks the list to the two contacts and returns that
  // count, so no stale entries are left behind.
  std::vector<ContactPoint> out(5);
  EXPECT_EQ(collision.GetContacts(out), 2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].separation, -0.5f);
}

TEST_F(LifecycleTest, TheGuiPassRunsOncePerPassBetweenItsHooksForEnabledComponents) {
  auto toucher = SceneObject::Create("Gui")->AddComponent<Toucher>();
  auto disabled = SceneObject::Create("Off")->AddComponent<Toucher>();
  disabled->SetEnabled(false);
  Engine::SetGuiPasses(2);
  // The lambdas hold a reference to the local toucher, and registrations outlast a runner. Both
  // must therefore be unregistered before the test returns, or a later frame would call into a
  // dead variable.
  FrameSystems::Register(FramePhase::GuiBegin, "test-begin", [&](float) { toucher->seen.push_back("begin"); });
  FrameSystems::Register(FramePhase::GuiEnd, "test-end", [&](float) { toucher->seen.push_back("end"); });
  runner.Step();
  FrameSystems::Unregister("test-begin");
  FrameSystems::Unregister("test-end");
  EXPECT_EQ(toucher->seen, (Lines{"begin", "gui", "end", "begin", "gui", "end"}));
  EXPECT_TRUE(disabled->seen.empty());
}

struct Thrower : Component {
  void Update() override { throw std::runtime_error("boom"); }
};
struct Counter : Component {
  int updates = 0;
  void Update() override { ++updates; }
};

TEST_F(LifecycleTest, AHookThatThrowsIsLoggedAndTheFrameGoesOn) {
  LogCapture log;
  // Made before Good, so the throw comes earlier in the same frame; both of Good's updates must
  // still happen.
  SceneObject::Create("Bad")->AddComponent<Thrower>();
  auto counter = SceneObject::Create("Good")->AddComponent<Counter>();
  runner.Step(2);
  EXPECT_EQ(counter->updates, 2);
  EXPECT_TRUE(log.Contains(LogLevel::Exception, "boom"));
}

// Faults found by probing the lifecycle.

// Its OnDestroy gives its dying object a child: a new one, or an object that was live elsewhere.
struct Adopter : Recorder {
  bool makeNew = true;
  Ref<SceneObject> other;
  // Static, so the test can reach the adopted object after the adopter is gone. It also outlives
  // the test, which therefore has to clear it.
  static inline Ref<SceneObject> adopted;
  void OnDestroy() override {
    Recorder::OnDestroy();
    adopted = makeNew ? SceneObject::Create("Made") : other;
    // Added before the object moves under the dying parent, so the Recorder is attached to an
    // object that is still outside the hierarchy being destroyed.
    adopted->AddComponent<Recorder>();
    adopted->transform()->SetParent(transform());
  }
};

TEST_F(LifecycleTest, ChildrenGivenToADyingObjectInItsOnDestroyGoWithItAndLeaveTheLiveList) {
  for (bool makeNew : {true, false}) {
    auto parent = SceneObject::Create("Parent");
    auto adopter = parent->AddComponent<Adopter>();
    adopter->makeNew = makeNew;
    // In the first round Other is not adopted and lives on. It carries no Recorder, so the search
    // below still comes back empty.
    adopter->other = SceneObject::Create("Other");
    runner.Step();
    DestroyImmediate(parent);
    // The adopted object was attached only during the parent's OnDestroy, yet it must be dead by
    // the time DestroyImmediate returns.
    EXPECT_FALSE(Adopter::adopted) << makeNew;
    runner.Step(2);  // the released memory is gone now; the live list must not point at it
    EXPECT_TRUE(FindObjectsOfType<Recorder>(true).empty()) << makeNew;
    // Lets go of the destroyed object, which the static Ref would otherwise keep in memory beyond
    // this test.
    Adopter::adopted = nullptr;
  }
}

struct Killer : Recorder {
  Ref<SceneObject> victim;
  void Awake() override {
    Recorder::Awake();
    // Runs while the scene is still waking its roots, so the list being walked loses an entry that
    // has not had its turn.
    DestroyImmediate(victim);
  }
};

TEST_F(LifecycleTest, ARootDestroyedByAnAwakeOfItsOwnSceneNeverGoesLive) {
  runner.AddScene("Main", [](Scene&) {
    // Created first, so its Awake runs before the victim would be woken.
    auto killer = SceneObject::Create("Killer")->AddComponent<Killer>();
    auto victim = SceneObject::Create("Victim");
    victim->tag = "Victim";
    victim->AddComponent<Recorder>();
    killer->victim = victim;
  });
  Scene* scene = runner.LoadScene("Main");
  // Not even OnDestroy is journaled, because the victim was never woken.
  EXPECT_TRUE(JournalWith("Victim").empty());
  EXPECT_TRUE(SceneObject::FindWithTag("Victim").IsNone());
  // The one left is the Killer, which is a Recorder itself.
  EXPECT_EQ(FindObjectsOfType<Recorder>(true).size(), 1u);
  EXPECT_EQ(scene->rootCount(), 1);
}

// Notes what its Start sees, and when a wait started there ends.
struct Starter : Component {
  // Static because the component is created inside the scene's builder, where the test has no
  // handle to it. Times start at -1 to mean not yet set, and keyDownInStart starts as true so that
  // a Start that never ran would fail the test.
  static inline double startTime = -1.0;
  static inline double firstUpdateTime = -1.0;
  static inline double waitEnded = -1.0;
  static inline bool keyDownInStart = true;
  void Start() override {
    startTime = Time::timeAsDouble();
    keyDownInStart = Input::GetKeyDown(KeyCode::Space);
    StartCoroutine(Wait());
  }
  void Update() override {
    // Records only the first Update: once set, the time is zero or more and the condition stays
    // false.
    if (firstUpdateTime < 0.0) firstUpdateTime = Time::timeAsDouble();
  }
  Routine Wait() {
    co_await WaitForSeconds(0.1f);
    waitEnded = Time::timeAsDouble();
  }
};

TEST_F(LifecycleTest, StartOfASceneLoadedAtAFramesStartSeesThatFramesTimeAndInput) {
  runner.AddScene("Next", [](Scene&) { SceneObject::Create("Starter")->AddComponent<Starter>(); });
  runner.Step();
  runner.input().TapKey(KeyCode::Space);
  runner.Step();  // Space is down in this frame only
  ASSERT_TRUE(Input::GetKeyDown(KeyCode::Space));
  // Only queues the load; the scene comes in at the start of the next frame, so its Start must see
  // that frame's clock and keys.
  SceneManager::LoadScene("Next");
  runner.Step();
  EXPECT_EQ(Starter::startTime, Starter::firstUpdateTime);
  EXPECT_FALSE(Starter::keyDownInStart) << "the key went down in the previous frame";
  runner.Advance(0.5f);
  // The small tolerance covers rounding in the summed frame times. The wait is measured from the
  // first Update, which has the same time as Start.
  EXPECT_GE(Starter::waitEnded - Starter::firstUpdateTime, 0.1 - 1e-6) << "a wait never ends early";
}

TEST(SceneManager, CountsLoadedScenesApartFromQueuedOnes) {
  HeadlessRunner runner;
  runner.AddScene("A", [](Scene&) {});
  runner.AddScene("B", [](Scene&) {});
  EXPECT_EQ(SceneManager::loadedSceneCount(), 0);
  runner.LoadScene("A");
  // Queued until the next Step, but already part of sceneCount: two known scenes, one of them
  // loaded.
  SceneManager::LoadScene("B", LoadSceneMode::Additive);
  EXPECT_EQ(SceneManager::sceneCount(), 2);
  EXPECT_EQ(SceneManager::loadedSceneCount(), 1);
  runner.Step();
  EXPECT_EQ(SceneManager::loadedSceneCount(), 2);
  DontDestroyOnLoad(SceneObject::Create("Kept"));
  EXPECT_EQ(SceneManager::loadedSceneCount(), 2) << "the scene of kept objects does not count";
}

}  // namespace
}  // namespace quarvel
