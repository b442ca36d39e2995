// User administration and the kiosk in the running app: `quarvel --headless --script` on the
// demo settings (the kiosk's with a loopback SMTP server), each run on a data folder copied from
// one seeded once, checked in the stored accounts and records and the mail received.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/backend/App.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/mail/SmtpServer.h"
#include "support/ShellRun.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

// An absolute base for configuration files and scripts, so the tests do not depend on the folder
// they are started from.
const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;

// The exit code stays at -1 until the shell has reported one, so a run that never took place
// cannot pass for a success.
struct AdminRun {
  int exitCode = -1;
  std::string output;
  std::filesystem::path data;
};

std::filesystem::path Scratch(const std::string& name) { return testing::NewTempFolder("quarvel-e2e-admin-" + name); }

// `prepare` may add data to the run's copy of the seeded folder before the app starts on it.
AdminRun Script(const std::string& name, const std::string& config = (kSource / "config/demo.json").string(),
                const std::string& extraArguments = "",
                const std::function<void(const std::filesystem::path&)>& prepare = {}) {
  AdminRun run;
  run.data = Scratch(name);
  static const std::filesystem::path seeded = [] {
    auto folder = Scratch("seeded");
    std::filesystem::remove_all(folder);
    const std::string command = "QUARVEL_DATA='" + folder.string() + "' '" + QUARVEL_EXECUTABLE +
                                "' --headless --frames 1 --config '" + (kSource / "config/demo.json").string() +
                                "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return folder;
  }();
  std::filesystem::remove_all(run.data);
  std::filesystem::copy(seeded, run.data, std::filesystem::copy_options::recursive);
  if (prepare) prepare(run.data);
  const std::string command = "cd '" + kSource.string() + "' && QUARVEL_DATA='" + run.data.string() + "' '" +
                              QUARVEL_EXECUTABLE + "' --headless --config '" + config +
                              "' --script tests/e2e/scripts/" + name + ".txt " + extraArguments;
  const testing::ShellRun shell = testing::RunShell(command, run.data / "output.txt");
  run.exitCode = shell.exitCode;
  run.output = shell.output;
  return run;
}

// What a run left in its data folder.
class Stored {
 public:
  // Opens the data folder through a second backend, so it must be built after the run has ended.
  // The credential gives it the administrator's view of the accounts, which the listing needs.
  explicit Stored(const AdminRun& run) : local_(LocalBackend::Create(LocalBackendOptions::InDataFolder(run.data))) {
    auto credential = ServiceAccountCredential::ReadFile((kSource / "config/demo-service-account.json").string());
    EXPECT_TRUE(credential.Ok());
    auto admin = local_->Services().app->CreateAdminAuth(credential.Value());
    EXPECT_TRUE(admin.Ok());
    admin_ = admin.Value();
  }
  ~Stored() {
    // The administrator's handle goes before the backend it came from. The wait for pending writes
    // is limited to 5 seconds, so a stuck flush cannot hang the tests.
    admin_.reset();
    (void)local_->Flush().WaitFor(std::chrono::seconds(5));
  }

  // Gives nullopt both when the document does not exist and when the read failed.
  std::optional<FieldMap> Record(const std::string& id) {
    auto read = DocumentReference(local_->Services().documents, ResourcePath({"user_sheets", id})).Get();
    read.Wait();
    if (!read.IsCompletedSuccessfully() || !read.Result().Exists()) return std::nullopt;
    return read.Result().GetData();
  }
  // A missing record or key gives nullopt, which equals neither true nor false, so a check for
  // false passes only when false is really stored. A record without a modules map makes at()
  // throw.
  std::optional<bool> Module(const std::string& id, const std::string& key) {
    auto record = Record(id);
    if (!record) return std::nullopt;
    const FieldMap* modules = record->at("modules").AsMap();
    auto found = modules->find(key);
    if (found == modules->end()) return std::nullopt;
    return found->second.AsBool();
  }
  // A failed listing gives an empty list, so Account then finds nobody.
  std::vector<UserRecord> Accounts() {
    auto listed = admin_->ListUsers();
    listed.Wait();
    return listed.IsCompletedSuccessfully() ? listed.Result() : std::vector<UserRecord>{};
  }
  std::optional<UserRecord> Account(const std::string& email) {
    for (const UserRecord& account : Accounts()) {
      if (account.email == email) return account;
    }
    return std::nullopt;
  }

 private:
  std::shared_ptr<LocalBackend> local_;
  std::shared_ptr<AdminAuth> admin_;
};

// Builds the whole expected document, so comparing it with a stored record also fails on a field
// too many or too few. Role 2 is the client user.
FieldMap RecordFields(const std::string& client, int role, bool coluna, bool manequim, bool pe) {
  return FieldMap{
      {"info", Value(FieldMap{{"client", Value(client)}, {"role", Value(role)}})},
      {"modules",
       Value(FieldMap{{"ColunaLombar", Value(coluna)}, {"ManequimOralMenor", Value(manequim)}, {"Pe", Value(pe)}})}};
}

