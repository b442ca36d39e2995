/*
 * Reshapes the aggregator's grouped rows into categories and series for bar charts. The two module
 * charts take their module order from Shown, and each builder adds a value for every category it
 * adds, because the two are matched by position.
 */
#include "report/UsageCharts.h"

#include <algorithm>
#include <map>

namespace quarvel::report {

namespace {

// The modules to show: the listed ones, then those of the data that are not listed.
ModuleNames Shown(const UsageAggregator& usage, const ModuleNames& modules) {
  ModuleNames shown = modules;
  for (const auto& row : usage.Table({Dimension::Module})) {
    const std::string& key = row.keys[0];
    // An unlisted module has no display name, so its key serves as both.
    if (std::none_of(shown.begin(), shown.end(), [&](const auto& m) { return m.first == key; }))
      shown.emplace_back(key, key);
  }
  return shown;
}

}  // namespace

plot::BarChart VisitsPerDayChart(const UsageAggregator& usage, const ModuleNames& modules) {
  plot::BarChart chart{"Visitas por dia e módulo", "visitas", {}, {}, plot::Layout::Stacked};
  const ModuleNames shown = Shown(usage, modules);
  // All series exist before the first day is read, so that each new day can add a zero to every
  // one of them.
  for (const auto& [key, name] : shown) chart.series.push_back({name, {}});
  std::map<std::string, std::size_t> seriesOf;
  for (std::size_t i = 0; i < shown.size(); ++i) seriesOf[shown[i].first] = i;
  for (const auto& row : usage.Table({Dimension::Day, Dimension::Module})) {
    // Table sorts by day first, so a new day shows up as a change from the last category.
    if (chart.categories.empty() || chart.categories.back() != row.keys[0]) {
      chart.categories.push_back(row.keys[0]);
      for (auto& series : chart.series) series.values.push_back(0.0);
    }
    // A day without visits arrives as one row with "-" for the module. No series has that key, so
    // the zeros just added remain.
    auto it = seriesOf.find(row.keys[1]);
    if (it != seriesOf.end()) chart.series[it->second].values.back() += static_cast<double>(row.figures.visits);
  }
  return chart;
}

plot::BarChart TimeInModuleChart(const UsageAggregator& usage, const ModuleNames& modules) {
  plot::BarChart chart{"Tempo em cada módulo", "horas", {}, {{"horas", {}}}, plot::Layout::Stacked};
  std::map<std::string, Figures> byModule;
  // Indexed by key, since the rows come in key order while the chart follows the order of Shown.
  for (const auto& row : usage.Table({Dimension::Module})) byModule[row.keys[0]] = row.figures;
  for (const auto& [key, name] : Shown(usage, modules)) {
    chart.categories.push_back(name);
    auto it = byModule.find(key);
    // A listed module without visits still gets a bar of 0.0; 90 minutes become 1.5 hours.
    chart.series[0].values.push_back(it == byModule.end() ? 0.0 : static_cast<double>(it->second.minutes) / 60.0);
  }
  return chart;
}

plot::BarChart TopAccountsChart(const UsageAggregator& usage, std::size_t count) {
  plot::BarChart chart{"Contas com mais visitas", "visitas", {}, {{"visitas", {}}}, plot::Layout::Horizontal};
  std::vector<UsageRow> rows = usage.Table({Dimension::Account});
  // Most visits first; ties by account, so the chart does not depend on the read order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const UsageRow& a, const UsageRow& b) { return a.figures.visits > b.figures.visits; });
  // Cut after sorting, so the accounts left out are those with the fewest visits.
  if (rows.size() > count) rows.resize(count);
  for (const auto& row : rows) {
    chart.categories.push_back(row.keys[0]);
    chart.series[0].values.push_back(static_cast<double>(row.figures.visits));
  }
  return chart;
}

}  // namespace quarvel::report
