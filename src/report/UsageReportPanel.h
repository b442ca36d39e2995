// The "Relatórios" panel of the user administration: filters, totals, a short table and three
// bar charts drawn with the engine's UI, over the usage report of the signed-in administrator's
// scope. An `Admin` (role 0) sees every client; a `Client_Admin` (role 1) only the own client,
// whatever the client field says; anyone else sees a message and no figure. The component
// lives on the panel's object of the administration scene; it reads the backend page by page
// on the main thread, keeps the figures shown until a refresh succeeds, and owns the bars and
// labels it makes under the chart containers.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/Documents.h"
#include "platform/engine/Component.h"
#include "platform/plot/Chart.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "report/UsageCharts.h"
#include "report/UsageReport.h"

namespace quarvel {

class UsageReportPanel : public Component {
 public:
  enum class Scope { Unknown = 0, Everything = 1, OwnClient = 2, Nothing = 3 };

  Ref<SceneObject> panel;  // shown by ShowPanel, hidden by HidePanel
  Ref<InputField> fromField;
  Ref<InputField> toField;
  Ref<InputField> clientField;  // a typed client, where no dropdown is authored
  // The clients the viewer may see, to choose from: "Todos os clientes" first, then each client
  // (an Admin: every client with a record; a Client_Admin: its own). May be none.
  Ref<Dropdown> clientDropdown;
  Ref<SceneObject> clientGroup;  // hidden for a Client_Admin
  Ref<InputField> accountField;
  Ref<InputField> moduleField;
  Ref<Text> totalsText;
  Ref<Text> messageText;
  Ref<Text> tableText;
  Ref<RectTransform> visitsChart;
  Ref<RectTransform> timeChart;
  Ref<RectTransform> accountsChart;
  // The modules the charts show, in menu order: "Key=Name" pairs separated by ";".
  std::string moduleNames;
  int pageSize = 2000;

  void Start() override;
  // Escape closes the open report, as its close button does.
  void Update() override;
  void ShowPanel();
  void HidePanel();
  // Reads the report again with the filters; a tap while a read runs is ignored.
  void Refresh();
  // Writes the table shown (client, module, visits, minutes) as CSV to a file in the data
  // folder and says where; the figures must have been read first.
  void ExportCsv();
  // Where ExportCsv writes, under the data folder.
  static constexpr const char* kExportFile = "relatorio-uso.csv";

  [[nodiscard]] Scope scope() const { return scope_; }
  [[nodiscard]] bool IsLoading() const { return loading_; }
  // The figures on the screen (none before the first successful read).
  [[nodiscard]] const report::UsageAggregator* Shown() const { return shown_.get(); }

 private:
  struct Read {
    std::unique_ptr<report::UsageAggregator> usage;
    bool records = true;  // reading the records, then the entries
  };
  void ResolveScope();
  void ReadPage(std::shared_ptr<Read> read, ResourcePath after);
  void Finish(std::unique_ptr<report::UsageAggregator> usage);
  void Fail(const std::string& message);
  void Show();
  void DrawChart(const Ref<RectTransform>& container, const plot::BarChart& chart);
  void SetMessage(const std::string& text);
  // The dropdown's options from the clients the last read found, keeping the one chosen.
  void FillClients();
  void CloseTheGapOf(SceneObject& hidden);
  [[nodiscard]] std::optional<std::string> ChosenClient() const;

  std::shared_ptr<DocumentStore> documents_;
  Scope scope_ = Scope::Unknown;
  std::string ownClient_;
  bool loading_ = false;
  bool refreshWhenResolved_ = false;
  std::unique_ptr<report::UsageAggregator> shown_;
  std::vector<Ref<SceneObject>> drawn_;
};

}  // namespace quarvel