// The e-mails of the list rows of each dump (the rows' names), one list per dump.
std::vector<std::vector<std::string>> RowsPerDump(const std::string& output) {
  std::vector<std::vector<std::string>> dumps;
  std::istringstream lines(output);
  bool inDump = false;
  const std::string prefix = "Canvas/ListPanel/UserScroll/UserListContent/";
  for (std::string line; std::getline(lines, line);) {
    const bool row = line.rfind("Canvas/", 0) == 0;
    if (row && (!inDump || line.rfind("Canvas/Background ", 0) == 0)) dumps.emplace_back();
    inDump = row;
    if (row && line.rfind(prefix, 0) == 0 && line.find(" Text text=") != std::string::npos &&
        line.find("/Label Text") != std::string::npos && line.find("Button/Label") == std::string::npos &&
        line.find("active=True") != std::string::npos) {
      // The row's name is its e-mail whole; the label may show it shortened.
      dumps.back().push_back(line.substr(prefix.size(), line.find("/Label Text") - prefix.size()));
    }
  }
  return dumps;
}

TEST(AdminEndToEnd, AnAdminCreatesEditsAndDeletesAccounts) {
  AdminRun run = Script("admin");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  Stored stored(run);
  // Created as a Client_User of "ClinicaNova" with Coluna Lombar, then Pé added by the edit.
  EXPECT_EQ(stored.Record("nova.pessoa@clinica.example"), RecordFields("ClinicaNova", 2, true, false, true));
  EXPECT_TRUE(stored.Account("nova.pessoa@clinica.example"));
  // A deletion has to remove both halves, the record in the documents and the account that signs
  // in.
  EXPECT_FALSE(stored.Record("bruno@clinicavitta.example"));
  EXPECT_FALSE(stored.Account("bruno@clinicavitta.example"));
  // What was typed as the new account's password must not turn up in the output.
  EXPECT_EQ(run.output.find("nova-senha-1"), std::string::npos);

  auto dumps = RowsPerDump(run.output);
  ASSERT_EQ(dumps.size(), 2u) << run.output;
  // The new account heads the list and the seeded ones follow; the second dump has the same order
  // with the deleted one gone, 6 rows after 7.
  EXPECT_EQ(dumps[0],
            (std::vector<std::string>{"nova.pessoa@clinica.example", "ana@clinicavitta.example",
                                      "bruno@clinicavitta.example", "gestor@clinicavitta.example",
                                      "admin@quarvel.example", "padrao@quarvel.example", "cadastro@quarvel.example"}));
  EXPECT_EQ(dumps[1], (std::vector<std::string>{"nova.pessoa@clinica.example", "ana@clinicavitta.example",
                                                "gestor@clinicavitta.example", "admin@quarvel.example",
                                                "padrao@quarvel.example", "cadastro@quarvel.example"}));
  // Searches only after the last mention of the deleted document, so an earlier visit to the menu
  // does not count. If that mention is missing, the search starts at npos and fails too.
  EXPECT_NE(run.output.find("Painel: MENU", run.output.rfind("Documento bruno")), std::string::npos);
}

TEST(AdminEndToEnd, AClientAdminSeesSearchesAndCreatesItsOwnClientUsers) {
  AdminRun run = Script("client-admin");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  auto dumps = RowsPerDump(run.output);
  ASSERT_EQ(dumps.size(), 2u) << run.output;
  // Only the two users of the administrator's own client are listed; the second dump shows the
  // list narrowed to one by the search.
  EXPECT_EQ(dumps[0], (std::vector<std::string>{"ana@clinicavitta.example", "bruno@clinicavitta.example"}));
  EXPECT_EQ(dumps[1], (std::vector<std::string>{"bruno@clinicavitta.example"}));
  Stored stored(run);
  // The new user belongs to the client of the administrator who made it.
  EXPECT_EQ(stored.Record("nova@clinicavitta.example"), RecordFields("ClinicaVitta", 2, true, false, false));
}

TEST(AdminEndToEnd, AModuleTakenFromAClientAdminIsTakenFromItsClientUsersOnly) {
  AdminRun run = Script("revocation");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  Stored stored(run);
  EXPECT_EQ(stored.Module("gestor@clinicavitta.example", "Pe"), true);  // given back at the end
  // Still false although the administrator has the module again: giving it back does not restore
  // it to the client's users.
  EXPECT_EQ(stored.Module("ana@clinicavitta.example", "Pe"), false);
  EXPECT_EQ(stored.Module("bruno@clinicavitta.example", "Pe"), false);
  EXPECT_EQ(stored.Module("padrao@quarvel.example", "Pe"), true);  // another client
  EXPECT_EQ(stored.Module("admin@quarvel.example", "Pe"), true);
}

