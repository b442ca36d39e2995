/*
 * Runs the usage report panel in a headless scene and compares its texts and bars with figures
 * read straight from the same store. SetUp fills a local backend with generated visits and three
 * viewers, then wraps its services in a fault decorator. A test calls SignInAndOpen, sets fields
 * on the panel, calls ShowPanel or Refresh, and steps frames with Loaded or Settle until the read
 * has ended. The fault plan is shared with the decorator, so a test can count, fail or hold the
 * panel's reads, while the expected figures go round the decorator and leave that count alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admintool/VisitGenerator.h"
#include "platform/backend/faults/Faults.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "report/UsageReport.h"
#include "report/UsageReportPanel.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

// Shared by the accounts SetUp creates, so SignInAndOpen needs nothing but the email.
constexpr const char* kPassword = "panel-Pa55word";

// A null parent leaves the object at the root, as for the canvas. The Rect transform kind matters:
// SignInAndOpen casts the chart objects' transforms to RectTransform.
Ref<SceneObject> UiObject(const std::string& name, const Ref<SceneObject>& parent) {
  Ref<SceneObject> object = SceneObject::Create(name, nullptr, TransformKind::Rect);
  if (parent) object->transform()->SetParent(parent->transform(), false);
  return object;
}

// A headless scene with the panel and its controls, on the local backend behind the fault
// decorator, with generated visits of three clients and a viewer of each role.
class PanelFixture : public ::testing::Test {
 protected:
  PanelFixture() : folder_(testing::NewTempFolder("quarvel-panel")), runner_(Options(folder_)) {}

  // Static, so the constructor can call it in its initialiser list while the other members do not
  // exist yet. The engine gets a subfolder of the folder the backend uses, and TearDown removes
  // both with the one parent.
  static EngineOptions Options(const std::filesystem::path& folder) {
    EngineOptions options;
    options.dataPath = folder / "data";
    return options;
  }

  // Seeds through the undecorated services in dependency order: visits, service account, admin
  // access, then the viewers. A fatal failure here skips the test body, but TearDown still runs.
  void SetUp() override {
    LocalBackendOptions options = LocalBackendOptions::InDataFolder(folder_);
    // Accounts are created and signed in for each test, so password hashing is kept at its lowest
    // cost.
    options.hashCost = LocalBackendOptions::HashCost::Minimum;
    local_ = LocalBackend::Create(options);
    // Tests lean on these numbers: 900 is the admin's total, 12 is the count of days in the day
    // table, and the narrower range of 3 to 5 December must fall inside the period.
    admintool::VisitPlan plan;
    plan.visits = 900;
    plan.accounts = 9;
    plan.clients = 3;
    plan.days = 12;
    plan.firstDay = "2026-12-01";
    ASSERT_TRUE(admintool::GenerateVisits(*local_->Services().documents, plan).Ok());
    ServiceAccountCredential credential;
    credential.type = "service_account";
    credential.projectId = "quarvel-demo";
    credential.clientEmail = "tests@quarvel-demo.iam.gserviceaccount.com";
    credential.privateKeyId = "tests";
    credential.privateKey = "tests-key";
    // Waited for, so that the credential is registered before CreateAdminAuth is given the same
    // one.
    local_->RegisterServiceAccount(credential).Wait();
    auto adminAuth = local_->Services().app->CreateAdminAuth(credential);
    ASSERT_TRUE(adminAuth.Ok());
    // One viewer for each outcome the tests expect: role 0 sees everything, role 1 sees its own
    // client, role 2 is refused.
    const struct {
      const char* email;
      const char* client;
      int role;
    } kViewers[] = {{"admin@quarvel.example", "OrtoSul", 0},
                    {"gestor@clinicavitta.example", "ClinicaVitta", 1},
                    {"ana@clinicavitta.example", "ClinicaVitta", 2}};
    for (const auto& v : kViewers) {
      auto made = adminAuth.Value()->CreateUser(NewAccount{v.email, kPassword, ""});
      made.Wait();
      ASSERT_TRUE(made.IsCompletedSuccessfully());
      // The account made above holds just the email and password. The client and the role that
      // decide the panel's scope are in this record, found by the email.
      auto record = local_->Services()
                        .documents->Document(std::string("user_sheets/") + v.email)
                        .Set({{"info", Value{{"client", v.client}, {"role", v.role}}}});
      record.Wait();
    }
    // Wrapped after the seeding, whose calls therefore do not reach the plan. That is what lets
    // the refusal tests expect exactly 0 collection group reads.
    faults_ = std::make_shared<FaultPlan>();
    services_ = WithFaults(local_->Services(), faults_);
    Backend::SetDefault(services_);
  }

  // The engine goes first, so the scene's components are gone before the backend they use. The
  // default and the local copy of the services are dropped next, pending writes get up to five
  // seconds, and the folder is removed last, once the backend has been released.
  void TearDown() override {
    Engine::Shutdown();
    Backend::ResetDefault();
    services_ = {};
    // local_ is null if SetUp stopped before creating the backend.
    if (local_) (void)local_->Flush().WaitFor(std::chrono::seconds(5));
    local_.reset();
    // The overload taking an error code does not throw, so a file still in use cannot turn the
    // cleanup into a failure.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Signs in before the scene loads, so the panel starts with its viewer known. The scene builder
  // assigns panel, clientGroup and root, so a second call within one test, as in the dropdown
  // test, moves them to the newly loaded scene and drops the old references.
  void SignInAndOpen(const std::string& email) {
    auto signedIn = services_.auth->SignInWithEmailAndPassword(email, kPassword);
    signedIn.Wait();
    ASSERT_TRUE(signedIn.IsCompletedSuccessfully());
    runner_.AddScene("Relatorios", [this](Scene&) {
      Ref<SceneObject> canvas = UiObject("Canvas", nullptr);
      canvas->AddComponent<Canvas>();
      Ref<SceneObject> panelObject = UiObject("Painel", canvas);
      panelObject->SetActive(false);
      auto field = [&](const char* name) { return UiObject(name, panelObject)->AddComponent<InputField>(); };
      auto text = [&](const char* name) { return UiObject(name, panelObject)->AddComponent<Text>(); };
      // The component sits on a root object of its own, outside panelObject. It therefore stays
      // active while panelObject is inactive, as it is at the start.
      panel = SceneObject::Create("Relatorios")->AddComponent<UsageReportPanel>();
      panel->panel = panelObject;
      panel->fromField = field("De");
      panel->toField = field("Ate");
      // Kept in a member as well, so a test can check that the whole group is hidden. The client
      // field is its child and disappears with it.
      clientGroup = UiObject("GrupoCliente", panelObject);
      panel->clientGroup = clientGroup;
      panel->clientField = UiObject("Cliente", clientGroup)->AddComponent<InputField>();
      panel->accountField = field("Conta");
      panel->moduleField = field("Modulo");
      panel->totalsText = text("Totais");
      panel->messageText = text("Mensagem");
      panel->tableText = text("Tabela");
      for (auto* chart : {&panel->visitsChart, &panel->timeChart, &panel->accountsChart}) {
        *chart = UiObject("Grafico", panelObject)->transform().As<RectTransform>();
      }
      // Pairs of stored module id and shown name, separated by semicolons. Visits are stored under
      // Pe, while the screen, the module filter and the CSV use Pé.
      panel->moduleNames = "ColunaLombar=Coluna Lombar;ManequimOralMenor=Manequim Oral Menor;Pe=Pé";
      // The fault tests hold the second read and fail the third, so one report must take at least
      // three. At 100 a page, 900 visits need nine or more.
      panel->pageSize = 100;  // several pages even for these few entries
      root = canvas;
    });
    runner_.LoadScene("Relatorios");
    Settle();
  }

  // The order within a frame matters: the flush lets pending backend work finish, then the step
  // gives the engine a frame in which to act on the result.
  void Settle(int frames = 3) {
    for (int i = 0; i < frames; ++i) {
      (void)local_->Flush().WaitFor(std::chrono::seconds(5));
      runner_.Step();
    }
  }
  // Checks before stepping, so a condition that already holds costs no frame, and gives up after
  // 600 frames. The condition is evaluated once more for the return value, so it must not have
  // side effects.
  bool Until(const std::function<bool()>& condition) {
    for (int i = 0; i < 600 && !condition(); ++i) Settle(1);
    return condition();
  }
  // Call it after ShowPanel or Refresh, since an idle panel counts as loaded at once. It is also
  // true after a refused filter or a failed read, so success has to be judged by the texts. The
  // check of panel covers a component that has been destroyed.
  bool Loaded() {
    return Until([&] { return panel && !panel->IsLoading(); });
  }

  // Every text on the screen under the canvas, bars' labels included.
  std::string ScreenTexts() const {
    std::string all;
    for (SceneObject* object : root->Hierarchy()) {
      // The line break keeps a search from matching across the end of one text and the start of
      // the next.
      if (auto t = object->GetComponent<Text>()) all += t->text + "\n";
      if (auto f = object->GetComponent<InputField>()) all += f->text() + "\n";
    }
    return all;
  }
  // Counts objects with an Image below the chart, whatever the image is for. Tests therefore
  // compare the number with a bound or with an earlier count instead of an exact figure.
  int Bars(const Ref<RectTransform>& chart) const {
    int bars = 0;
    for (SceneObject* object : chart->owner()->Hierarchy()) bars += object->GetComponent<Image>() ? 1 : 0;
    return bars;
  }

  // Reads through local_, not services_, so neither planned faults nor call counts are affected.
  // The adding up is done by the report code itself; what a comparison with this proves is that
  // the panel asked for the right filter and showed the result.
  report::Figures Expected(report::UsageFilter filter = {}) {
    report::UsageAggregator usage(std::move(filter));
    EXPECT_TRUE(report::ReadUsage(*local_->Services().documents, usage).Ok());
    return usage.Totals();
  }
  // Builds the totals text as the panel should write it, with a decimal comma. For example 900
  // visits, 90 minutes, 9 accounts and 4 devices give "900 visitas · 1,5 h em módulos · 9 contas ·
  // 4 aparelhos": 90 / 60 prints as 1.5 and the point is then replaced.
  static std::string TotalsLine(const report::Figures& f) {
    char hours[32];
    std::snprintf(hours, sizeof hours, "%.1f", static_cast<double>(f.minutes) / 60.0);
    std::string h = hours;
    std::replace(h.begin(), h.end(), '.', ',');
    // The fixture's figures are all above one: plural forms.
    return std::to_string(f.visits) + " visitas · " + h + " h em módulos · " + std::to_string(f.accounts) +
           " contas · " + std::to_string(f.devices) + " aparelhos";
  }

  // Must stay declared before runner_: members are initialised in declaration order, and the
  // runner's options are built from this path.
  std::filesystem::path folder_;
  HeadlessRunner runner_;
  std::shared_ptr<LocalBackend> local_;
  std::shared_ptr<FaultPlan> faults_;
  Backend services_;
  // Set when the scene is built. The reference turns false once the component is destroyed, which
  // the test of leaving the scene relies on.
  Ref<UsageReportPanel> panel;
  Ref<SceneObject> clientGroup;
  Ref<SceneObject> root;
};

TEST_F(PanelFixture, AnAdminSeesEveryClientsFiguresAndCharts) {
  SignInAndOpen("admin@quarvel.example");
  panel->ShowPanel();
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(panel->scope(), UsageReportPanel::Scope::Everything);
  const report::Figures expected = Expected();
  EXPECT_EQ(expected.visits, 900);
  EXPECT_EQ(panel->totalsText->text, TotalsLine(expected));
  const std::string screen = ScreenTexts();
  for (const char* client : {"ClinicaVitta", "OrtoSul", "ClinicaGerada3"})
    EXPECT_NE(screen.find(client), std::string::npos);
  // Some generated visits have times that cannot be read, and an administrator is told so. The
  // client administrator's test expects an empty message over the same store.
  EXPECT_NE(panel->messageText->text.find("horário inválido"), std::string::npos) << panel->messageText->text;
  // The visits cover 12 days, so the chart must hold more than one image per day on average.
  EXPECT_GT(Bars(panel->visitsChart), 12);
  EXPECT_GT(Bars(panel->accountsChart), 0);

  // A narrower range redraws from the same records; a day is typed as people here write it (or
  // in ISO form) and shown back the first way.
  panel->fromField->SetTextWithoutNotify("3/12/2026");
  panel->toField->SetTextWithoutNotify("2026-12-05");
  // Typed by its shown name; the filter expected below has the stored id Pe.
  panel->moduleField->SetTextWithoutNotify("Pé");
  panel->Refresh();
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(panel->totalsText->text,
            TotalsLine(Expected({report::ParseIsoDay("2026-12-03"), report::ParseIsoDay("2026-12-05"), {}, {}, "Pe"})));
  EXPECT_EQ(panel->fromField->text(), "03/12/2026");
  EXPECT_EQ(panel->toField->text(), "05/12/2026");
}

TEST_F(PanelFixture, AClientAdminSeesOnlyTheOwnClientWhateverTheClientFieldSays) {
  SignInAndOpen("gestor@clinicavitta.example");
  // The scope is known once the scene has settled, before the panel is first shown.
  EXPECT_EQ(panel->scope(), UsageReportPanel::Scope::OwnClient);
  EXPECT_FALSE(clientGroup->activeSelf());
  panel->clientField->SetTextWithoutNotify("OrtoSul");  // typed into a field the screen hides
  panel->ShowPanel();
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(panel->totalsText->text, TotalsLine(Expected({{}, {}, "ClinicaVitta", {}, {}})));
  const std::string screen = ScreenTexts();
  // The lower-case spellings catch the other clients in e-mail addresses, whose domains are
  // written that way.
  for (const char* other : {"OrtoSul", "ortosul", "ClinicaGerada", "clinicagerada"})
    EXPECT_EQ(screen.find(other), std::string::npos) << other << " on screen:\n" << screen;
  // Shows that accounts do appear on the screen, so the absences checked above are not those of an
  // empty one.
  EXPECT_NE(screen.find("@clinicavitta.example"), std::string::npos);
  // Broken entries of the data are the administrators' business, not a client's.
  EXPECT_EQ(panel->messageText->text, "");
}

TEST_F(PanelFixture, TheTableIsExportedAsCsvIntoTheDataFolder) {
  SignInAndOpen("admin@quarvel.example");
  // No report has been read yet, so the export is refused with a message and no table is written.
  panel->ExportCsv();
  EXPECT_EQ(panel->messageText->text, "Atualize o relatório antes de exportar.");
  panel->ShowPanel();
  ASSERT_TRUE(Loaded());
  panel->ExportCsv();
  const std::filesystem::path file = std::filesystem::path(Application::persistentDataPath()) / "relatorio-uso.csv";
  EXPECT_EQ(panel->messageText->text, "Tabela exportada para " + file.string());
  std::ifstream in(file);
  std::string header;
  std::getline(in, header);
  // getline removes the line feed but leaves the carriage return, so this also checks that lines
  // end in both.
  EXPECT_EQ(header, "cliente,modulo,visitas,minutos\r");
  // One line per client and module of the table, with the module's name as the charts show it.
  std::int64_t visits = 0;
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    // Columns are found from the right, so a comma in a client or module name would not shift
    // them. In "A,B,40,95" last is 6 and before is 3, and the two characters from position 4 give
    // 40 visits.
    const auto last = line.rfind(',');
    const auto before = line.rfind(',', last - 1);
    visits += std::stoll(line.substr(before + 1, last - before - 1));
    // The stored id must have been replaced by its shown name, Pé.
    EXPECT_EQ(line.find(",Pe,"), std::string::npos) << line;
  }
  EXPECT_GT(lines, 0);
  // The sum over the lines equals the total, so no client and module pair is left out or written
  // twice.
  EXPECT_EQ(visits, Expected().visits);
}

TEST_F(PanelFixture, TheClientIsChosenFromTheClientsTheViewerMaySee) {
  const struct {
    const char* viewer;
    // An empty list marks the viewer whose options are checked by their properties instead of one
    // by one.
    std::vector<std::string> options;
  } kCases[] = {
      {"admin@quarvel.example", {}},  // every client with a record: checked against the records below
      {"gestor@clinicavitta.example", {"Todos os clientes", "ClinicaVitta"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.viewer);
    SignInAndOpen(c.viewer);
    Ref<Dropdown> clients = UiObject("Clientes", root)->AddComponent<Dropdown>();
    // Connected before ShowPanel, so the load that follows can fill it.
    panel->clientDropdown = clients;
    panel->ShowPanel();
    ASSERT_TRUE(Loaded());
    std::vector<std::string> shown;
    for (const OptionData& option : clients->options()) shown.push_back(option.text);
    if (c.options.empty()) {
      // Stops the case before the entry at index 0 and the range starting at index 1 are used. The
      // entry for all clients stays first and takes no part in the sorting, hence the check from
      // the second entry on.
      ASSERT_GE(shown.size(), 3u);
      EXPECT_EQ(shown[0], "Todos os clientes");
      EXPECT_TRUE(std::is_sorted(shown.begin() + 1, shown.end()));
      EXPECT_NE(std::find(shown.begin(), shown.end(), "ClinicaVitta"), shown.end());
      // Choosing one reads that client's figures; its name needs no exact letter case typed.
      clients->SetValue(static_cast<int>(std::find(shown.begin(), shown.end(), "ClinicaVitta") - shown.begin()));
      panel->Refresh();
      ASSERT_TRUE(Loaded());
      EXPECT_EQ(panel->totalsText->text, TotalsLine(Expected({{}, {}, "ClinicaVitta", {}, {}})));
      // The choice must survive the refresh, which may list the clients again.
      EXPECT_EQ(clients->captionTextValue(), "ClinicaVitta");
    } else {
      EXPECT_EQ(shown, c.options);
    }
  }
}

TEST_F(PanelFixture, StrayRecordsCenturiesAwayDrawOnlyTheDaysWithVisits) {
  // Two more visits, at the two ends of the calendar; an open range reaches both.
  admintool::VisitPlan plan;
  plan.visits = 1;
  plan.accounts = 1;
  plan.clients = 1;
  plan.days = 1;
  plan.records = false;
  // The same one-visit plan is generated twice, with just its first day changed, before the panel
  // reads anything.
  for (const char* day : {"0001-01-01", "9999-12-31"}) {
    plan.firstDay = day;
    ASSERT_TRUE(admintool::GenerateVisits(*local_->Services().documents, plan).Ok());
  }
  SignInAndOpen("admin@quarvel.example");
  panel->ShowPanel();
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(panel->totalsText->text, TotalsLine(Expected()));
  EXPECT_NE(panel->messageText->text.find("Registros de mais de 20 anos: dias sem visitas omitidos."),
            std::string::npos)
      << panel->messageText->text;
  // The 12 generated days plus the two stray ones. Days without visits in between get no row,
  // because the period is longer than the 20 years within which they are filled in.
  EXPECT_EQ(panel->Shown()->Table({report::Dimension::Day}).size(), 12u + 2u);
  // A loose bound, yet far below the millions of bars that a bar for each day of the calendar
  // would need.
  EXPECT_LT(Bars(panel->visitsChart), 200);
}

TEST_F(PanelFixture, AClientUserSeesNoFigure) {
  SignInAndOpen("ana@clinicavitta.example");
  panel->ShowPanel();
  // Nothing is expected to load here, so a few frames are enough for the refusal to appear.
  Settle();
  EXPECT_EQ(panel->messageText->text, "Sem permissão para ver relatórios.");
  EXPECT_EQ(panel->Shown(), nullptr);
  EXPECT_EQ(panel->totalsText->text, "");
  // The refusal comes before the store is asked for visits, not after figures were read and
  // hidden.
  EXPECT_EQ(faults_->Calls(BackendOperation::ReadCollectionGroup), 0);
}

TEST_F(PanelFixture, BadFiltersAreNamedAndReadNothing) {
  SignInAndOpen("admin@quarvel.example");
  // Dates that do not exist, a separator that is not accepted, a reversed period, periods that are
  // too long and an unknown module. From 2006-12-31 to 2026-12-31 is one day too many, as twenty
  // years ending that day begin on 2007-01-01.
  const struct {
    const char* from;
    const char* to;
    const char* client;
    const char* module;
    const char* message;
  } kCases[] = {
      {"31/02/2026", "", "", "", "Data inválida: use DD/MM/AAAA."},
      {"", "24.12.2026", "", "", "Data inválida: use DD/MM/AAAA."},
      {"2026-12-10", "2026-12-01", "", "", "Período invertido: a data inicial é posterior à final."},
      {"0001-01-01", "9999-12-31", "", "", "Período longo demais: escolha no máximo 20 anos."},
      {"2006-12-31", "2026-12-31", "", "", "Período longo demais: escolha no máximo 20 anos."},
      {"", "", "", "Mão", "Módulo desconhecido: Mão"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    panel->fromField->SetTextWithoutNotify(c.from);
    panel->toField->SetTextWithoutNotify(c.to);
    panel->moduleField->SetTextWithoutNotify(c.module);
    panel->ShowPanel();
    Settle();
    EXPECT_EQ(panel->messageText->text, c.message);
    // The count runs on over the cases and is not cleared, so 0 here means that none of the cases
    // so far has read a visit.
    EXPECT_EQ(faults_->Calls(BackendOperation::ReadCollectionGroup), 0);
  }
  panel->fromField->SetTextWithoutNotify("");
  panel->toField->SetTextWithoutNotify("");
  panel->moduleField->SetTextWithoutNotify("");
  // An unknown client is tested apart from the table: the panel is waited for as in a normal load,
  // and nothing is claimed about the number of reads.
  panel->clientField->SetTextWithoutNotify("Ninguem");
  panel->Refresh();
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(panel->messageText->text, "Cliente desconhecido: Ninguem");
  EXPECT_EQ(panel->Shown(), nullptr);
}

TEST_F(PanelFixture, AFailedReadKeepsTheFiguresShownAndATapWhileReadingIsIgnored) {
  SignInAndOpen("admin@quarvel.example");
  panel->ShowPanel();
  panel->Refresh();  // a second tap while the first read runs
  ASSERT_TRUE(Loaded());
  // Taken after both taps, so reads started by the second one would be included. The end of the
  // test compares it with a single refresh.
  const int pages = faults_->Calls(BackendOperation::ReadCollectionGroup);
  const std::string totals = panel->totalsText->text;
  const int bars = Bars(panel->visitsChart);
  // Without figures on the screen, the later checks that they are kept would prove nothing.
  ASSERT_FALSE(totals.empty());

  // One failure on the first page and one after two pages have arrived, when part of the new
  // figures is already in hand.
  for (int nth : {1, 3}) {
    SCOPED_TRACE(nth);
    faults_->Clear();
    // The plan takes a call number counted from the start, so nth is added to the calls made so
    // far. With 9 calls counted, nth 3 fails call 12.
    faults_->Fault(BackendOperation::ReadCollectionGroup, faults_->Calls(BackendOperation::ReadCollectionGroup) + nth,
                   static_cast<int>(DocumentError::Unavailable));
    // A narrower range than the one shown, so figures from the failed read would be noticed if
    // they replaced the old ones.
    panel->fromField->SetTextWithoutNotify("2026-12-05");
    panel->Refresh();
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(panel->messageText->text,
              "Não foi possível ler os registros de uso. Os números mostrados são os anteriores.");
    EXPECT_EQ(panel->totalsText->text, totals);
    EXPECT_EQ(Bars(panel->visitsChart), bars);
  }
  // The first read took as many pages as one read takes: the second tap started nothing.
  faults_->Clear();
  const int before = faults_->Calls(BackendOperation::ReadCollectionGroup);
  // Back to the open range of the first read, as the number of pages is compared with that read.
  panel->fromField->SetTextWithoutNotify("");
  panel->Refresh();
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(faults_->Calls(BackendOperation::ReadCollectionGroup) - before, pages);
}

TEST_F(PanelFixture, LeavingTheSceneWhileReadingTouchesNothing) {
  SignInAndOpen("admin@quarvel.example");
  // Holds the second page counted from now, so the scene is left in the middle of a read, with one
  // page delivered and another outstanding.
  auto held =
      faults_->Hold(BackendOperation::ReadCollectionGroup, faults_->Calls(BackendOperation::ReadCollectionGroup) + 2);
  panel->ShowPanel();
  ASSERT_TRUE(Until([&] { return held->Reached(); }));
  runner_.AddScene("Outra", [](Scene&) { SceneObject::Create("Nada"); });
  runner_.LoadScene("Outra");
  Settle();
  // The panel must be gone before the page is released; otherwise the continuation would still
  // find it alive and the case would not be tested.
  EXPECT_FALSE(panel);
  held->Release();
  Settle(5);  // the continuation finds its component gone
}

}  // namespace
}  // namespace quarvel
