// How the user editor's form behaves for a person at the keyboard: the role a new account starts
// with, errors that go once the field they are about changes, a save that shows it is under way
// and cannot be pressed twice, the list at once after an update, Enter and the first focus, and
// Escape closing the innermost panel before it leaves the screen.
#include <gtest/gtest.h>

#include "AdminFixture.h"
#include "platform/engine/SceneManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace quarvel::testing {
namespace {

constexpr const char* kAdmin = "admin@quarvel.example";

// Leaves the user editor open with no record loaded. Signing in and opening the scene again makes
// it usable more than once in a test: a second call starts from a freshly opened scene.
void OpenEmptyForm(AdminFixture& app) {
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  app.Press("PanelButton");
  app.Settle();
}

// Fills the open empty form with a new account of the client "Clinica" and saves it.
void SaveNewAccount(AdminFixture& app, const std::string& email) {
  app.Type("EmailField", email);
  app.Type("PasswordField", "segredo1");
  app.Type("ClientField", "Clinica");
  app.Press("SaveButton");
  // Eight frames let the save run to its end, or up to the backend call a test holds, before the
  // caller looks at the result.
  app.Settle(8);
}

// Sends the key to whatever has the focus, then runs the default four frames so that its effect is
// there when the caller checks.
void TapKey(AdminFixture& app, KeyCode key) {
  app.runner->input().TapKey(key);
  app.Settle();
}

TEST(FormUse, ANewAccountStartsAsAClientUser) {
  AdminFixture app;
  OpenEmptyForm(app);
  EXPECT_EQ(app.Label("RoleDropdown/Caption"), "Cliente Usuário");
  SaveNewAccount(app, "nova@clinica.example");
  // The caption is only what the form shows; the stored role is read past the fault decorator to
  // prove that the same choice was written.
  EXPECT_EQ(app.Record("nova@clinica.example")->at("info").AsMap()->at("role"), Value(2));
}

TEST(FormUse, AnErrorStaysUntilAFieldItIsAboutChanges) {
  const struct {
    const char* name;
    const char* email;
    const char* password;
    const char* error;
    const char* unrelated;  // a change here keeps the error
    const char* fixes;      // a change here takes it away
  } kCases[] = {
      {"an invalid e-mail", "Ana <ana@x.example>", "segredo1", "* O email não é válido!", "PasswordField",
       "EmailField"},
      {"a short password", "nova@clinica.example", "curta", "* A senha precisa ter pelo menos 6 caractéres!",
       "EmailField", "PasswordField"},
  };
  // Each case breaks a single rule. "curta" has five letters, one short of the six required, and
  // goes with a valid e-mail because the address is checked before the password.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    AdminFixture app;
    OpenEmptyForm(app);
    app.Type("EmailField", c.email);
    app.Type("PasswordField", c.password);
    app.Type("ClientField", "Clinica");
    app.Press("SaveButton");
    app.Settle(8);
    EXPECT_EQ(app.Label("ErrorMessage"), c.error);
    app.TypeKeys(c.unrelated, "x");
    EXPECT_EQ(app.Label("ErrorMessage"), c.error);
    // No save is pressed between the edits, so it is the change itself that clears the message,
    // not a new check of the form.
    app.TypeKeys(c.fixes, "y");
    EXPECT_EQ(app.Label("ErrorMessage"), "");
  }
}

TEST(FormUse, ASaveOnItsWayShowsTheSpinnerAndTakesNoSecondPress) {
  AdminFixture app;
  OpenEmptyForm(app);
  // Set before the save, so that the first CreateUser call stops midway and the form can be looked
  // at while it waits.
  auto held = app.plan->Hold(BackendOperation::CreateUser, 1);
  SaveNewAccount(app, "nova@clinica.example");
  // Without this the checks below could pass or fail on a save that never got as far as the
  // backend.
  ASSERT_TRUE(held->Reached());
  EXPECT_TRUE(app.Shown("SavingIndicator"));
  EXPECT_FALSE(SceneObject::Find("SaveButton")->GetComponent<Button>()->IsInteractable());
  held->Release();
  app.Settle(8);
  EXPECT_EQ(app.PopupText(), "Usuário cadastrado com sucesso!");
  EXPECT_FALSE(app.Shown("SavingIndicator"));
  EXPECT_EQ(app.plan->Calls(BackendOperation::CreateUser), 1);
}

