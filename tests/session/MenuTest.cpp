// Start-up of the main scene on the local backend: the default sign-in, the record read, the
// module buttons, the warning box, the panels and the splash screen, on the virtual clock.
#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "platform/engine/Input.h"
#include "platform/engine/Time.h"
#include "platform/ui/Button.h"
#include "session/MenuController.h"
#include "session/SplashScreen.h"
#include "widgets/PopupMessage.h"

namespace quarvel::testing {
namespace {

// A module gets a button unless its value in the record is false. In the first row Coluna Lombar
// is true, Manequim Oral Menor is false and Pé is absent, which gives Coluna Lombar and Pé. Keys
// outside the catalogue are ignored.
TEST(MainMenu, StartUpGivesOneButtonPerPermittedModuleInCatalogueOrder) {
  const struct {
    const char* name;
    FieldMap modules;
    std::vector<std::string> buttons;
  } kCases[] = {
      {"false hides, missing allows",
       {{"ColunaLombar", Value(true)}, {"ManequimOralMenor", Value(false)}},
       {"Coluna Lombar", "Pé"}},
      {"empty modules: every module", {}, {"Coluna Lombar", "Manequim Oral Menor", "Pé"}},
      {"unknown keys make no button",
       {{"Outro", Value(true)}, {"Pe", Value(false)}},
       {"Coluna Lombar", "Manequim Oral Menor"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SessionFixture world;
    world.PutRecord(kDefaultEmail, Record("Quarvel", 0, c.modules));
    world.AddMainScene();
    world.Start();
    // The panel opens after the buttons are built, so waiting for it makes the labels ready to
    // compare.
    ASSERT_TRUE(world.Until([&] { return world.Active(world.menuPanel); }));
    EXPECT_EQ(world.ModuleButtonLabels(), c.buttons);
    EXPECT_FALSE(world.Active(world.loginPanel));
    EXPECT_FALSE(world.Active(world.loading));
    EXPECT_EQ(MenuController::client, "Quarvel");
    EXPECT_TRUE(MenuController::IsLogged);
    EXPECT_TRUE(world.log.Contains(LogLevel::Info, std::string("Buscando dados ") + kDefaultEmail));
  }
}

TEST(MainMenu, AddUserButtonFollowsTheRole) {
  const struct {
    int role;
    // Of these roles just 2 hides the button; 7 stands for a value outside the usual ones and is
    // treated like 0 and 1.
    bool shown;
  } kCases[] = {{0, true}, {1, true}, {2, false}, {7, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.role);
    SessionFixture world;
    world.PutRecord(kDefaultEmail, Record("Quarvel", c.role, {}));
    world.AddMainScene();
    world.Start();
    ASSERT_TRUE(world.Until([&] { return world.Active(world.menuPanel); }));
    EXPECT_EQ(world.Active(world.addUserButton), c.shown);
  }
}

TEST(MainMenu, MissingRecordShowsTheWarningBoxHalfASecondAfterTheRead) {
  SessionFixture world(/*withFaults=*/true);
  // No record is written for the default account. Holding its read fixes the frame in which the
  // read ends, so the delay can be measured from there.
  auto held = world.plan->Hold(BackendOperation::GetDocument, 1);
  world.AddMainScene();
  world.Start();
  ASSERT_TRUE(world.Until([&] { return held->Reached(); }));
  world.Settle(2);
  held->Release();
  world.Settle(1);  // the read's continuation runs in this frame
  // The two steps bracket the half second: after 0.45 s the box is still hidden, after 0.55 s it
  // is shown.
  world.Advance(0.45f);
  EXPECT_FALSE(world.Active(world.warningBox));
  world.Advance(0.1f);
  EXPECT_TRUE(world.Active(world.warningBox));
  // Two more seconds show that the missing record does not open an empty menu later on.
  world.Advance(2.0f);
  EXPECT_TRUE(world.ModuleButtonLabels().empty());
  EXPECT_FALSE(world.Active(world.menuPanel));
}

TEST(MainMenu, FaultedReadShowsTheWarningBoxAtOnceAndKeepsThePanels) {
  SessionFixture world(/*withFaults=*/true);
  world.PutRecord(kDefaultEmail, Record("Quarvel", 0, {}));
  // The record exists, so the box can come just from the failed read and not from a missing
  // document.
  world.plan->Fault(BackendOperation::GetDocument, 1, 14, "the database is unavailable");
  world.AddMainScene();
  world.Start();
  ASSERT_TRUE(world.Until([&] { return world.Active(world.warningBox); }));
  EXPECT_TRUE(world.log.Contains(LogLevel::Error, "the database is unavailable"));
  EXPECT_TRUE(world.log.Contains(LogLevel::Info, "WarningBox:True"));
  EXPECT_TRUE(world.log.Contains(LogLevel::Info, "Loading:False"));
  // Given time, a failed read must still open neither panel, and the absent "Painel:" line shows
  // that no panel change was even logged.
  world.Advance(3.0f);
  EXPECT_FALSE(world.Active(world.menuPanel));
  EXPECT_FALSE(world.Active(world.loginPanel));
  EXPECT_FALSE(world.log.Contains("Painel:"));
}

TEST(MainMenu, RetryReadsTheRecordAgainAndShowsTheMenu) {
  SessionFixture world(/*withFaults=*/true);
  world.PutRecord(kDefaultEmail, Record("Quarvel", 0, {{"Pe", Value(false)}}));
  // The fault is tied to read 1, so the retry, read 2, reaches the record.
  world.plan->Fault(BackendOperation::GetDocument, 1, 14);
  world.AddMainScene();
  world.Start();
  ASSERT_TRUE(world.Until([&] { return world.Active(world.warningBox); }));
  // Calls the retry directly; it must both hide the warning box and go on to build the menu, as
  // the next checks require.
  world.records()->UpdateModuleList();
  ASSERT_TRUE(world.Until([&] { return world.Active(world.menuPanel); }));
  EXPECT_FALSE(world.Active(world.warningBox));
  EXPECT_EQ(world.ModuleButtonLabels(), (std::vector<std::string>{"Coluna Lombar", "Manequim Oral Menor"}));
}

TEST(MainMenu, FailedDependencyCheckLogsItsStatusAndSignsNobodyIn) {
  SessionFixture world(/*withFaults=*/true);
  world.PutRecord(kDefaultEmail, Record("Quarvel", 0, {}));
  world.plan->SetDependencyStatus(DependencyStatus::UnavailableMissing);
  world.AddMainScene();
  world.Start();
  // Nothing is expected to happen, so there is no condition to wait for; time is simply let pass
  // before the checks that nothing did.
  world.Advance(3.0f);
  // The status name follows the text with no blank between them, so the search string has to be
  // joined the same way.
  EXPECT_TRUE(world.log.Contains(LogLevel::Error, "could not resolve all firebase dependenciesUnavailableMissing"));
  EXPECT_EQ(world.plan->Calls(BackendOperation::SignIn), 0);
  EXPECT_FALSE(world.log.Contains("Signed in "));
  EXPECT_FALSE(world.log.Contains("Buscando dados"));
  EXPECT_FALSE(world.Active(world.menuPanel));
}

TEST(MainMenu, FailedDefaultSignInLogsAndBuildsNoMenu) {
  SessionFixture world(/*withFaults=*/true);
  // Call 1 is the start-up sign-in. When it fails the record read must not start, which the
  // missing "Buscando dados" line shows.
  world.plan->Fault(BackendOperation::SignIn, 1, 12, "wrong password");
  world.AddMainScene();
  world.Start();
  world.Advance(3.0f);
  EXPECT_TRUE(world.log.Contains(LogLevel::Error, "Login failed."));
  EXPECT_FALSE(world.log.Contains("Buscando dados"));
  EXPECT_FALSE(world.Active(world.menuPanel));
}

TEST(MainMenu, SecondSessionComponentDestroysItsObjectAndSignsNobodyIn) {
  SessionFixture world;
  world.PutRecord(kDefaultEmail, Record("Quarvel", 0, {}));
  world.AddMainScene();
  world.Start();
  ASSERT_TRUE(world.Until([&] { return world.Active(world.menuPanel); }));
  // Counted before the second component exists, so the comparison at the end covers just what that
  // component does.
  const auto signIns = world.log.Count("Signed in ");
  Ref<SceneObject> second = SceneObject::Create("SecondSession");
  second->AddComponent<FirebaseAuthenticator>();
  // Destruction and any sign-in of the new component need frames to take effect.
  world.Settle(3);
  // A reference to a destroyed object tests false, so this says that the whole object is gone, not
  // just its component.
  EXPECT_FALSE(second);
  // The first component must stay the instance; if the second had replaced it, the menu would be
  // left with a destroyed one.
  EXPECT_EQ(FirebaseAuthenticator::instance->gameObject(), world.menuObject);
  world.Advance(2.0f);
  EXPECT_EQ(world.log.Count("Signed in "), signIns);
}

TEST(SplashScreen, ShowsTheClientLogoOnlyUntilTheFirstReturnFromAModule) {
  SessionFixture world;
  world.PutRecord(kDefaultEmail, Record("Quarvel", 0, {}));
  // The client's logo is second in the list, so a splash that simply took the first entry would
  // fail the sprite check.
  world.AddMainScene({.splash = true, .fadeTime = 2.0f, .logos = {"Outro", "Quarvel"}});
  world.AddModuleScene("ColunaLombar");
  world.Start();
  ASSERT_TRUE(world.Until([&] { return world.splashLogo->enabled(); }));
  EXPECT_EQ(world.splashLogo->sprite->name, "images/Quarvel.png");
  EXPECT_FALSE(world.Active(world.menuPanel));  // the menu follows a second later
  // Just past the one second that the menu waits behind the splash.
  world.Advance(1.05f);
  EXPECT_TRUE(world.Active(world.menuPanel));
  // Makes 2.55 s since the logo appeared, beyond the 2 s fade time, so both images must be off.
  world.Advance(1.5f);
  EXPECT_FALSE(world.splashLogo->enabled());
  EXPECT_FALSE(world.splashBackground->enabled());

  // The record permits every module, so child 0 is Coluna Lombar, the first in catalogue order,
  // and its press loads the scene of that name.
  world.conteudo->transform()->GetChild(0)->GetComponent<Button>()->Press();
  world.Settle(2);
  ASSERT_EQ(SceneManager::GetActiveScene()->name(), "ColunaLombar");
  world.runner.input().TapKey(KeyCode::Escape);
  world.Settle(3);
  ASSERT_EQ(SceneManager::GetActiveScene()->name(), "Main");
  ASSERT_TRUE(world.Until([&] { return world.Active(world.menuPanel); }));
  // Clears the log so that the last check covers the return and the later sign-in, where the
  // splash must not even look for a logo.
  world.log.Clear();
  // Longer than the 2 s fade and the wait before the menu, so a splash that started again would
  // have been running in this time.
  world.Advance(3.0f);
  EXPECT_FALSE(world.splashLogo->enabled());

  // Neither after a logout and a new sign-in.
  world.menu()->Logout();
  world.emailField->SetText(kDefaultEmail);
  world.passwordField->SetText(kDefaultPassword);
  world.login()->LoginButton();
  ASSERT_TRUE(world.Until([&] { return world.Active(world.menuPanel); }));
  world.Advance(2.0f);
  EXPECT_FALSE(world.splashLogo->enabled());
  EXPECT_FALSE(world.log.Contains("Splash Screen não encontrado"));
}

TEST(SplashScreen, FadesInThenOutOverTheAuthoredTime) {
  SessionFixture world;
  world.PutRecord(kDefaultEmail, Record("Quarvel", 0, {}));
  world.AddMainScene({.splash = true, .fadeTime = 1.0f, .logos = {"Quarvel"}});
  world.Start();
  ASSERT_TRUE(world.Until([&] { return world.splashLogo->enabled(); }));
  float highest = 0.0f;
  // Starts below any opacity, so the first sample cannot count as a fall.
  float previous = -1.0f;
  bool rising = true;
  // Samples once a frame until the logo is switched off; the limit of 30 virtual seconds ends the
  // loop if it never is.
  while (world.splashLogo->enabled() && Time::time() < 30.0f) {
    const float alpha = world.splashLogo->color.a;
    // The first fall marks the turn to fading out. For 0.4, 1.0, 0.7 the turn is at 0.7, and from
    // then on no sample may exceed the one before it, apart from rounding.
    if (rising && alpha < previous) rising = false;
    if (!rising) {
      EXPECT_LE(alpha, previous + 1e-6f);
    }
    highest = std::max(highest, alpha);
    previous = alpha;
    world.runner.Step();
  }
  EXPECT_FLOAT_EQ(highest, 1.0f);  // the fade-out starts at full opacity
  EXPECT_FALSE(world.splashBackground->enabled());
}

TEST(SplashScreen, UnknownClientShowsNothingAndTheMenuStillAppears) {
  SessionFixture world;
  // The scene has a logo for another client only, so the lookup finds nothing and the menu must
  // not depend on it.
  world.PutRecord(kDefaultEmail, Record("SemLogo", 0, {}));
  world.AddMainScene();
  world.Start();
  ASSERT_TRUE(world.Until([&] { return world.Active(world.menuPanel); }));
  EXPECT_TRUE(world.log.Contains(LogLevel::Info, "Splash Screen não encontrado"));
  EXPECT_FALSE(world.splashLogo->enabled());

  // No client at all: the same.
  MenuController::Client(std::nullopt);
  EXPECT_FALSE(MenuController::Client().has_value());
  // The start-up has already logged the line once, so the log is cleared to count just the direct
  // call below.
  world.log.Clear();
  world.menu()->splashScreen->GetComponent<SplashScreen>()->StartSplashScreen();
  EXPECT_EQ(world.log.Count("Splash Screen não encontrado"), 1u);
  EXPECT_FALSE(world.splashLogo->enabled());
}

TEST(PopupMessage, EachCallHidesThePopupAfterItsOwnTime) {
  // The popup needs no backend or account, so the test runs on a bare engine with a scene of its
  // own.
  HeadlessRunner runner;
  Ref<SceneObject> popup;
  Ref<Text> popupText;
  Ref<PopupMessage> message;
  // The scene is built when it is loaded, so the references are declared outside and captured by
  // reference to be used afterwards.
  runner.AddScene("Popup", [&](Scene&) {
    popup = SceneObject::Create("Popup", nullptr, TransformKind::Rect);
    popupText = popup->AddComponent<Text>();
    message = SceneObject::Create("Screen")->AddComponent<PopupMessage>();
    message->popup = popup;
    message->popupText = popupText;
  });
  runner.LoadScene("Popup");
  message->SetActive(false);
  message->ShowPopup("Salvo", 2.0f);
  EXPECT_TRUE(popup->activeSelf());
  EXPECT_EQ(popupText->text, "Salvo");
  runner.Advance(1.0f);
  // The first popup was due to end at 2 s and this one at 3 s; a new call changes the text but
  // does not cancel the earlier timer.
  message->ShowPopup("Removido", 2.0f);
  EXPECT_EQ(popupText->text, "Removido");
  // Now at 1.95 s the popup is still up, and at 2.05 s the first timer hides it although the
  // second call has almost a second left.
  runner.Advance(0.95f);
  EXPECT_TRUE(popup->activeSelf());
  runner.Advance(0.1f);
  EXPECT_FALSE(popup->activeSelf());  // the first call's time is up
  message->SetActive(true);
  // Now at 3.05 s, past the second call's end, where hiding a popup that is already hidden changes
  // nothing.
  runner.Advance(1.0f);
  EXPECT_FALSE(popup->activeSelf());  // the second call's routine hides it again
  // A time of zero still shows the popup for the current frame, and the next step hides it.
  message->ShowPopup("Já", 0.0f);
  EXPECT_TRUE(popup->activeSelf());
  runner.Step();
  EXPECT_FALSE(popup->activeSelf());
}

}  // namespace
}  // namespace quarvel::testing
