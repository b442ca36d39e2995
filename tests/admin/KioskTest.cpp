// The registration kiosk of the authored Cadastro scene on the seeded demo data: a registration
// with its record, its notice and the return to the first scene; the temporary anonymous account
// and its deletion; and the failures of each step.
#include <gtest/gtest.h>

#include <algorithm>

#include "AdminFixture.h"
#include "admin/MailOutbox.h"
#include "admin/QuarvelRegister.h"
#include "platform/engine/SceneManager.h"
#include "platform/mail/Smtp.h"
#include "platform/mail/SmtpServer.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"

namespace quarvel::testing {
namespace {

// Adds up the anonymous accounts of the whole backend; the demo data brings none, as the first
// test expects exactly 1 after one opening.
int AnonymousAccounts(AdminFixture& app) {
  int count = 0;
  for (const UserRecord& account : app.Accounts()) count += account.isAnonymous ? 1 : 0;
  return count;
}

// Fills the form and saves through the real controls, then runs 8 frames for the chain of backend
// calls. It checks nothing about the result: the popup or error message is left to the caller.
void Register(AdminFixture& app, const std::string& name, const std::string& email) {
  app.Type("NameField", name);
  app.Type("EmailField", email);
  app.Press("SaveButton");
  app.Settle(8);
}

TEST(Kiosk, ARegistrationWritesAClientUserOfTheKioskClientSaysWhatFollowsAndReturnsToTheFirstScene) {
  AdminFixture app;
  app.Open("Cadastro");
  EXPECT_EQ(AnonymousAccounts(app), 1);    // the kiosk's temporary account
  EXPECT_FALSE(app.Shown("ClientGroup"));  // the kiosk account is a Client_Admin
  EXPECT_FALSE(app.Shown("RoleGroup"));
  // The modules come with the registration: shown as fixed marks, without a box to untick.
  Ref<SceneObject> box = SceneObject::Find("ColunaLombar/Toggle/ModuleBox");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->GetComponent<Image>()->tint.a, 0.0f);
  Register(app, "José da Silva", " Jose.Silva@Exemplo.com ");

  EXPECT_EQ(app.PopupText(), "Usuário cadastrado com sucesso!");
  EXPECT_EQ(app.Record("jose.silva@exemplo.com"),
            UserRecordFields("Quarvel", 2, {{"ColunaLombar", true}, {"ManequimOralMenor", true}, {"Pe", true}}));
  const auto accounts = app.Accounts();
  const auto jose = std::find_if(accounts.begin(), accounts.end(),
                                 [](const UserRecord& a) { return a.email == "jose.silva@exemplo.com"; });
  ASSERT_NE(jose, accounts.end());
  EXPECT_EQ(jose->displayName, "José da Silva");
  // No SMTP server is configured here: the failure of the notice's first attempt (a frame or two
  // later, once it is kept in the outbox) is logged and the registration stands.
  EXPECT_TRUE(app.Until(
      [&] {
        (void)Smtp::WaitForPending(std::chrono::seconds(5));
        return app.log.Contains(LogLevel::Error, "Email error: ");
      },
      1.5f));

