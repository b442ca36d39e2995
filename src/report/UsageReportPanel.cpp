/*
 * Drives an on-screen usage report: it works out what the signed-in account may see, turns the
 * filter fields into a filter, reads the stored pages into an aggregator and draws totals, a table
 * and three bar charts. Start resolves the scope asynchronously, and a Refresh that arrives
 * earlier is remembered and run once the scope is known. Refresh validates the input and starts a
 * chain of ReadPage calls, user records before visit entries, which ends in Finish, Fail or a
 * cancellation. Finish swaps the completed aggregator into shown_, which Show, FillClients and
 * ExportCsv read, so a failed read leaves the previous figures in place.
 */
#include "report/UsageReportPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/backend/App.h"
#include "platform/core/Log.h"
#include "platform/core/SafeFiles.h"
#include "platform/core/Strings.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/reflect/Register.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/Image.h"

namespace quarvel {

namespace {

// Values of info.role in the viewer's record that open the report; ResolveScope gives any other
// value, or a missing one, no access.
constexpr int kAdmin = 0;
constexpr int kClientAdmin = 1;

// "3036,6": one decimal, with the decimal comma of the screen's language.
std::string Decimal(double value) {
  char text[32];
  // The replacement below expects a point from snprintf and turns it into the comma.
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string out = text;
  std::replace(out.begin(), out.end(), '.', ',');
  return out;
}

// Rounds to no decimals; DrawChart uses it for the total written at the end of a horizontal bar.
std::string Whole(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

// "1 visita", "2 visitas".
std::string Counted(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Divides as floating point so that part hours survive: 90 minutes give "1,5 h", where integer
// division would give 1.
std::string Hours(std::int64_t minutes) { return Decimal(static_cast<double>(minutes) / 60.0) + " h"; }

// Takes 0xRRGGBB and yields an opaque colour with channels from 0 to 1: 0x8899aa becomes 136/255,
// 153/255 and 170/255.
Color Rgb(unsigned rgb) {
  return Color(((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, 1.0f);
}

// Splits "key=name" pairs separated by semicolons, keeping their order: "a=Alfa;b=Beta" gives (a,
// Alfa) and (b, Beta). Blanks are not trimmed, so a space after a semicolon becomes part of the
// key.
report::ModuleNames ParseModuleNames(const std::string& text) {
  report::ModuleNames names;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(start, end - start);
    const auto eq = pair.find('=');
    // A piece without "=" or with nothing before it is dropped. The split is at the first "=", so
    // a name may itself contain one, and "b=" gives an empty name.
    if (eq != std::string::npos && eq > 0) names.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    // After the last piece this lands beyond the text's size, which ends the loop; a trailing
    // semicolon adds no pair.
    start = end + 1;
  }
  return names;
}

}  // namespace

void UsageReportPanel::Start() {
  // Enter in a filter field reads the report again, as the update button does.
  for (const Ref<InputField>& field : {fromField, toField, clientField, accountField, moduleField}) {
    if (!field) continue;
    // The listener can fire later than this call, so it checks its reference to the panel before
    // using it.
    field->onSubmit.AddListener([self = Ref<UsageReportPanel>(this)](const std::string&) {
      if (self) self->Refresh();
    });
  }
  // Runs once here and not in ShowPanel; a panel opened before the answer arrives relies on
  // refreshWhenResolved_.
  ResolveScope();
}

// Opening the panel also starts a read. If one is already running or the scope is still unknown,
// Refresh handles that itself.
void UsageReportPanel::ShowPanel() {
  if (panel) panel->SetActive(true);
  if (panel) (void)InputField::FocusFirstEmpty(*panel);
  Refresh();
}

void UsageReportPanel::Update() {
  // The activeInHierarchy test keeps Escape from acting on a panel that is already hidden, whether
  // by itself or through a parent.
  if (Input::GetKeyDown(KeyCode::Escape) && panel && panel->activeInHierarchy()) HidePanel();
}

void UsageReportPanel::HidePanel() {
  if (panel) panel->SetActive(false);
}

void UsageReportPanel::SetMessage(const std::string& text) {
  if (messageText) messageText->text = text;
}

// Sets scope_ from the viewer's own document in the records collection, keyed by account e-mail.
// Without a document store, an account or an e-mail the scope is Nothing at once; otherwise it
// stays as it was until the read completes on the main thread.
void UsageReportPanel::ResolveScope() {
  const Backend backend = Backend::Default();
  documents_ = backend.documents;
  const Ref<Account> account = backend.auth ? backend.auth->CurrentAccount() : Ref<Account>();
  if (!documents_ || !account || account->Email().empty()) {
    scope_ = Scope::Nothing;
    SetMessage("Entre com uma conta de administrador para ver os relatórios.");
    return;
  }
  (void)documents_->Collection(report::kRecordsCollection)
      .Document(account->Email())
      .Get()
      .ContinueWithOnMainThread([self = Ref<UsageReportPanel>(this)](const Task<DocumentSnapshot>& read) {
        if (!self || read.IsCanceled()) return;
        // A failed read grants nothing: the scope becomes Nothing, so later calls to Refresh
        // return without touching the store.
        if (read.IsFaulted()) {
          Log::Error("usage report: the viewer's record could not be read: {}", read.GetError().message);
          self->scope_ = Scope::Nothing;
          self->SetMessage("Não foi possível ler o seu registro de usuário.");
          return;
        }
        const DocumentSnapshot& record = read.Result();
        // A role that is absent or not a number comes back empty and falls through to the
        // no-permission branch.
        const std::optional<double> role = record.GetNumber("info.role");
        const std::string client = Trim(record.GetString("info.client").value_or(""));
        if (role && *role == kAdmin) {
          self->scope_ = Scope::Everything;
        } else if (role && *role == kClientAdmin && !client.empty()) {
          // This branch needs a client that is not blank after trimming, because that text becomes
          // the mandatory filter. A client administrator without one ends up with no access
          // instead of an unfiltered report.
          self->scope_ = Scope::OwnClient;
          self->ownClient_ = client;
          if (self->clientGroup) {
            self->clientGroup->SetActive(false);
            self->CloseTheGapOf(*self->clientGroup);
          }
          if (self->clientField) {
            // Filled without notification, so that setting the text from code does not act as an
            // edit by the user.
            self->clientField->SetTextWithoutNotify(client);
            self->clientField->SetInteractable(false);
          }
        } else {
          self->scope_ = Scope::Nothing;
          self->SetMessage("Sem permissão para ver relatórios.");
          return;
        }
        // Reached only when access was granted; the refusals above return first, so a remembered
        // request is not run for them. The flag is cleared before the call so that the request is
        // served once.
        if (self->refreshWhenResolved_) {
          self->refreshWhenResolved_ = false;
          self->Refresh();
        }
      });
}

// Exports the last finished report, shown_, and not what the filter fields hold now: edits since
// the last update have no effect on the file. Rows keep the table's key order, unlike the
// on-screen list, which is sorted by visits.
void UsageReportPanel::ExportCsv() {
  if (!shown_) {
    SetMessage("Atualize o relatório antes de exportar.");
    return;
  }
  const report::ModuleNames modules = ParseModuleNames(moduleNames);
  std::string csv = "cliente,modulo,visitas,minutos\r\n";
  for (const report::UsageRow& row : shown_->Table({report::Dimension::Client, report::Dimension::Module})) {
    // Keys follow the order of the dimensions asked for, so keys[0] is the client and keys[1] the
    // module. A module without a configured name is exported under its stored key.
    std::string module = row.keys[1];
    for (const auto& [key, name] : modules) {
      if (key == module) module = name;
    }
    // Client and module are free text and go through CsvField, so a comma in a name does not shift
    // the columns; the counts are plain integers and need no quoting.
    csv += report::CsvField(row.keys[0]) + "," + report::CsvField(module) + "," + std::to_string(row.figures.visits) +
           "," + std::to_string(row.figures.minutes) + "\r\n";
  }
  const std::filesystem::path file = std::filesystem::path(Application::persistentDataPath()) / kExportFile;
  // The error_code overload reports a failure here instead of throwing.
  std::error_code made;
  std::filesystem::create_directories(file.parent_path(), made);  // a failure shows in the write below
  if (Status written = WriteFileAtomically(file, csv); !written.Ok()) {
    Log::Error("usage report: the table could not be written to {}: {}", file.string(), written.GetError().message);
    SetMessage("Não foi possível exportar a tabela.");
    return;
  }
  Log::Info("usage report: the table was written to {}", file.string());
  SetMessage("Tabela exportada para " + file.string());
}

// Widens the account field over the space of the hidden client group. With left pivots, a group at
// x 0 and an account field at x 300 with width 280 end as an account field at x 0 with width 580,
// its right edge still at 580.
void UsageReportPanel::CloseTheGapOf(SceneObject& hidden) {
  // The account field beside it takes the row from the hidden field's left edge, so no hole stays.
  auto* gone = dynamic_cast<RectTransform*>(hidden.transformPtr());
  RectTransform* next = accountField && accountField->owner() != nullptr
                            ? dynamic_cast<RectTransform*>(accountField->owner()->transformPtr())
                            : nullptr;
  // Positions and sizes are comparable only when both rectangles have the same anchors; with a
  // different layout the fields are left as they are.
  if (gone == nullptr || next == nullptr || gone->anchorMin != next->anchorMin || gone->anchorMax != next->anchorMax)
    return;
  // The hidden group must be on the same row and to the left, otherwise the distance below would
  // not be the gap to fill.
  if (gone->anchoredPosition.y != next->anchoredPosition.y || gone->anchoredPosition.x >= next->anchoredPosition.x)
    return;
  // The width must grow before the position moves: once x is overwritten the distance between the
  // two is zero.
  next->sizeDelta.x += next->anchoredPosition.x - gone->anchoredPosition.x;
  next->anchoredPosition.x = gone->anchoredPosition.x;
  next->ApplyLayoutRecursive();
}

// Validates the filter fields and starts a new read. Each rejected input returns before loading_
// is set, so the user can correct it and try again.
void UsageReportPanel::Refresh() {
  // One read at a time: a request during a read is dropped, not queued, so later field edits need
  // another update.
  if (loading_) return;
  if (scope_ == Scope::Unknown) {
    refreshWhenResolved_ = true;
    return;
  }
  if (scope_ == Scope::Nothing || !documents_) return;
  report::UsageFilter filter;
  // Returns true for an empty field and leaves that end of the period open; returns false only for
  // text that is not a valid day.
  auto day = [&](const Ref<InputField>& field, std::optional<report::UtcDay>& into) {
    const std::string text = field ? Trim(field->text()) : std::string();
    if (text.empty()) return true;
    into = report::ParseDay(text);
    // Shown back as people here write it, whichever form was typed.
    if (into) field->SetTextWithoutNotify(report::FormatDay(*into));
    return into.has_value();
  };
  if (!day(fromField, filter.from) || !day(toField, filter.to)) {
    SetMessage("Data inválida: use DD/MM/AAAA.");
    return;
  }
  // Both ends are inclusive, so equal days are accepted and mean a report of that single day.
  if (filter.from && filter.to && *filter.from > *filter.to) {
    SetMessage("Período invertido: a data inicial é posterior à final.");
    return;
  }
  // Only a period with both ends given can be measured here; one with an open end is measured in
  // Finish, once the data's own days are known.
  if (filter.from && filter.to && !report::CheckDayRange(*filter.from, *filter.to).Ok()) {
    SetMessage("Período longo demais: escolha no máximo 20 anos.");
    return;
  }
  if (scope_ == Scope::OwnClient) {
    // The field is hidden and locked, but whatever it holds, the scope is the own client.
    filter.client = ownClient_;
    if (clientField) clientField->SetTextWithoutNotify(ownClient_);
  } else if (std::optional<std::string> chosen = ChosenClient()) {
    // Reached only with full access, since the own-client branch comes first; no choice leaves the
    // filter's client unset, meaning all clients.
    filter.client = *chosen;
  }
  if (accountField && !Trim(accountField->text()).empty()) filter.account = Trim(accountField->text());
  if (moduleField && !Trim(moduleField->text()).empty()) {
    const std::string module = Trim(moduleField->text());
    const report::ModuleNames modules = ParseModuleNames(moduleNames);
    // The field takes the key or the name shown in the charts.
    auto known = std::find_if(modules.begin(), modules.end(),
                              [&](const auto& m) { return m.first == module || m.second == module; });
    // An unknown module stops here, before anything is read. Matching is exact, including case.
    if (known == modules.end()) {
      SetMessage("Módulo desconhecido: " + module);
      return;
    }
    // The filter takes the key even when the shown name was typed, because the stored entries are
    // matched by key.
    filter.module = known->first;
  }
  // From here loading_ must be cleared on each way out of the read: Finish, Fail and the
  // cancellation branch in ReadPage do so. A new exit that forgets it would block later updates.
  loading_ = true;
  SetMessage("Carregando…");
  // Shared because each page's continuation holds it until the next one takes over; the figures
  // build up in its own aggregator, apart from shown_.
  auto read = std::make_shared<Read>();
  read->usage = std::make_unique<report::UsageAggregator>(std::move(filter));
  ReadPage(std::move(read), ResourcePath());
}

// Reads one page of the current pass, feeds it to the aggregator and calls itself for the next.
// The records pass must finish before the entries, since the aggregator needs each account's
// client to apply the client filter. An empty path starts a pass from its beginning.
void UsageReportPanel::ReadPage(std::shared_ptr<Read> read, ResourcePath after) {
  // At least 1, so that a zero or negative setting cannot make an empty page count as full, which
  // would then ask for the last document of an empty list.
  const std::size_t limit = static_cast<std::size_t>(std::max(1, pageSize));
  const char* collection = read->records ? report::kRecordsCollection : report::kEntriesCollection;
  (void)documents_->ReadCollectionGroup(collection, after, limit)
      .ContinueWithOnMainThread([self = Ref<UsageReportPanel>(this), read, limit](const Task<QuerySnapshot>& page) {
        if (!self) return;
        if (page.IsCanceled()) {
          self->loading_ = false;
          self->SetMessage("");
          return;
        }
        if (page.IsFaulted()) {
          Log::Error("usage report: a page could not be read ({}): {}", page.GetError().code, page.GetError().message);
          self->Fail("Não foi possível ler os registros de uso. Os números mostrados são os anteriores.");
          return;
        }
        const QuerySnapshot& documents = page.Result();
        if (read->records) {
          read->usage->AddRecords(documents);
        } else {
          read->usage->AddEntries(documents);
        }
        // A full page means there may be more, so reading resumes after its last path. With a
        // limit of 500, 1000 documents take three reads: 500, 500 and an empty one that ends the
        // pass.
        if (documents.Size() == limit) {
          self->ReadPage(read, documents.Documents().back().Path());
          return;
        }
        if (read->records) {
          const auto& client = read->usage->Filter().client;
          // The client can be checked only now, with all records read, and the check spares
          // reading the entries for a mistyped name. An own client comes from the viewer's record,
          // not from typing, and is not checked.
          if (self->scope_ == Scope::Everything && client && !read->usage->KnowsClient(*client)) {
            self->Fail("Cliente desconhecido: " + *client);
            return;
          }
          // Switches to the entries and starts again from an empty path, since the last path
          // belongs to the other collection.
          read->records = false;
          self->ReadPage(read, ResourcePath());
          return;
        }
        self->Finish(std::move(read->usage));
      });
}

// Ends a read without touching shown_, so the earlier report stays visible and exportable.
void UsageReportPanel::Fail(const std::string& message) {
  loading_ = false;
  SetMessage(message);
}

// Takes ownership of the completed aggregator. It must be in shown_ before FillClients and Show,
// which both read from there.
void UsageReportPanel::Finish(std::unique_ptr<report::UsageAggregator> usage) {
  loading_ = false;
  shown_ = std::move(usage);
  const report::UsageProblems& problems = shown_->Problems();
  std::string message;
  if (problems.malformedTime > 0)
    message += Counted(problems.malformedTime, "visita", "visitas") + " com horário inválido, sem duração. ";
  if (problems.unexpectedPath > 0)
    message += Counted(problems.unexpectedPath, "registro", "registros") + " fora do formato, ignorado(s).";
  // An open end reaches the first or last stored day, which a stray record can put centuries away.
  if (auto range = shown_->DayRange(); range && !report::CheckDayRange(range->first, range->second).Ok()) {
    message += (message.empty() ? "" : " ") + std::string("Registros de mais de 20 anos: dias sem visitas omitidos.");
  }
  if (!message.empty()) Log::Warning("usage report: {}", message);
  // The count of broken entries is for whoever keeps the data; a client administrator can do
  // nothing about it.
  SetMessage(scope_ == Scope::Everything ? message : std::string());
  FillClients();
  Show();
}

// The dropdown, when the panel has one, decides alone; the text field is read only in its absence.
std::optional<std::string> UsageReportPanel::ChosenClient() const {
  if (clientDropdown) {
    const int chosen = clientDropdown->value();
    const auto& options = clientDropdown->options();
    // Entry 0 is the "all clients" line and counts as no choice, as does an index outside the
    // options.
    if (chosen <= 0 || chosen >= static_cast<int>(options.size())) return std::nullopt;
    return options[static_cast<std::size_t>(chosen)].text;
  }
  if (clientField && !Trim(clientField->text()).empty()) return Trim(clientField->text());
  return std::nullopt;
}

void UsageReportPanel::FillClients() {
  if (!clientDropdown || !shown_) return;
  // Remembered as text before the list is rebuilt, because sorting in new clients can move the
  // same name to another index.
  const std::optional<std::string> chosen = ChosenClient();
  std::vector<std::string> options{"Todos os clientes"};
  if (scope_ == Scope::OwnClient) {
    options.push_back(ownClient_);
  } else {
    // A filtered read knows only its client: the list keeps growing, it never loses one.
    for (std::size_t i = 1; i < clientDropdown->options().size(); ++i)
      options.push_back(clientDropdown->options()[i].text);
    for (const std::string& client : shown_->Clients()) {
      if (std::find(options.begin(), options.end(), client) == options.end()) options.push_back(client);
    }
    // The first entry stays out of the sort: ChosenClient relies on "all clients" being at index
    // 0.
    std::sort(options.begin() + 1, options.end());
  }
  clientDropdown->ClearOptions();
  clientDropdown->AddOptions(options);
  const auto at = chosen ? std::find(options.begin(), options.end(), *chosen) : options.end();
  // A choice that is no longer listed falls back to index 0. Setting the value without
  // notification keeps the rebuild from passing for a user's choice.
  clientDropdown->SetValueWithoutNotify(at == options.end() ? 0 : static_cast<int>(at - options.begin()));
}

// Redraws everything from shown_. Each target is optional, so a panel without a table or some of
// the charts still shows the rest.
void UsageReportPanel::Show() {
  if (!shown_) return;
  const report::Figures totals = shown_->Totals();
  if (totalsText) {
    totalsText->text = Counted(totals.visits, "visita", "visitas") + " · " + Hours(totals.minutes) + " em módulos · " +
                       Counted(totals.accounts, "conta", "contas") + " · " +
                       Counted(totals.devices, "aparelho", "aparelhos");
  }
  const report::ModuleNames modules = ParseModuleNames(moduleNames);
  if (tableText) {
    std::vector<report::UsageRow> rows = shown_->Table({report::Dimension::Client, report::Dimension::Module});
    // Most visits first; the stable sort leaves rows with equal visits in the client and module
    // order that Table returned.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.figures.visits > b.figures.visits; });
    std::string table;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string module = rows[i].keys[1];
      for (const auto& [key, name] : modules) {
        if (key == module) module = name;
      }
      table += rows[i].keys[0] + " · " + module + ": " + Counted(rows[i].figures.visits, "visita", "visitas") + ", " +
               Hours(rows[i].figures.minutes) + "\n";
    }
    // Drops the line break after the last row; the test protects pop_back, which is undefined on
    // an empty string.
    if (!table.empty()) table.pop_back();
    tableText->text = table;
    // Every row is there: the label is as tall as its lines, and the scroll view around it (in
    // the authored panel) moves through them.
    if (RectTransform* rect = tableText->rectTransform(); rect != nullptr) {
      const float lineHeight = FontMetrics::Default().LineHeight(static_cast<float>(tableText->fontSize));
      // One line per row plus 8 units of margin: 3 rows at a line height of 20 give 68. With no
      // rows the height is still 8.
      rect->sizeDelta.y = std::max(1.0f, lineHeight * static_cast<float>(rows.size()) + 8.0f);
      rect->ApplyLayoutRecursive();
    }
  }
  // Removes the objects of the previous drawing, which DrawChart collected in drawn_. This has to
  // come before the three calls below, which fill the list again.
  for (auto& object : drawn_) {
    if (object) Engine::Destroy(object);
  }
  drawn_.clear();
  DrawChart(visitsChart, report::VisitsPerDayChart(*shown_, modules));
  DrawChart(timeChart, report::TimeInModuleChart(*shown_, modules));
  DrawChart(accountsChart, report::TopAccountsChart(*shown_, 8));
}

// Draws one chart from rectangles and labels placed as fractions of the container, with y growing
// upwards. Both layouts share the code: horizontal charts run values along x and categories down
// y, vertical ones the reverse.
void UsageReportPanel::DrawChart(const Ref<RectTransform>& container, const plot::BarChart& chart) {
  if (!container) return;
  Scene* scene = owner() ? owner()->scene() : nullptr;
  // One child of the container, placed by anchors as fractions of it.
  auto place = [&](const std::string& name, float x0, float y0, float x1, float y1) {
    Ref<SceneObject> object = SceneObject::Create(name, scene, TransformKind::Rect);
    object->transform()->SetParent(container, false);
    if (Ref<RectTransform> rect = object->transform().As<RectTransform>()) {
      rect->anchorMin = {x0, y0};
      rect->anchorMax = {x1, y1};
      rect->anchoredPosition = {0.0f, 0.0f};
      // With zero offset and zero size delta the rectangle fills exactly the box between its
      // anchors, so it follows the container when that is resized.
      rect->sizeDelta = {0.0f, 0.0f};
    }
    drawn_.push_back(object);
    return object;
  };
  auto label = [&](const std::string& text, float x0, float y0, float x1, float y1, TextAnchor alignment, int size = 26,
                   bool wrap = false) {
    Ref<Text> t = place("Rótulo", x0, y0, x1, y1)->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    if (wrap) {
      // A long module name in a narrow slot takes a smaller font rather than losing its ends.
      const Rect area = container->rect();
      // The lower bound is about three fifths of the requested size, rounded up: 18 gives (54 + 4)
      // / 5 = 11 and 20 gives 12. The slot's fractions are turned into real width and height for
      // the fit.
      t->fontSize = FittingFontSize(text, size, (size * 3 + 4) / 5, area.width * (x1 - x0), area.height * (y1 - y0));
    }
    t->alignment = alignment;
    t->color = Color(0.9f, 0.93f, 0.97f, 1.0f);
    t->raycastTarget = false;
    t->wordWrap = wrap;
  };
  auto bar = [&](unsigned colour, float x0, float y0, float x1, float y1) {
    Ref<Image> image = place("Barra", x0, y0, x1, y1)->AddComponent<Image>();
    image->color = Rgb(colour);
    image->raycastTarget = false;
  };

  label(chart.title, 0.0f, 0.88f, 0.45f, 1.0f, TextAnchor::MiddleLeft, 30);
  const bool horizontal = chart.layout == plot::Layout::Horizontal;
  // The legend: one coloured name per series, at the top right.
  if (chart.series.size() > 1) {
    // The legend shares the right 55% of the title row equally: two series get 0.275 each and
    // start at 0.45 and 0.725.
    const float width = 0.55f / static_cast<float>(chart.series.size());
    for (std::size_t s = 0; s < chart.series.size(); ++s) {
      const float x = 0.45f + width * static_cast<float>(s);
      bar(plot::SeriesColour(s), x, 0.92f, x + 0.015f, 0.97f);
      label(chart.series[s].name, x + 0.02f, 0.88f, x + width, 1.0f, TextAnchor::MiddleLeft, 18, true);
    }
  }
  // The axis is scaled to the largest stack of a category, not the largest single value, because
  // the series are drawn on top of each other.
  const double top = plot::AxisTop(plot::LargestTotal(chart));
  const std::size_t n = chart.categories.size();
  // Horizontal charts leave 42% of the width for the category names, which are written to the left
  // of the bars.
  const float left = horizontal ? 0.42f : 0.08f;
  const float right = 0.98f;
  const float bottom = horizontal ? 0.04f : 0.14f;
  const float plotTop = 0.84f;
  bar(0x8899aa, left, bottom, horizontal ? left + 0.002f : right, horizontal ? plotTop : bottom + 0.004f);
  // Ticks with their values at 0, ¼, ½, ¾ and the top of the value axis, and its unit by them.
  for (int k = 0; k <= 4; ++k) {
    const double value = top * k / 4.0;
    char text[32];
    // Two decimals, then trailing zeros and a bare point are removed: "2.50" becomes "2,5" and
    // "10.00" becomes "10". The point stops the stripping, so the zero of 10 itself survives.
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string tick = text;
    while (tick.back() == '0') tick.pop_back();
    if (tick.back() == '.') tick.pop_back();
    std::replace(tick.begin(), tick.end(), '.', ',');
    const float at = static_cast<float>(k) / 4.0f;
    if (horizontal) {
      const float x = left + (right - left) * at;
      // No grid line at k = 0, where the axis line is already drawn.
      if (k > 0) bar(0x33455e, x, bottom, x + 0.002f, plotTop);
      label(tick, x - 0.05f, plotTop, x + 0.05f, plotTop + 0.04f, TextAnchor::MiddleCenter, 18);
    } else {
      const float y = bottom + (plotTop - bottom) * at;
      if (k > 0) bar(0x33455e, left, y, right, y + 0.003f);
      label(tick, 0.0f, y - 0.05f, left - 0.01f, y + 0.05f, TextAnchor::MiddleRight, 18);
    }
  }
  if (!chart.valueLabel.empty()) {
    label(chart.valueLabel, horizontal ? 0.0f : left, horizontal ? plotTop : plotTop + 0.005f,
          horizontal ? left - 0.01f : 0.45f, horizontal ? plotTop + 0.04f : 0.88f,
          horizontal ? TextAnchor::MiddleRight : TextAnchor::MiddleLeft, 18);
  }
  // Must come before the slot size below, which divides by the number of categories.
  if (n == 0) {
    label("Sem visitas no período", left, bottom, right, plotTop, TextAnchor::MiddleCenter);
    return;
  }
  const float slot = (horizontal ? plotTop - bottom : right - left) / static_cast<float>(n);
  // A few categories (the modules) each get a label, wrapped in its slot; many (the days) get one
  // line each, as many as fit side by side: every k-th, k from the widest one.
  std::size_t every = 1;
  const bool few = n <= 6;
  if (!horizontal && !few) {
    float widest = 0.0f;
    for (const std::string& category : chart.categories) {
      widest = std::max(widest, FontMetrics::Default().TextWidth(category, 20.0f));
    }
    const float plotWidth = container->rect().width * (right - left);
    // How many labels fit side by side, measured at the font size 20 they are drawn with, plus a
    // quarter for spacing. With a plot 900 wide and a widest label of 100, about 7.1 fit, so 30
    // days get every 5th label. A container that has no width yet is taken to fit 6.
    const float room = plotWidth > 0.0f ? plotWidth / (widest * 1.25f + 1.0f) : 6.0f;
    every = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(static_cast<float>(n) / std::max(1.0f, room))));
  }
  for (std::size_t c = 0; c < n; ++c) {
    double stacked = 0;
    // A bar takes the middle 70% of its slot. Horizontal charts count down from the top so that
    // the first category comes first: with 4 categories the slot is 0.2 and the first bar spans
    // 0.67 to 0.81.
    const float from =
        (horizontal ? plotTop - slot * static_cast<float>(c + 1) : left + slot * static_cast<float>(c)) + slot * 0.15f;
    const float to = from + slot * 0.7f;
    for (std::size_t s = 0; s < chart.series.size(); ++s) {
      // A series shorter than the category list counts as zero for the rest, instead of being read
      // past its end.
      const double value = c < chart.series[s].values.size() ? chart.series[s].values[c] : 0.0;
      if (value <= 0) continue;
      // Each segment starts where the previous one ended: values 3 and 1 on an axis up to 4 cover
      // 0 to 0.75 and 0.75 to 1.
      const float a = static_cast<float>(stacked / top);
      const float b = static_cast<float>((stacked + value) / top);
      if (horizontal) {
        bar(plot::SeriesColour(s), left + (right - left) * a, from, left + (right - left) * b, to);
      } else {
        bar(plot::SeriesColour(s), from, bottom + (plotTop - bottom) * a, to, bottom + (plotTop - bottom) * b);
      }
      stacked += value;
    }
    // Skips the label only; the bars of this category are already drawn. Horizontal charts keep
    // every at 1 and label each category.
    if (c % every != 0) continue;
    if (horizontal) {
      label(chart.categories[c], 0.0f, from, left - 0.01f, to, TextAnchor::MiddleRight, 18);
      const float end = left + (right - left) * static_cast<float>(stacked / top);
      // The total of all series stands just past the end of the bar, with its box cut off at the
      // container's right edge.
      label(Whole(stacked), end + 0.01f, from, std::min(1.0f, end + 0.15f), to, TextAnchor::MiddleLeft, 18);
    } else {
      // With few categories the label widens by the 15% margins to exactly its slot, where it
      // wraps. With many, it reaches over neighbouring slots whose labels were skipped, so that a
      // single line has room.
      const float reach = few ? slot * 0.15f : slot * 2.0f * static_cast<float>(every);
      label(chart.categories[c], from - reach, 0.0f, to + reach, bottom - 0.01f, TextAnchor::MiddleCenter, 20, few);
    }
  }
}

namespace {
// Initialising this constant performs the registration, before the program uses the panel. The
// strings are separate from the C++ names: renaming a member here does not rename it for whatever
// looks it up by text.
const bool kRegistered = reflect::Register<UsageReportPanel>("UsageReportPanel")
                             .Base<Component>()
                             .Field("panel", &UsageReportPanel::panel)
                             .Field("fromField", &UsageReportPanel::fromField)
                             .Field("toField", &UsageReportPanel::toField)
                             .Field("clientField", &UsageReportPanel::clientField)
                             .Field("clientDropdown", &UsageReportPanel::clientDropdown)
                             .Field("clientGroup", &UsageReportPanel::clientGroup)
                             .Field("accountField", &UsageReportPanel::accountField)
                             .Field("moduleField", &UsageReportPanel::moduleField)
                             .Field("totalsText", &UsageReportPanel::totalsText)
                             .Field("messageText", &UsageReportPanel::messageText)
                             .Field("tableText", &UsageReportPanel::tableText)
                             .Field("visitsChart", &UsageReportPanel::visitsChart)
                             .Field("timeChart", &UsageReportPanel::timeChart)
                             .Field("accountsChart", &UsageReportPanel::accountsChart)
                             .Field("moduleNames", &UsageReportPanel::moduleNames)
                             .Field("pageSize", &UsageReportPanel::pageSize)
                             .Method("ShowPanel", &UsageReportPanel::ShowPanel)
                             .Method("ExportCsv", &UsageReportPanel::ExportCsv)
                             .Method("HidePanel", &UsageReportPanel::HidePanel)
                             .Method("Refresh", &UsageReportPanel::Refresh);
}  // namespace

}  // namespace quarvel
