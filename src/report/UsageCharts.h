// The report's three charts as values: visits per day per module (stacked, every day of the
// range, empty ones as zero), time in each module, and the accounts with the most visits. The
// admin tool draws them to files and the administration panel with the engine's UI.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/plot/Chart.h"
#include "report/UsageReport.h"

namespace quarvel::report {

// Module keys with their display names, in the order the charts show them; modules found in
// the data but not listed follow, by key.
using ModuleNames = std::vector<std::pair<std::string, std::string>>;

[[nodiscard]] plot::BarChart VisitsPerDayChart(const UsageAggregator& usage, const ModuleNames& modules);
[[nodiscard]] plot::BarChart TimeInModuleChart(const UsageAggregator& usage, const ModuleNames& modules);
[[nodiscard]] plot::BarChart TopAccountsChart(const UsageAggregator& usage, std::size_t count = 10);

}  // namespace quarvel::report
