// The login panel: the message for each way a sign-in fails, a personal sign-in that rebuilds
// the menu, logout, the remember-me choice at quit, and passwords kept out of the log.
#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "platform/engine/Application.h"

namespace quarvel::testing {
namespace {

constexpr const char* kPersonalEmail = "ana@clinica.com.br";
constexpr const char* kPersonalPassword = " segredo Forte 9 ";  // blanks belong to the password

// A main scene on the default account's menu, with the personal account and its record.
void StartOnTheMenu(SessionFixture& world) {
  // The two records hide different modules, so the labels tell whose record built the menu: "Pe"
  // false leaves Coluna Lombar and Manequim Oral Menor, while "ColunaLombar" false leaves Manequim
  // Oral Menor and Pé.
  world.PutRecord(kDefaultEmail, Record("Quarvel", 0, {{"Pe", Value(false)}}));
  world.CreateAccount(kPersonalEmail, kPersonalPassword, "Ana");
  world.PutRecord(kPersonalEmail, Record("ClinicaExemplo", 2, {{"ColunaLombar", Value(false)}}));
  world.AddMainScene();
  world.Start();
  // A fatal assertion ends just this helper, not the test that called it, so a start that times
  // out shows up again in the caller's own checks.
  ASSERT_TRUE(world.Until([&] { return world.Active(world.menuPanel); }));
}

// Empties the message box before pressing the button, because the text of an earlier attempt would
// end the wait at once. A sign-in that gives no message within the default five virtual seconds
// returns an empty string, which then fails the caller's comparison.
std::string SignInAndWait(SessionFixture& world, const std::string& email, const std::string& password) {
  world.messageBox->text.clear();
  world.emailField->SetText(email);
  world.passwordField->SetText(password);
  world.login()->LoginButton();
  world.Until([&] { return world.messageBox->enabled() && !world.messageBox->text.empty(); });
  return world.messageBox->text;
}

TEST(LoginPanel, GivesEachFailureItsPortugueseMessage) {
  const struct {
    const char* name;
    std::string email;
    std::string password;
    // A nonzero code replaces the backend's answer, so those rows use valid credentials and the
    // message can come just from the code.
    int injectedCode;  // 0: the local backend's own answer
    const char* message;
  } kCases[] = {
      {"wrong password", kPersonalEmail, "errada", 0, "E-mail e/ou senha não conferem"},
      {"malformed e-mail", "ana(at)clinica", "x", 0, "E-mail e/ou senha não conferem"},
      {"no such account", "ninguem@clinica.com.br", "x", 0, "Conta não existe"},
      {"empty e-mail", "  ", "x", 0, "E-mail não preenchido"},
      {"empty password", kPersonalEmail, "", 0, "Senha não preenchida"},
      {"no network", kPersonalEmail, kPersonalPassword, 19, "Verifique a conexão de internet"},
      {"too many attempts", kPersonalEmail, kPersonalPassword, 13, "Erro não especificado"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new world for each row keeps the call counts and failed attempts of one case out of the
    // next.
    SessionFixture world(/*withFaults=*/true);
    StartOnTheMenu(world);
    world.menu()->Logout();
    world.Settle(2);
    // Taken after the logout, so the comparison further down shows that a failed sign-in brings no
    // buttons back.
    const auto buttonsBefore = world.ModuleButtonLabels();
    // The start-up sign-in has already been counted, so the fault must go on the next call: with
    // one call made, it is set for call 2.
    if (c.injectedCode != 0)
      world.plan->Fault(BackendOperation::SignIn, world.plan->Calls(BackendOperation::SignIn) + 1, c.injectedCode);
    EXPECT_EQ(SignInAndWait(world, c.email, c.password), c.message);
    EXPECT_TRUE(world.log.Contains(LogLevel::Warning, "failed to login task with "));
    // The blank e-mail row expects its two blanks back, so trimming may affect what is sent or
    // checked but not what the user typed.
    EXPECT_EQ(world.emailField->text(), c.email);  // the fields keep their content
    // The menu appears half a second after its record is read. A full second gives a wrongly
    // started menu time to show before the panel is checked.
    world.Advance(1.0f);
    EXPECT_EQ(world.ModuleButtonLabels(), buttonsBefore);
    EXPECT_TRUE(world.Active(world.loginPanel));
  }
}

TEST(LoginPanel, PersonalSignInTrimsTheEmailAndAddsThatAccountsButtons) {
  SessionFixture world;
  StartOnTheMenu(world);
  EXPECT_EQ(world.ModuleButtonLabels(), (std::vector<std::string>{"Coluna Lombar", "Manequim Oral Menor"}));
  EXPECT_EQ(SignInAndWait(world, kPersonalEmail, "errada"), "E-mail e/ou senha não conferem");
  // The failure colour is taken from a real failure and compared with the success colour later, so
  // the test holds for any pair of different colours.
  const Color failure = world.messageBox->color;
  // Blanks and a tab around the e-mail must be dropped, while the password goes in with its own
  // blanks; trimming it too would no longer match the account.
  EXPECT_EQ(SignInAndWait(world, std::string("  ") + kPersonalEmail + " \t", kPersonalPassword), "Logado com sucesso!");
  EXPECT_NE(world.messageBox->color, failure) << "a success does not look like an error";
  // The new account's record replaces the default account's buttons.
  ASSERT_TRUE(world.Until([&] {
    // Compares the whole list, because the default account's buttons are already there and a wait
    // for any button would end before the new record had arrived.
    return world.ModuleButtonLabels() == std::vector<std::string>{"Manequim Oral Menor", "Pé"};
  }));
  EXPECT_EQ(FirebaseAuthenticator::instance->User->Email(), kPersonalEmail);
  // The wrong password before this must not start a read, so one line for this account is expected
  // after two attempts.
  EXPECT_EQ(world.log.Count(std::string("Buscando dados ") + kPersonalEmail), 1u);
  EXPECT_TRUE(world.log.Contains(LogLevel::Info, std::string("User Signed in successfully: Ana ") + kPersonalEmail));
  // The client and the role's effect on the add-user button are checked after a second, when the
  // menu built from the new record has settled.
  world.Advance(1.0f);
  EXPECT_EQ(MenuController::client, "ClinicaExemplo");
  EXPECT_FALSE(world.Active(world.addUserButton));  // Client_User
}

TEST(LoginPanel, TapsWhileASignInRunsStartNoOtherAndTheMenuHasOneSetOfButtons) {
  for (const int taps : {2, 3}) {
    SCOPED_TRACE(std::to_string(taps) + " taps");
    SessionFixture world(/*withFaults=*/true);
    StartOnTheMenu(world);
    world.menu()->Logout();
    world.Settle(2);
    const int signInsBefore = world.plan->Calls(BackendOperation::SignIn);
    // Holding the next sign-in keeps it unfinished while the further taps arrive; without the hold
    // it could end between two taps, and a second call would be right.
    auto held = world.plan->Hold(BackendOperation::SignIn, signInsBefore + 1);
    world.emailField->SetText(kPersonalEmail);
    world.passwordField->SetText(kPersonalPassword);
    for (int tap = 0; tap < taps; ++tap) {
      world.login()->LoginButton();
      // A frame after each tap puts the taps in separate frames, as a user's would be.
      world.Settle(1);
    }
    ASSERT_TRUE(held->Reached());
    held->Release();
    ASSERT_TRUE(world.Until([&] { return world.messageBox->text == "Logado com sucesso!"; }));
    world.Advance(1.0f);
    // With three taps the count goes from 1 to 2, not to 4: the taps made during the held call
    // start nothing.
    EXPECT_EQ(world.plan->Calls(BackendOperation::SignIn), signInsBefore + 1);
    EXPECT_EQ(world.ModuleButtonLabels(), (std::vector<std::string>{"Manequim Oral Menor", "Pé"}));

    // Once it has ended, a tap signs in again; the record loaded again replaces the buttons.
    world.login()->LoginButton();
    // Waits for the call count, since the box may still show the success of the first sign-in and
    // a wait on its text could end too early.
    ASSERT_TRUE(world.Until([&] { return world.plan->Calls(BackendOperation::SignIn) == signInsBefore + 2; }));
    world.Advance(1.0f);
    // Two labels again, not four: the buttons of the earlier load are removed before the new ones
    // count.
    EXPECT_EQ(world.ModuleButtonLabels(), (std::vector<std::string>{"Manequim Oral Menor", "Pé"}));
  }
}

// A record read that ends after the account it was made for has gone (another sign-in, a
// logout) leaves the menu to the account signed in now.
TEST(LoginPanel, ARecordThatArrivesAfterItsAccountLeftBuildsNoButtons) {
  constexpr const char* kSecondEmail = "bia@clinica.com.br";
  for (const bool logout : {false, true}) {
    SCOPED_TRACE(logout ? "logout" : "second sign-in");
    SessionFixture world(/*withFaults=*/true);
    world.CreateAccount(kSecondEmail, kPersonalPassword, "Bia");
    // This record hides Pé and the first account's hides Coluna Lombar, so buttons from the late
    // read would be seen in the second sign-in case.
    world.PutRecord(kSecondEmail, Record("ClinicaExemplo", 2, {{"Pe", Value(false)}}));
    StartOnTheMenu(world);
    world.menu()->Logout();
    world.Settle(2);
    auto held = world.plan->Hold(BackendOperation::GetDocument, world.plan->Calls(BackendOperation::GetDocument) + 1);
    // The success message comes while the record read is still held, so it does not depend on the
    // record.
    EXPECT_EQ(SignInAndWait(world, kPersonalEmail, kPersonalPassword), "Logado com sucesso!");
    ASSERT_TRUE(world.Until([&] { return held->Reached(); }));
    // Stays empty for the logout case, where no account is left to own a button.
    std::vector<std::string> expected;
    if (logout) {
      world.menu()->Logout();
    } else {
      world.emailField->SetText("");
      EXPECT_EQ(SignInAndWait(world, kSecondEmail, kPersonalPassword), "Logado com sucesso!");
      // The hold covers one numbered read, so the second account's read goes through and its menu
      // stands before the first one is released.
      ASSERT_TRUE(world.Until([&] { return !world.ModuleButtonLabels().empty(); }));
      expected = {"Coluna Lombar", "Manequim Oral Menor"};
    }
    // Released after the account has changed, which makes this read the late one; releasing it
    // earlier would test an ordinary sign-in.
    held->Release();
    world.Advance(1.0f);
    EXPECT_EQ(world.ModuleButtonLabels(), expected);
  }
}

// A sign-in that ends after the menu's logout signs nobody in: no message, no account, no menu.
TEST(LoginPanel, ASignInThatEndsAfterALogoutIsNotTaken) {
  SessionFixture world(/*withFaults=*/true);
  StartOnTheMenu(world);
  world.menu()->Logout();
  world.Settle(2);
  auto held = world.plan->Hold(BackendOperation::SignIn, world.plan->Calls(BackendOperation::SignIn) + 1);
  world.emailField->SetText(kPersonalEmail);
  world.passwordField->SetText(kPersonalPassword);
  // The button is pressed directly because SignInAndWait would wait for a message that the held
  // sign-in cannot give yet.
  world.login()->LoginButton();
  ASSERT_TRUE(world.Until([&] { return held->Reached(); }));
  world.Advance(3.0f);  // the account change has built that account's menu meanwhile
  // The logout must come before the release. In the other order the sign-in would end normally and
  // be accepted.
  world.menu()->Logout();
  held->Release();
  world.Advance(3.0f);
  EXPECT_EQ(world.messageBox->text, "");
  // Both the session's user and the backend's account must be gone; clearing just one would leave
  // the two disagreeing about who is signed in.
  EXPECT_TRUE(FirebaseAuthenticator::instance->User.IsNone());
  EXPECT_TRUE(world.services.auth->CurrentAccount().IsNone());
  EXPECT_TRUE(world.ModuleButtonLabels().empty());
  EXPECT_TRUE(world.Active(world.loginPanel));
  EXPECT_FALSE(world.Active(world.menuPanel));
  // The panel signs in again as usual.
  EXPECT_EQ(SignInAndWait(world, kPersonalEmail, kPersonalPassword), "Logado com sucesso!");
}

// "Entrar com outra conta" while the default account's record is still being read, or in the
// half second before the menu appears: the login panel stays until someone signs in there.
TEST(LoginPanel, ChoosingAnotherAccountWhileTheMenuIsOnItsWayKeepsTheLoginPanel) {
  for (const bool readEnded : {false, true}) {
    SCOPED_TRACE(readEnded ? "read ended" : "read in flight");
    SessionFixture world(/*withFaults=*/true);
    world.PutRecord(kDefaultEmail, Record("Quarvel", 0, {}));
    world.CreateAccount(kPersonalEmail, kPersonalPassword, "Ana");
    world.PutRecord(kPersonalEmail, Record("ClinicaExemplo", 2, {{"ColunaLombar", Value(false)}}));
    // Read 1 is the default account's at start-up, so the hold fixes the moment at which the user
    // asks for another account.
    auto held = world.plan->Hold(BackendOperation::GetDocument, 1);
    world.AddMainScene();
    world.Start();
    ASSERT_TRUE(world.Until([&] { return held->Reached(); }));
    if (readEnded) {
      held->Release();
      // The buttons exist as soon as the record is handled, but the panel opens half a second
      // later. Stopping here puts SetLogin inside that gap.
      ASSERT_TRUE(world.Until([&] { return !world.ModuleButtonLabels().empty(); }));
    }
    world.menu()->SetLogin();
    // Matters for the case still in flight; in the other case the read was released above.
    held->Release();
    // Three seconds is well past the half-second delay, so a menu still on its way would have
    // opened by now.
    world.Advance(3.0f);
    EXPECT_TRUE(world.Active(world.loginPanel));
    EXPECT_FALSE(world.Active(world.menuPanel));
    EXPECT_FALSE(world.Active(world.loading));

    EXPECT_EQ(SignInAndWait(world, kPersonalEmail, kPersonalPassword), "Logado com sucesso!");
    ASSERT_TRUE(world.Until([&] { return world.Active(world.menuPanel); }));
    // The default record permits all three modules, so two labels show that its buttons were
    // replaced and not added to.
    EXPECT_EQ(world.ModuleButtonLabels(), (std::vector<std::string>{"Manequim Oral Menor", "Pé"}));
  }
}

TEST(LoginPanel, WrongPasswordsForTheSharedAccountNeverLockItsStartUpSignIn) {
  SessionFixture world;
  StartOnTheMenu(world);
  const auto defaultButtons = world.ModuleButtonLabels();
  world.menu()->Logout();
  world.Settle(2);
  // Seven attempts go past the five that lock a personal account at the end of this test.
  for (int attempt = 0; attempt < 7; ++attempt) {
    SCOPED_TRACE(attempt);
    // The capitals matter: the answer is the wrong-password message and not "Conta não existe", so
    // the address is matched to the shared account whatever its case.
    EXPECT_EQ(SignInAndWait(world, "Demo@Quarvel.com.br", "errada"), "E-mail e/ou senha não conferem");
  }
  EXPECT_EQ(world.log.Count("failed to login task with "), 7u);
  // The next start of the main scene signs the shared account in as always.
  world.menu()->ReloadScene();
  world.Settle(2);
  ASSERT_TRUE(world.Until([&] { return world.Active(world.menuPanel); }, 10.0f));
  EXPECT_EQ(world.ModuleButtonLabels(), defaultButtons);
  EXPECT_FALSE(world.log.Contains(LogLevel::Error, "Login failed."));

  // A personal account is still locked after five wrong passwords, even for the right one.
  world.menu()->Logout();
  world.Settle(2);
  for (int attempt = 0; attempt < 5; ++attempt) {
    EXPECT_EQ(SignInAndWait(world, kPersonalEmail, "errada"), "E-mail e/ou senha não conferem");
  }
  // The sixth attempt has the right password and still fails, with the same text as the "too many
  // attempts" row of the message table.
  EXPECT_EQ(SignInAndWait(world, kPersonalEmail, kPersonalPassword), "Erro não especificado");
}

TEST(LoginPanel, LogoutEmptiesThePanelAndShowsIt) {
  SessionFixture world;
  StartOnTheMenu(world);
  world.rememberToggle->SetIsOn(true);
  // The failed attempt fills both fields and the message box, and the toggle is set before it, so
  // each check after the logout sees something that was really reset.
  EXPECT_EQ(SignInAndWait(world, kPersonalEmail, "errada"), "E-mail e/ou senha não conferem");
  world.menu()->Logout();
  world.Settle(2);
  EXPECT_TRUE(world.Active(world.loginPanel));
  EXPECT_FALSE(world.Active(world.menuPanel));
  EXPECT_TRUE(world.ModuleButtonLabels().empty());
  EXPECT_EQ(world.emailField->text(), "");
  EXPECT_EQ(world.passwordField->text(), "");
  EXPECT_EQ(world.messageBox->text, "");
  EXPECT_FALSE(world.rememberToggle->isOn());
  EXPECT_FALSE(MenuController::IsLogged);
  // Waits for the backend's account to go, as the sign-out need not be finished when the panel is
  // already showing.
  EXPECT_TRUE(world.Until([&] { return world.services.auth->CurrentAccount().IsNone(); }));
  EXPECT_TRUE(world.log.Contains(LogLevel::Info, "Signed out "));
}

TEST(LoginPanel, TheOpenedPanelTakesTheKeyboardAndEnterSignsIn) {
  SessionFixture world;
  StartOnTheMenu(world);
  world.menu()->Logout();
  world.Settle(2);
  ASSERT_TRUE(world.emailField->isFocused()) << "the first empty field has the caret";
  world.runner.input().TypeText(kPersonalEmail);
  // A frame between typing and the next key lets the field take the text before the focus moves
  // on.
  world.Settle(1);
  world.runner.input().TapKey(KeyCode::Tab);
  world.Settle(2);
  ASSERT_TRUE(world.passwordField->isFocused());
  world.runner.input().TypeText(kPersonalPassword);
  world.Settle(1);
  world.runner.input().TapKey(KeyCode::Return);
  // After the logout no account is current, so the wait can end only through the Return key's
  // sign-in. The account is tested before its e-mail is read.
  ASSERT_TRUE(world.Until([&] {
    return world.services.auth->CurrentAccount() && world.services.auth->CurrentAccount()->Email() == kPersonalEmail;
  }));
  EXPECT_TRUE(world.Until([&] { return world.messageBox->text == "Logado com sucesso!"; }));
}

TEST(LoginPanel, CompanyPanelSignsInWithTheSharedPassword) {
  SessionFixture world;
  world.CreateAccount("kiosk@quarvel.com.br", kCompanyPassword, "Kiosk");
  world.PutRecord("kiosk@quarvel.com.br", Record("Quarvel", 2, {}));
  StartOnTheMenu(world);
  // With this flag an empty password field is accepted and the company password is used; without
  // it the same input gives "Senha não preenchida".
  world.login()->isQuarvel = true;
  EXPECT_EQ(SignInAndWait(world, "kiosk@quarvel.com.br", ""), "Logado com sucesso!");
}

TEST(ApplicationQuit, QuittingWithRememberMeOffSignsOut) {
  for (bool remember : {false, true}) {
    SCOPED_TRACE(remember);
    SessionFixture world;
    StartOnTheMenu(world);
    world.rememberToggle->SetIsOn(remember);
    EXPECT_EQ(SignInAndWait(world, kPersonalEmail, kPersonalPassword), "Logado com sucesso!");
    world.menu()->QuitApplication();
    world.Settle(2);
    (void)world.local->Flush().WaitFor(std::chrono::seconds(5));
    // Asks the backend for its account after the quit: none with remember off, still there with
    // remember on.
    EXPECT_EQ(world.local->Services().auth->CurrentAccount().IsNone(), !remember);
  }
}

TEST(SessionLog, NoLineHoldsAPassword) {
  SessionFixture world;
  StartOnTheMenu(world);
  (void)SignInAndWait(world, kPersonalEmail, "errada-Senha");
  (void)SignInAndWait(world, kPersonalEmail, kPersonalPassword);
  // The third attempt brings the company password into play, so together with start-up and the two
  // attempts above, each secret searched for below has been used.
  world.login()->isQuarvel = true;
  (void)SignInAndWait(world, kPersonalEmail, "");
  const std::string text = world.log.Text();
  for (const char* secret : {kDefaultPassword, kCompanyPassword, kPersonalPassword, "errada-Senha"}) {
    // Searches the whole captured log for each password, blanks included, and names the one found.
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace quarvel::testing
