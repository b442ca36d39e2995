// The user editor of the authored user-administration scene on the seeded demo data: creating
// and editing records, the scope of a Client_Admin, the client-wide revocation, and every
// failure of a save's backend steps.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "AdminFixture.h"
#include "admin/UserManager.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/InputField.h"
#include "support/TempFolder.h"

namespace quarvel::testing {
namespace {

constexpr const char* kAdmin = "admin@quarvel.example";
constexpr const char* kGestor = "gestor@clinicavitta.example";

// Every module key that these tests expect in a saved record, all switched on: the modules of
// kGestor's record while nothing has been taken from it, or once all has been given back.
const FieldMap kAll = {{"ColunaLombar", true}, {"ManequimOralMenor", true}, {"Pe", true}};

// The dropdown's value is stored as the role without translation: SetRole(2) in the first test
// ends as role 2 in the record it expects. The lookup goes by type alone, so it relies on the role
// dropdown being the one found.
void SetRole(int role) { FindObjectOfType<Dropdown>(true)->SetValue(role); }

// Opens the empty form as `email` and fills in a new account.
void FillNewAccount(AdminFixture& app, const std::string& email, const std::string& client) {
  app.Press("PanelButton");
  app.Settle();
  app.Type("EmailField", email);
  // The trailing blank belongs to the password. The creation test signs in with it afterwards, so
  // a form that trimmed this field as it trims the e-mail would fail there.
  app.Type("PasswordField", "segredo1 ");
  if (!client.empty()) app.Type("ClientField", client);
}

TEST(UserEditor, AnAdminCreatesAnAccountAndItsRecord) {
  AdminFixture app;
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  FillNewAccount(app, "  Nova.Pessoa@Clinica.example ", "  Clinica   Nova ");
  SetRole(2);
  app.SetModule("ColunaLombar", true);
  app.Press("SaveButton");
  app.Settle(8);

  EXPECT_EQ(app.PopupText(), "Usuário cadastrado com sucesso!");
  // The id is the e-mail as the account service keeps it; the client loses its blanks; every
  // catalogue key is written.
  EXPECT_EQ(app.Record("nova.pessoa@clinica.example"),
            UserRecordFields("ClinicaNova", 2, {{"ColunaLombar", true}, {"ManequimOralMenor", false}, {"Pe", false}}));
  app.Advance(2.1f);  // the scene reloads on the list
  app.Settle();
  EXPECT_TRUE(app.Shown("ListPanel"));
  // By client (ClinicaNova before ClinicaVitta), then by e-mail.
  EXPECT_EQ(app.Rows(), (std::vector<std::string>{"nova.pessoa@clinica.example", "ana@clinicavitta.example",
                                                  "bruno@clinicavitta.example", "gestor@clinicavitta.example", kAdmin,
                                                  "padrao@quarvel.example", "cadastro@quarvel.example"}));
  // The password keeps its trailing blank.
  auto signIn = app.local->Services().auth->SignInWithEmailAndPassword("nova.pessoa@clinica.example", "segredo1 ");
  // The sign-in is asynchronous, so its outcome means something only after the wait.
  signIn.Wait();
  EXPECT_TRUE(signIn.IsCompletedSuccessfully());
  // Searched without the trailing blank, so the password is found in the log whether or not it was
  // trimmed on the way.
  EXPECT_FALSE(app.log.Contains("segredo1"));
}

// A user consists of an account and a record, and a creation that fails must leave neither. Each
// case breaks one backend step in a fresh fixture and then looks for both halves. A refused
// account or a failed e-mail check is reported beside the form, a failed write of the record in
// the popup.
TEST(UserEditor, AFailedStepOfACreationLeavesNoAccountBehind) {
  const struct {
    const char* name;
    // Receives the number of document reads made so far. Signing in and opening the scene may read
    // documents too, and calls are counted from the start, so the e-mail check has to be addressed
    // as the read after those: with 3 reads done, the fault goes on call 4.
    std::function<void(FaultPlan&, int documentReads)> fault;
    const char* label;
    const char* popup;
  } kCases[] = {
      {"the account is refused",
       [](FaultPlan& plan, int) { plan.Fault(BackendOperation::CreateUser, 1, 8, "EMAIL_EXISTS"); },
       "* Usuário já cadastrado!", ""},
      {"the record cannot be set", [](FaultPlan& plan, int) { plan.Fault(BackendOperation::SetDocument, 1, 14); }, "",
       "Não foi possível cadastrar usuário!"},
      {"the e-mail check fails",
       [](FaultPlan& plan, int reads) { plan.Fault(BackendOperation::GetDocument, reads + 1, 14); },
       "* Não foi possível verificar o email!", ""},
      {"the e-mail check is cancelled",
       [](FaultPlan& plan, int reads) { plan.Cancel(BackendOperation::GetDocument, reads + 1); },
       "* Não foi possível verificar o email!", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    AdminFixture app;
    app.SignIn(kAdmin);
    app.Open("UserAdmin");
    // Planned after the scene has opened, when the reads so far are known, and before the form is
    // filled, so that the check cannot run ahead of its fault.
    c.fault(*app.plan, app.plan->Calls(BackendOperation::GetDocument));
    FillNewAccount(app, "nova@clinica.example", "Clinica");
    app.Press("SaveButton");
    app.Settle(8);
    // One of the two texts is empty in each case, so comparing both also proves that a failure is
    // not reported twice.
    EXPECT_EQ(app.Label("ErrorMessage"), c.label);
    EXPECT_EQ(app.PopupText(), c.popup);
    EXPECT_FALSE(app.Record("nova@clinica.example"));
    EXPECT_FALSE(app.AccountExists("nova@clinica.example"));
    // The form stays as it was, ready for another try.
    EXPECT_EQ(app.Field("EmailField")->text(), "nova@clinica.example");
  }
}

TEST(UserEditor, SaveWaitsForTheCheckOfTheEmailItSaves) {
  AdminFixture app;
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  // Stops the next document read, which is the e-mail check, until Release. As above, it must be
  // in place before the address is typed.
  auto held = app.plan->Hold(BackendOperation::GetDocument, app.plan->Calls(BackendOperation::GetDocument) + 1);
  FillNewAccount(app, "nova@clinica.example", "Clinica");
  app.Press("SaveButton");
  app.Press("SaveButton");  // a second tap while the first save waits
  app.Settle(8);
  // Shows that the check really started and is stuck. Without this, the zero below could also mean
  // that nothing had been asked of the backend yet.
  EXPECT_TRUE(held->Reached());
  EXPECT_EQ(app.plan->Calls(BackendOperation::CreateUser), 0);
  held->Release();
  app.Settle(8);
  // One call for two taps: the second press must neither queue another save nor start one once the
  // check is released.
  EXPECT_EQ(app.plan->Calls(BackendOperation::CreateUser), 1);
  EXPECT_TRUE(app.AccountExists("nova@clinica.example"));
  EXPECT_TRUE(app.Record("nova@clinica.example"));
}

TEST(UserEditor, AClientAdminManagesOnlyTheClientUsersOfItsClientWithItsOwnModules) {
  AdminFixture app;
  // Covers the three states a module can have in the admin's own record: on, off and, for
  // ManequimOralMenor, absent. It is written before the sign-in so that the session starts from
  // these permissions.
  app.PutRecord(kGestor, UserRecordFields("ClinicaVitta", 1, {{"ColunaLombar", true}, {"Pe", false}}));
  app.SignIn(kGestor);
  app.Open("UserAdmin");
  // The admin's own row is missing from the list as well, not just the users of other clients.
  EXPECT_EQ(app.Rows(), (std::vector<std::string>{"ana@clinicavitta.example", "bruno@clinicavitta.example"}));
  app.Press("PanelButton");
  app.Settle();
  EXPECT_FALSE(app.Shown("ClientGroup"));
  EXPECT_FALSE(app.Shown("RoleGroup"));
  // Module gives an optional, so EXPECT_TRUE asks whether the toggle exists, not whether it is on.
  // A toggle that is offered but switched off passes too.
  EXPECT_TRUE(app.Module("ColunaLombar"));
  EXPECT_TRUE(app.Module("ManequimOralMenor"));  // missing from the own record: offered
  EXPECT_FALSE(app.Module("Pe").has_value());

  // A record that is not a Client_User of the own client is never written over.
  const auto adminRecord = app.Record(kAdmin);
  app.Type("EmailField", kAdmin);
  app.Type("PasswordField", "segredo1");
  app.Press("SaveButton");
  app.Settle(8);
  EXPECT_EQ(app.Label("ErrorMessage"), "* Usuário já cadastrado!");
  EXPECT_EQ(app.Record(kAdmin), adminRecord);
  // The refusal has to come before the account step; an account created and then removed would
  // still be counted here.
  EXPECT_EQ(app.plan->Calls(BackendOperation::CreateUser), 0);

  // Only the e-mail is replaced, since the refused save leaves the password in the form. Client
  // and role are hidden from this user, yet the record below must hold ClinicaVitta and role 2, so
  // the save supplies them itself.
  app.Type("EmailField", "nova@clinicavitta.example");
  app.SetModule("ColunaLombar", true);
  app.Press("SaveButton");
  app.Settle(8);
  // A key the Client_Admin was not offered is written false: a missing one would be allowed.
  EXPECT_EQ(app.Record("nova@clinicavitta.example"),
            UserRecordFields("ClinicaVitta", 2, {{"ColunaLombar", true}, {"ManequimOralMenor", false}, {"Pe", false}}));
}

TEST(UserEditor, EditingShowsTheStoredPermissionsAndAnAdminMayEditItself) {
  const struct {
    const char* email;
    // The expected toggle states. They are compared as optionals, so a toggle that is not shown
    // fails even where the expected state is off.
    std::optional<bool> manequim, pe;
  } kCases[] = {
      {"bruno@clinicavitta.example", false, true},
      {"ana@clinicavitta.example", true, true},  // no Pe key: shown on
      {kAdmin, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.email);
    AdminFixture app;
    app.SignIn(kAdmin);
    app.Open("UserAdmin");
    app.Press(std::string(c.email) + "/EditButton");
    app.Settle();
    EXPECT_TRUE(app.Shown("EditPanel"));
    EXPECT_FALSE(app.Shown("PasswordGroup"));
    EXPECT_EQ(app.Label("SaveButton"), "Atualizar");
    EXPECT_EQ(app.Module("ManequimOralMenor"), c.manequim);
    EXPECT_EQ(app.Module("Pe"), c.pe);
  }
}

TEST(UserEditor, AClientAdminCannotOpenItsOwnRecord) {
  AdminFixture app;
  app.SignIn(kGestor);
  app.Open("UserAdmin");
  app.Press("PanelButton");
  // Called directly because a Client_Admin's list has no row for itself and so no edit button to
  // press. The refusal must therefore sit in EditUser and not just in the list.
  FindObjectOfType<UserManager>(true)->EditUser(kGestor);
  app.Settle();
  EXPECT_EQ(app.PopupText(), "Não é possível editar suas próprias permissões!");
  // "Salvar" is the label of the form for a new user and "Atualizar" that of an edit, so the label
  // tells that the refused record was not taken up for editing.
  EXPECT_EQ(app.Label("SaveButton"), "Salvar");
  app.Press("SaveButton");
  app.Settle(6);
  // An edit may be written as a single update or as a batch. Counts cannot be negative, so a sum
  // of zero rules out both.
  EXPECT_EQ(app.plan->Calls(BackendOperation::UpdateDocument) + app.plan->Calls(BackendOperation::CommitBatch), 0);
}

// Permissions are taken away downwards but not given back: switching a module off for a
// Client_Admin also writes it false for the role 2 users of the same client, while switching it on
// again touches the admin's record alone.
TEST(UserEditor, AClientAdminLosingAModuleTakesItFromTheClientUsersOfItsClient) {
  AdminFixture app;
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  const auto padrao = app.Record("padrao@quarvel.example");  // a Client_User of another client
  app.Press("gestor@clinicavitta.example/EditButton");
  app.Settle();
  app.SetModule("Pe", false);
  app.Press("SaveButton");
  app.Settle(8);
  EXPECT_EQ(app.PopupText(), "Usuário atualizado com sucesso!");
  EXPECT_EQ(app.Record(kGestor),
            UserRecordFields("ClinicaVitta", 1, {{"ColunaLombar", true}, {"ManequimOralMenor", true}, {"Pe", false}}));
  // This record had no Pe key, which counts as allowed. The false must therefore be added, not
  // merely put in place of a stored true.
  EXPECT_EQ(app.Record("ana@clinicavitta.example"),
            UserRecordFields("ClinicaVitta", 2, {{"ColunaLombar", true}, {"ManequimOralMenor", true}, {"Pe", false}}));
  // Only the lost module changes; the ManequimOralMenor that was already off for this user stays
  // as it was.
  EXPECT_EQ(app.Record("bruno@clinicavitta.example"),
            UserRecordFields("ClinicaVitta", 2, {{"ColunaLombar", true}, {"ManequimOralMenor", false}, {"Pe", false}}));
  EXPECT_EQ(app.Record("padrao@quarvel.example"), padrao);

  // Switching it on again changes nobody else.
  app.Advance(2.1f);
  app.Press("gestor@clinicavitta.example/EditButton");
  app.Settle();
  app.SetModule("Pe", true);
  app.Press("SaveButton");
  app.Settle(8);
  EXPECT_EQ(app.Record(kGestor), UserRecordFields("ClinicaVitta", 1, kAll));
  EXPECT_EQ(app.Record("ana@clinicavitta.example"),
            UserRecordFields("ClinicaVitta", 2, {{"ColunaLombar", true}, {"ManequimOralMenor", true}, {"Pe", false}}));
}

// The admin's record and those of its client users must change together or not at all. If the
// admin's were written first, a failure after it would leave users with a module their admin no
// longer has.
TEST(UserEditor, AFailedClientWideUpdateWritesNothing) {
  const struct {
    const char* name;
    BackendOperation operation;
    const char* popup;
  } kCases[] = {
      {"the query fails", BackendOperation::RunQuery, ""},
      {"the batch fails", BackendOperation::CommitBatch, "Não foi possível atualizar usuário!"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    AdminFixture app;
    app.SignIn(kAdmin);
    app.Open("UserAdmin");
    const auto ana = app.Record("ana@clinicavitta.example");
    app.Press("gestor@clinicavitta.example/EditButton");
    app.Settle();
    // Set after the list and the form have loaded, because from here on each call of the operation
    // fails, including any made for loading. Failing them all also means that a repeated attempt
    // cannot succeed.
    app.plan->Fault(c.operation, FaultPlan::kEveryCall, 14);
    app.SetModule("Pe", false);
    app.Press("SaveButton");
    app.Settle(8);
    EXPECT_EQ(app.PopupText(), c.popup);
    EXPECT_EQ(app.Record(kGestor), UserRecordFields("ClinicaVitta", 1, kAll));
    EXPECT_EQ(app.Record("ana@clinicavitta.example"), ana);
    app.Advance(2.1f);
    EXPECT_TRUE(app.Shown("EditPanel"));  // no reload: the form can be saved again
  }
}

// The stored record names a client but no role, so it cannot be taken up for editing. Saving must
// not fill the gap with values from the form: the record has to come out exactly as it went in,
// and the log has to say why.
TEST(UserEditor, ARecordThatCannotBeReadIsNotSaved) {
  AdminFixture app;
  app.PutRecord("sem-papel@clinicavitta.example",
                FieldMap{{"info", Value(FieldMap{{"client", Value("ClinicaVitta")}})}});
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  app.Press("sem-papel@clinicavitta.example/EditButton");
  app.Settle();
  EXPECT_EQ(app.Label("SaveButton"), "Salvar");
  app.Press("SaveButton");
  app.Settle(6);
  EXPECT_EQ(app.Record("sem-papel@clinicavitta.example"),
            (FieldMap{{"info", Value(FieldMap{{"client", Value("ClinicaVitta")}})}}));
  EXPECT_TRUE(app.log.Contains(LogLevel::Error, "has no readable info.client and info.role"));
}

// The lowest role gets neither the form nor any rows, even after pressing the button that opens
// the form for the other roles.
TEST(UserEditor, AClientUserGetsNoForm) {
  AdminFixture app;
  app.SignIn("ana@clinicavitta.example");
  app.Open("UserAdmin");
  app.Press("PanelButton");
  app.Settle();
  EXPECT_FALSE(app.Shown("Form"));
  EXPECT_TRUE(app.Rows().empty());
}

}  // namespace
}  // namespace quarvel::testing

namespace quarvel::testing {
namespace {

// The administrative interface opens from the configured key file; without a usable one the
// save fails and nothing is made, and the key never reaches the log.
TEST(UserEditor, AKeyThatCannotOpenTheAdministrativeInterfaceFailsTheSave) {
  const std::filesystem::path folder = NewTempFolder("quarvel-admin-key");
  // The second case needs a key that is well formed and wrong in one point, so it starts from the
  // demo key and changes nothing but the project.
  auto key = nlohmann::json::parse(
      std::ifstream(std::filesystem::path(QUARVEL_SOURCE_DIR) / "config/demo-service-account.json"));
  const std::string privateKey = key["private_key"];
  const struct {
    const char* name;
    // A function rather than a string, so that a case's file is written when its turn comes and
    // not while the table is built.
    std::function<std::string()> path;
    const char* logged;
  } kCases[] = {
      {"no key file", [&] { return (folder / "missing.json").string(); }, "the service-account key cannot be used"},
      {"a key of another project",
       [&] {
         // Changes the shared key object. That does no harm to the other case, which never reads
         // it, nor to privateKey, which was copied out before.
         key["project_id"] = "another-project";
         std::ofstream(folder / "other.json") << key.dump();
         return (folder / "other.json").string();
       },
       "the service-account key was refused"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.path();
    // The path has to be in the settings while the fixture is being built, hence the callback
    // instead of a later assignment.
    AdminFixture app([&](Settings& s) { s.serviceAccountPath = path; });
    app.SignIn("admin@quarvel.example");
    app.Open("UserAdmin");
    app.Press("PanelButton");
    app.Settle();
    app.Type("EmailField", "nova@clinica.example");
    app.Type("PasswordField", "segredo1");
    app.Type("ClientField", "Clinica");
    app.Press("SaveButton");
    app.Settle(8);
    EXPECT_EQ(app.PopupText(), "Não foi possível cadastrar usuário!");
    EXPECT_TRUE(app.log.Contains(LogLevel::Error, c.logged));
    // A slice from inside the key is enough to recognise it, and it also catches a log line that
    // holds just a part around it. substr throws if the key is shorter than 40 characters.
    EXPECT_FALSE(app.log.Contains(privateKey.substr(40, 40)));
    EXPECT_FALSE(app.Record("nova@clinica.example"));
  }
}

}  // namespace
}  // namespace quarvel::testing