  // The person is told what happens next, for longer than the popup's two seconds.
  EXPECT_EQ(app.Label("ClosingText"), "Cadastro enviado. Você receberá um e-mail com as instruções.");
  app.Advance(2.1f);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Cadastro");
  EXPECT_TRUE(app.Shown("ClosingMessage"));
  app.Advance(4.0f);
  app.Settle(8);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Main");
  EXPECT_EQ(AnonymousAccounts(app), 0);
  EXPECT_FALSE(app.log.Contains(app.settings.companyPassword));
}

TEST(Kiosk, TheNoticeWaitsInTheOutboxUntilTheServerIsBackAndAdministratorsSeeItPending) {
  SmtpServer server(SmtpServer::Kind::StartTls, SmtpServer::Launch::Later);
  ASSERT_TRUE(server.Start()) << "the loopback SMTP server (python3-aiosmtpd) did not start";
  server.Stop();
  AdminFixture app([&](Settings& s) { s.smtp = server.SmtpSettings(); });
  app.Open("Cadastro");
  Register(app, "José da Silva", "jose.silva@exemplo.com");
  // Each frame from here on starts once the mail under way has ended.
  const auto attempted = [&] {
    (void)Smtp::WaitForPending(std::chrono::seconds(30));
    return app.log.Contains(LogLevel::Error, "Email error: ");
  };
  ASSERT_TRUE(app.Until(attempted));
  app.Advance(6.1f);  // the closing message's time
  app.Settle(8);
  ASSERT_EQ(SceneManager::GetActiveScene()->name(), "Main");  // the kiosk is gone, its notice is not

  const struct {
    const char* account;
    bool shown;
  } kViewers[] = {{"admin@quarvel.example", true}, {"gestor@clinicavitta.example", false}};
  for (const auto& viewer : kViewers) {
    SCOPED_TRACE(viewer.account);
    app.SignIn(viewer.account);
    app.Open("UserAdmin");
    ASSERT_TRUE(app.Until([&] { return !app.Rows().empty(); }));
    app.Settle(4);
    EXPECT_EQ(app.Shown("PendingMessages"), viewer.shown);
    if (viewer.shown) {
      EXPECT_EQ(app.Label("PendingMessages"), "Mensagens pendentes: 1");
    }
  }

  ASSERT_TRUE(server.Start());
  const auto arrived = [&] {
    (void)Smtp::WaitForPending(std::chrono::seconds(30));
    return !server.Mails().empty();
  };
  ASSERT_TRUE(app.Until(arrived, 90.0f));
  app.Advance(5.0f);
  ASSERT_EQ(server.Mails().size(), 1u);
  EXPECT_EQ(
      DecodedSubjectAndBody(server.Mails()[0], app.folder),
      "Novo usuário cadastrado\nNovo usuário cadastrado.\r\nnome: José da Silva \r\nemail: jose.silva@exemplo.com");
  app.SignIn("admin@quarvel.example");
  app.Open("UserAdmin");
  EXPECT_TRUE(app.Until([&] { return app.Label("PendingMessages") == "Mensagens pendentes: 0"; }));
}

TEST(Kiosk, ARecordThatCannotBeWrittenLeavesNoAccount) {
  AdminFixture app;
  app.Open("Cadastro");
  app.plan->Fault(BackendOperation::SetDocument, 1, 14);
  Register(app, "Ana", "nova@exemplo.com");
  EXPECT_EQ(app.PopupText(), "Não foi possível cadastrar usuário!");
  EXPECT_FALSE(app.AccountExists("nova@exemplo.com"));
  EXPECT_FALSE(app.Record("nova@exemplo.com"));
  app.Advance(2.1f);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Cadastro");  // no return: it can be tried again
}

TEST(Kiosk, NeverWritesOverARecordThatIsNotAClientUserOfItsClient) {
  AdminFixture app;
  app.Open("Cadastro");
  const auto before = app.Record("ana@clinicavitta.example");
  Register(app, "Ana", "ana@clinicavitta.example");
  EXPECT_EQ(app.Label("ErrorMessage"), "* Usuário já cadastrado!");
  EXPECT_EQ(app.Record("ana@clinicavitta.example"), before);
  // Refused before an account is created. The count covers calls through the fault decorator, and
  // the seed's own accounts were made by an undecorated backend, so they do not add to it.
  EXPECT_EQ(app.plan->Calls(BackendOperation::CreateUser), 0);
}

TEST(Kiosk, AFailedSignInOrAnotherRoleGivesNoForm) {
  const struct {
    const char* name;
    int role;
    bool signInFails;
  } kCases[] = {
      {"the sign-in fails", 2, true},
      {"kiosk.role is not Client_User", 1, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    AdminFixture app([&](Settings& s) { s.kiosk.role = c.role; });
    // Must be planned before Open, because the kiosk signs in as its scene starts.
    if (c.signInFails) app.plan->Fault(BackendOperation::SignInAnonymously, 1, 19);
    app.Open("Cadastro");
    // Saved from code: the form may be hidden.
    Ref<QuarvelRegister> kiosk = FindObjectOfType<QuarvelRegister>(true);
    kiosk->emailField->SetText("nova@exemplo.com");
    kiosk->SaveUser();
    app.Settle(8);
    // The form stays on screen after a failed sign-in and is hidden for the wrong role; in both
    // cases the direct SaveUser must write nothing.
    EXPECT_EQ(app.Shown("Form"), c.signInFails);
    EXPECT_FALSE(app.Record("nova@exemplo.com"));
    EXPECT_EQ(app.plan->Calls(BackendOperation::CreateUser), 0);
    EXPECT_EQ(AnonymousAccounts(app), 0);
  }
}

TEST(Kiosk, ASignInThatEndsAfterTheKioskClosedDeletesItsAccount) {
  AdminFixture app;
  // Holding the sign-in keeps it pending while the other scene loads, so its answer arrives after
  // the kiosk is gone. Release lets it go through, and the account it made must then be deleted.
  auto held = app.plan->Hold(BackendOperation::SignInAnonymously, 1);
  app.Open("Cadastro");
  app.runner->LoadScene("EngineTest");  // the person leaves before the sign-in ends
  app.Settle();
  held->Release();
  app.Settle(8);
  EXPECT_TRUE(app.log.Contains("the kiosk closed before its sign-in ended"));
  EXPECT_EQ(AnonymousAccounts(app), 0);
}

TEST(Kiosk, AnExistingClientUserRecordWithoutAccountIsUpdatedWithoutNotice) {
  AdminFixture app;
  // The stored role 2 and client Quarvel match the kiosk's, so this save may overwrite the record;
  // `Pe` starts false and must end true beside the other two modules, which shows the record was
  // rewritten.
  app.PutRecord("sem.conta@exemplo.com", UserRecordFields("Quarvel", 2, {{"Pe", false}}));
  app.Open("Cadastro");
  Register(app, "Sem Conta", "sem.conta@exemplo.com");
  EXPECT_EQ(app.PopupText(), "Usuário atualizado com sucesso!");
  EXPECT_TRUE(app.AccountExists("sem.conta@exemplo.com"));
  EXPECT_EQ(app.Record("sem.conta@exemplo.com"),
            UserRecordFields("Quarvel", 2, {{"ColunaLombar", true}, {"ManequimOralMenor", true}, {"Pe", true}}));
  EXPECT_FALSE(app.log.Contains("Email error"));
  app.Advance(2.1f);
  app.Settle(4);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Cadastro");  // reloaded
}

}  // namespace
}  // namespace quarvel::testing
