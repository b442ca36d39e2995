// The user list of the authored user-administration scene: what each role sees, the search,
// the confirmation, and the deletion chain with its failures, reloads and the quit.
#include <gtest/gtest.h>

#include "AdminFixture.h"
#include "admin/DeleteUserPopup.h"
#include "platform/engine/Engine.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScrollRect.h"

namespace quarvel::testing {
namespace {

constexpr const char* kAdmin = "admin@quarvel.example";
constexpr const char* kAna = "ana@clinicavitta.example";
constexpr const char* kBruno = "bruno@clinicavitta.example";

TEST(UserList, SearchShowsTheRowsWhoseEmailHoldsTheText) {
  AdminFixture app;
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  const struct {
    const char* text;
    std::vector<std::string> rows;
  } kCases[] = {
      {"clinicavitta", {kAna, kBruno, "gestor@clinicavitta.example"}},
      {"ClinicaVitta", {}},  // letter case counts
      {"quarvel.example", {kAdmin, "padrao@quarvel.example", "cadastro@quarvel.example"}},
      {"", {kAna, kBruno, "gestor@clinicavitta.example", kAdmin, "padrao@quarvel.example", "cadastro@quarvel.example"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    app.Field("SearchField")->SetText(c.text);
    EXPECT_EQ(app.Rows(), c.rows);
  }
}

TEST(UserList, ConfirmingDeletesTheAccountAndThenItsRecord) {
  AdminFixture app;
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  // Cancel closes the confirmation and forgets the e-mail; the next row's delete is its own.
  app.Press(std::string(kAna) + "/DeleteButton");
  EXPECT_TRUE(app.Shown("ConfirmPanel"));
  EXPECT_EQ(app.Label("AccountName"), kAna);
  EXPECT_FALSE(FindObjectOfType<ScrollRect>()->enabled());
  app.Press("CancelButton");
  EXPECT_FALSE(app.Shown("ConfirmPanel"));
  EXPECT_TRUE(FindObjectOfType<ScrollRect>()->enabled());
  app.Press(std::string(kBruno) + "/DeleteButton");
  app.Press("ConfirmButton");
  FindObjectOfType<DeleteUserPopup>()->DeleteUser();  // a second confirm starts nothing more
  EXPECT_TRUE(app.Shown("FinalMessage"));
  app.Settle(8);
  EXPECT_FALSE(app.AccountExists(kBruno));
  EXPECT_FALSE(app.Record(kBruno));
  EXPECT_TRUE(app.Record(kAna));
  EXPECT_EQ(app.plan->Calls(BackendOperation::DeleteUser), 1);
  app.Advance(2.1f);
  app.Settle();
  EXPECT_FALSE(app.Shown("FinalMessage"));
  EXPECT_EQ(app.Rows(), (std::vector<std::string>{kAna, "gestor@clinicavitta.example", kAdmin, "padrao@quarvel.example",
                                                  "cadastro@quarvel.example"}));
}

TEST(UserList, AFailedStepOfADeletionKeepsTheRecord) {
  const struct {
    const char* name;
    BackendOperation operation;
    bool accountLeft;
    const char* logged;
  } kCases[] = {
      {"the lookup fails", BackendOperation::GetUserByEmail, true, "GetUser error: "},
      {"the account deletion fails", BackendOperation::DeleteUser, true, "Delete error: "},
      {"the record deletion fails", BackendOperation::DeleteDocument, false, "Erro ao excluir documento "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    AdminFixture app;
    app.SignIn(kAdmin);
    app.Open("UserAdmin");
    app.plan->Fault(c.operation, 1, 14);
    app.Press(std::string(kAna) + "/DeleteButton");
    app.Press("ConfirmButton");
    app.Settle(8);
    EXPECT_TRUE(app.log.Contains(LogLevel::Error, c.logged));
    EXPECT_EQ(app.AccountExists(kAna), c.accountLeft);
    EXPECT_TRUE(app.Record(kAna));
    app.Advance(2.1f);
    app.Settle();
    EXPECT_EQ(app.Rows().front(), kAna);  // the row comes back: the record is still there
  }
}

TEST(UserList, TheReloadWaitsForTheDeletionButNotForever) {
  AdminFixture app;
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  auto held = app.plan->Hold(BackendOperation::DeleteUser, 1);
  app.Press(std::string(kAna) + "/DeleteButton");
  app.Press("ConfirmButton");
  app.Advance(2.5f);
  EXPECT_TRUE(app.Shown("FinalMessage"));  // still waiting for the deletion
  app.Advance(10.0f);
  app.Settle();
  EXPECT_FALSE(app.Shown("FinalMessage"));  // reloaded without it
  EXPECT_EQ(app.Rows().front(), kAna);

  // The chain goes on in the new scene and ends what it started.
  held->Release();
  app.Settle(8);
  EXPECT_FALSE(app.AccountExists(kAna));
  EXPECT_FALSE(app.Record(kAna));
  EXPECT_TRUE(app.log.Contains("Documento ana@clinicavitta.example excluído com sucesso."));
}

TEST(UserList, ADeletionStillRunningAtQuitEndsWithoutTheMainLoop) {
  AdminFixture app;
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  auto held = app.plan->Hold(BackendOperation::DeleteUser, 1);
  app.Press(std::string(kAna) + "/DeleteButton");
  app.Press("ConfirmButton");
  app.Settle(4);
  ASSERT_TRUE(held->Reached());
  held->Release();
  app.runner.reset();  // the quit: no further frame runs
  EXPECT_FALSE(app.AccountExists(kAna));
  EXPECT_FALSE(app.Record(kAna));
}

TEST(UserList, AClientAdminDeletesOnlyTheClientUsersOfItsClient) {
  AdminFixture app;
  app.SignIn("gestor@clinicavitta.example");
  app.Open("UserAdmin");
  EXPECT_EQ(app.Rows(), (std::vector<std::string>{kAna, kBruno}));
  // A delete aimed past the list, at an account of another client, is refused.
  app.Press(std::string(kAna) + "/DeleteButton");
  FindObjectOfType<DeleteUserPopup>()->SetComponents(kAdmin);
  app.Press("ConfirmButton");
  app.Settle(8);
  EXPECT_TRUE(app.AccountExists(kAdmin));
  EXPECT_TRUE(app.Record(kAdmin));
  EXPECT_EQ(app.plan->Calls(BackendOperation::DeleteUser), 0);
}

}  // namespace
}  // namespace quarvel::testing