// A success and a failure told in the same popup never look alike.
TEST(FormUse, ASuccessAndAFailureShowInDifferentColours) {
  // Looks the text up at each call, since the scene is opened again between the two readings; the
  // colour is returned as a copy.
  const auto popupColour = [] { return SceneObject::Find("PopupText")->GetComponent<Text>()->color; };
  AdminFixture app;
  OpenEmptyForm(app);
  SaveNewAccount(app, "nova@clinica.example");
  ASSERT_EQ(app.PopupText(), "Usuário cadastrado com sucesso!");
  const Color success = popupColour();

  // Gives the first popup time to go, so that the second reading cannot pick up the success
  // message.
  app.Settle(150);
  OpenEmptyForm(app);
  // Calls are numbered from the start of the plan, and the first save has already used some: after
  // one SetDocument call, the one to fail is number 2.
  app.plan->Fault(BackendOperation::SetDocument, app.plan->Calls(BackendOperation::SetDocument) + 1, 14);
  SaveNewAccount(app, "outra@clinica.example");
  ASSERT_EQ(app.PopupText(), "Não foi possível cadastrar usuário!");
  const Color failure = popupColour();
  EXPECT_NE(success, failure);
  EXPECT_GT(success.g, success.r) << "a success is greenish";
  EXPECT_GT(failure.r, failure.g) << "a failure is reddish";
}

TEST(FormUse, AFailedSaveGivesTheButtonBack) {
  AdminFixture app;
  OpenEmptyForm(app);
  app.plan->Fault(BackendOperation::CreateUser, 1, 8, "EMAIL_EXISTS");
  SaveNewAccount(app, "nova@clinica.example");
  EXPECT_EQ(app.Label("ErrorMessage"), "* Usuário já cadastrado!");
  EXPECT_FALSE(app.Shown("SavingIndicator"));
  EXPECT_TRUE(SceneObject::Find("SaveButton")->GetComponent<Button>()->IsInteractable());
}

TEST(FormUse, AnUpdateGoesStraightToTheList) {
  AdminFixture app;
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  // Rows are named by their e-mail, so the path picks this person's button among the identical
  // ones.
  app.Press("bruno@clinicavitta.example/EditButton");
  app.Settle();
  app.Press("SaveButton");
  app.Settle(8);
  EXPECT_EQ(app.PopupText(), "Usuário atualizado com sucesso!");
  // Checked while the popup is still showing: the list must not wait for it to end.
  EXPECT_TRUE(app.Shown("ListPanel"));
  EXPECT_FALSE(app.Shown("EditPanel"));
}

TEST(FormUse, TheFirstEmptyFieldHasTheFocusAndEnterSaves) {
  AdminFixture app;
  OpenEmptyForm(app);
  Ref<InputField> email = app.Field("EmailField");
  ASSERT_TRUE(email->isFocused());
  // Goes to the focused field, not to a named one, hence the assertion above. The frames after
  // each text let it arrive before Tab moves the focus on.
  app.runner->input().TypeText("nova@clinica.example");
  app.Settle();
  TapKey(app, KeyCode::Tab);
  EXPECT_TRUE(app.Field("PasswordField")->isFocused());
  app.runner->input().TypeText("segredo1");
  app.Settle();
  TapKey(app, KeyCode::Tab);
  app.runner->input().TypeText("Clinica");
  app.Settle();
  // Pressed in the third field, without touching SaveButton. The success also shows that Tab
  // reached the client, as a blank one would be refused.
  TapKey(app, KeyCode::Return);
  app.Settle(8);
  EXPECT_EQ(app.PopupText(), "Usuário cadastrado com sucesso!");
  EXPECT_TRUE(app.Record("nova@clinica.example"));
}

TEST(FormUse, EscapeClosesTheInnermostPanelFirst) {
  AdminFixture app;
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  app.Press("bruno@clinicavitta.example/DeleteButton");
  app.Settle();
  ASSERT_TRUE(app.Shown("ConfirmPanel"));
  TapKey(app, KeyCode::Escape);
  EXPECT_FALSE(app.Shown("ConfirmPanel"));
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "UserAdmin");
  // Escape counts as a refusal: the panel goes and the account stays.
  EXPECT_TRUE(app.AccountExists("bruno@clinicavitta.example"));

  app.Press("PanelButton");
  app.Settle();
  ASSERT_TRUE(app.Shown("EditPanel"));
  TapKey(app, KeyCode::Escape);
  app.Settle();
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "UserAdmin");
  EXPECT_TRUE(app.Shown("ListPanel"));

  // With no panel left to close, the same key now leaves the screen.
  TapKey(app, KeyCode::Escape);
  app.Settle();
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Main");
}

}  // namespace
}  // namespace quarvel::testing