TEST(AdminEndToEnd, AKioskRegistrationIsStoredAndMailedAndLeavesNoAnonymousAccount) {
  // Lives for the whole test, since the app sends its mail to it and the checks read the mail and
  // its folder afterwards.
  testing::SmtpServer server;
  ASSERT_TRUE(server.Started()) << "the loopback SMTP server (python3-aiosmtpd) did not start";
  auto config = nlohmann::json::parse(std::ifstream(kSource / "config/demo.json"));
  const Settings::Smtp smtp = server.SmtpSettings();
  // Written as a full path, because the changed configuration is saved in the server's folder and
  // not beside the original.
  config["serviceAccountPath"] = (kSource / "config/demo-service-account.json").string();
  config["smtp"] = {{"host", smtp.host},         {"port", smtp.port},           {"account", smtp.account},
                    {"password", smtp.password}, {"recipient", smtp.recipient}, {"caFile", smtp.caFile}};
  const auto configFile = server.Folder() / "kiosk.json";
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before the app reads it.
  std::ofstream(configFile) << config.dump(2);

  AdminRun run = Script("kiosk", configFile.string());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  Stored stored(run);
  EXPECT_EQ(stored.Record("jose.silva@exemplo.com"), RecordFields("Quarvel", 2, true, true, true));
  auto jose = stored.Account("jose.silva@exemplo.com");
  ASSERT_TRUE(jose);
  EXPECT_EQ(jose->displayName, "José da Silva");
  // The account found above came from the same listing, so the listing worked and this loop has
  // something to check.
  for (const UserRecord& account : stored.Accounts()) EXPECT_FALSE(account.isAnonymous) << account.uid;

  const auto mails = server.Mails();
  // Exactly one: a second mail for the same registration would fail here, and the index below
  // needs at least one.
  ASSERT_EQ(mails.size(), 1u) << run.output;
  // The first line is the decoded subject and the rest is the body, whose lines end in \r\n as
  // they do in mail. The accented letters check the encoding on the way.
  EXPECT_EQ(testing::DecodedSubjectAndBody(mails[0], server.Folder()),
            "Novo usuário cadastrado\nNovo usuário cadastrado.\r\nnome: José da Silva \r\nemail: "
            "jose.silva@exemplo.com");
  // The server's password is in the configuration the app reads, so it must be kept out of
  // everything the app prints.
  EXPECT_EQ(run.output.find(smtp.password), std::string::npos);
  EXPECT_EQ(run.output.find("demo-quarvel-2026"), std::string::npos);
}

// 27 more records than the demo's, so the user list holds 33 rows: many more than its panel shows.
void AddUsers(const std::filesystem::path& data) {
  auto local = LocalBackend::Create(LocalBackendOptions::InDataFolder(data));
  for (int i = 1; i <= 27; ++i) {
    const std::string id = "pessoa" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "@clinicavitta.example";
    auto written = DocumentReference(local->Services().documents, ResourcePath({"user_sheets", id}))
                       .Set(RecordFields("ClinicaVitta", 2, true, false, false));
    written.Wait();
    EXPECT_TRUE(written.IsCompletedSuccessfully());
  }
  (void)local->Flush().WaitFor(std::chrono::seconds(5));
}

// The screens an administrator uses, as a person at a phone and at a tablet: who is signed in on
// the menu, the list scrolled to its 33rd row, Escape back from the form, an empty search, a new
// account's role, an address with a display name refused and then a plain one saved, and the
// kiosk's closing message.
TEST(AdminEndToEnd, TheAdministrationScreensWorkOnAPhoneAndATablet) {
  for (const char* size : {"540x960", "1080x1920"}) {
    SCOPED_TRACE(size);
    AdminRun run = Script("admin-ui", (kSource / "config/demo.json").string(), std::string("--size ") + size, AddUsers);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Stored stored(run);
    EXPECT_EQ(stored.Record("ana.nova@x.example"), RecordFields("ClinicaVitta", 2, false, false, false));
    EXPECT_FALSE(stored.Account("Ana <ana@x.example>"));
    EXPECT_FALSE(stored.Account("ana@x.example"));
    EXPECT_TRUE(stored.Account("rita.lopes@exemplo.com"));
  }
}

// The usage report with the days typed as people here write them and the client chosen from the
// list, at a phone's and a tablet's size; the script expects the figures of the one visit it made.
TEST(AdminEndToEnd, TheReportTakesDaysAsWrittenHereAndAClientFromTheList) {
  for (const char* size : {"540x960", "1080x1920"}) {
    SCOPED_TRACE(size);
    AdminRun run = Script("report-ui", (kSource / "config/demo.json").string(), std::string("--size ") + size);
    EXPECT_EQ(run.exitCode, 0) << run.output;
  }
}

}  // namespace
}  // namespace quarvel
