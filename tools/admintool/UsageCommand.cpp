/*
 * Answers the usage command in two ways: it reports on stored visits, or with "generate" as first
 * word it writes demo visits. A report parses its options into UsageOptions, reads the store once
 * into a UsageAggregator, and derives the printed table, the totals, the CSV and the charts from
 * that aggregate. Problems found in the records go to err as warnings and don't stop the report.
 * CheckUsageArguments uses the same parsers without a store, so a command line can be checked
 * before a backend is opened.
 */
#include "admintool/UsageCommand.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include "admintool/VisitGenerator.h"
#include "platform/core/SafeFiles.h"
#include "platform/plot/Chart.h"
#include "records/UserUtils.h"
#include "report/UsageCharts.h"
#include "report/UsageReport.h"

namespace quarvel::admintool {

namespace {

// These repeat the values of kOk, kFailed and kUsage in AdminCommands.h and must stay equal to
// them. Including that header here would make kOk and kFailed ambiguous.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kBadInput = 2;

struct ChartRequest {
  std::string kind;  // "visits", "time", "accounts"
  std::filesystem::path file;
  plot::ImageFormat format = plot::ImageFormat::Png;
};

// What a report run was asked for. Without --by the grouping is client, then module; an unset csv
// means no file, and charts keep the order of the command line.
struct UsageOptions {
  report::UsageFilter filter;
  std::vector<report::Dimension> groupBy{report::Dimension::Client, report::Dimension::Module};
  std::optional<std::filesystem::path> csv;
  std::vector<ChartRequest> charts;
};

// Ends both the error for a range given too long and the warning for stored records that span too
// long, so it starts with its own semicolon.
constexpr const char* kNarrowRange = "; narrow it with --from and --to";

Error Bad(const std::string& message) { return Error(errc::kInvalidArgument, message); }

// Accepts the whole text or nothing: "12" gives 12, while "", "12x", "+5", "-5" and a number too
// large for 64 bits all give nullopt.
std::optional<std::int64_t> Count(const std::string& text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// Reads option and value pairs from index 0, as a report has no subcommand word. All checks that
// need no stored data happen here, including the image format of each chart file.
Result<UsageOptions> ParseReport(const std::vector<std::string>& a) {
  UsageOptions options;
  for (std::size_t i = 0; i < a.size(); i += 2) {
    const std::string& option = a[i];
    // A following word that starts with -- counts as a missing value, so --csv --by day is refused
    // instead of writing a file named --by.
    if (i + 1 >= a.size() || a[i + 1].rfind("--", 0) == 0) return Bad("\"" + option + "\" needs a value");
    const std::string& value = a[i + 1];
    if (option == "--from" || option == "--to") {
      auto day = report::ParseIsoDay(value);
      if (!day) return Bad(option + " takes a day like 2026-12-24, not \"" + value + "\"");
      (option == "--from" ? options.filter.from : options.filter.to) = day;
    } else if (option == "--client") {
      options.filter.client = value;
    } else if (option == "--account") {
      options.filter.account = value;
    } else if (option == "--module") {
      if (!UserUtils::GetModuleNameDictionary().ContainsKey(value)) return Bad("unknown module \"" + value + "\"");
      options.filter.module = value;
    } else if (option == "--by") {
      // Drops the default grouping, and that of an earlier --by, so the last list given is the one
      // used.
      options.groupBy.clear();
      std::stringstream names(value);
      std::string name;
      while (std::getline(names, name, ',')) {
        auto dimension = report::ParseDimension(name);
        if (!dimension) return Bad("unknown grouping \"" + name + "\"");
        options.groupBy.push_back(*dimension);
      }
      // Reached with an empty list when the value is an empty string, as getline then yields no
      // name. A trailing comma, as in "client,", adds no name either.
      if (options.groupBy.empty()) return Bad("--by needs at least one grouping");
    } else if (option == "--csv") {
      options.csv = value;
    } else if (option == "--chart-visits" || option == "--chart-time" || option == "--chart-accounts") {
      auto format = plot::FormatOf(value);
      if (!format.Ok()) return format.GetError();
      // Skips the 8 characters of "--chart-", so --chart-time is stored as kind "time", which
      // RunUsageCommand compares against. Each chart option adds an entry, so one kind can be
      // drawn to several files.
      options.charts.push_back({option.substr(8), value, format.Value()});
    } else {
      return Bad("unknown option \"" + option + "\"");
    }
  }
  // Comes before the length check, so CheckDayRange gets the days in order. Equal days pass and
  // mean a range of one day.
  if (options.filter.from && options.filter.to && *options.filter.from > *options.filter.to) {
    return Bad("the range is reversed: --from " + report::FormatIsoDay(*options.filter.from) + " is after --to " +
               report::FormatIsoDay(*options.filter.to));
  }
  // With one end open, the length is known only after the records are read; RunUsageCommand then
  // warns instead of refusing.
  if (options.filter.from && options.filter.to) {
    if (Status range = report::CheckDayRange(*options.filter.from, *options.filter.to); !range.Ok()) {
      return Bad(range.GetError().message + kNarrowRange);
    }
  }
  return options;
}

// Starts at index 1 because a[0] is still the word "generate". Options not given keep the defaults
// of VisitPlan.
Result<VisitPlan> ParseGenerate(const std::vector<std::string>& a) {
  VisitPlan plan;
  for (std::size_t i = 1; i < a.size(); i += 2) {
    const std::string& option = a[i];
    if (i + 1 >= a.size() || a[i + 1].rfind("--", 0) == 0) return Bad("\"" + option + "\" needs a value");
    const std::string& value = a[i + 1];
    if (option == "--from") {
      if (!report::ParseIsoDay(value)) return Bad("--from takes a day like 2026-11-01, not \"" + value + "\"");
      plan.firstDay = value;
      // The day is stored as text and must not reach the number parsing below.
      continue;
    }
    auto number = Count(value);
    if (!number) return Bad(option + " takes a whole number, not \"" + value + "\"");
    if (option == "--visits") {
      // No upper limit is set here; CheckVisitPlan judges the finished plan as a whole.
      plan.visits = *number;
    } else if (option == "--accounts" && *number >= 1 && *number <= 100000) {
      plan.accounts = static_cast<int>(*number);
    } else if (option == "--clients" && *number >= 1 && *number <= 1000) {
      plan.clients = static_cast<int>(*number);
    } else if (option == "--days" && *number >= 1 && *number <= 3660) {
      plan.days = static_cast<int>(*number);
    } else if (option == "--seed") {
      plan.seed = static_cast<std::uint64_t>(*number);
    } else {
      return Bad("unknown option or value out of range: " + option + " " + value);
    }
  }
  if (Status checked = CheckVisitPlan(plan); !checked.Ok()) return checked.GetError();
  return plan;
}

// One decimal, rounded: 90 minutes give "1.5" and 100 give "1.7".
std::string Hours(std::int64_t minutes) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << static_cast<double>(minutes) / 60.0;
  return text.str();
}

// Must list the same figures in the same order as FigureCells, as headers and cells are paired by
// position only.
const char* const kFigureColumns[] = {"visits", "timed_visits", "minutes", "accounts", "devices"};

std::vector<std::string> FigureCells(const report::Figures& f) {
  return {std::to_string(f.visits), std::to_string(f.timedVisits), std::to_string(f.minutes),
          std::to_string(f.accounts), std::to_string(f.devices)};
}

// UTF-8 aware width, so accented names line up.
std::size_t Width(const std::string& text) {
  std::size_t width = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and add nothing, so "João" has 5 bytes
  // but width 4. Each code point counts as one column.
  for (unsigned char c : text) width += (c & 0xC0) != 0x80;
  return width;
}

// Collects all lines as text before printing, since a column's width depends on its longest cell.
// Each row must carry one key per grouping, or its figures would shift to the wrong columns.
void PrintTable(std::ostream& out, const std::vector<report::Dimension>& groupBy,
                const std::vector<report::UsageRow>& rows, const report::Figures& totals) {
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> header;
  for (auto d : groupBy) header.emplace_back(report::DimensionName(d));
  for (const char* c : kFigureColumns) header.emplace_back(c);
  lines.push_back(header);
  for (const auto& row : rows) {
    std::vector<std::string> line = row.keys;
    for (auto& cell : FigureCells(row.figures)) line.push_back(cell);
    lines.push_back(std::move(line));
  }
  std::vector<std::string> total(groupBy.size(), "");
  // The label takes the first key column and the other key cells stay blank. With no grouping
  // there is no key column to hold it.
  if (!total.empty()) total[0] = "total";
  for (auto& cell : FigureCells(totals)) total.push_back(cell);
  lines.push_back(total);
  std::vector<std::size_t> widths(header.size(), 0);
  for (const auto& line : lines)
    for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], Width(line[c]));
  for (const auto& line : lines) {
    for (std::size_t c = 0; c < line.size(); ++c) {
      // For a column 6 wide, the key "abc" prints with three spaces after it and the figure "12"
      // with four before it.
      const std::string pad(widths[c] - Width(line[c]), ' ');
      // Keys to the left, figures to the right.
      out << (c < groupBy.size() ? line[c] + pad : pad + line[c]) << (c + 1 < line.size() ? "  " : "");
    }
    out << "\n";
  }
}

// Holds the header and the grouped rows but no total line, unlike the printed table. Returns the
// status of the file write.
Status WriteCsv(const std::filesystem::path& file, const std::vector<report::Dimension>& groupBy,
                const std::vector<report::UsageRow>& rows) {
  std::string csv;
  auto line = [&](const std::vector<std::string>& cells) {
    for (std::size_t c = 0; c < cells.size(); ++c) (csv += c ? "," : "") += CsvField(cells[c]);
    csv += "\r\n";
  };
  std::vector<std::string> header;
  for (auto d : groupBy) header.emplace_back(report::DimensionName(d));
  for (const char* c : kFigureColumns) header.emplace_back(c);
  line(header);
  for (const auto& row : rows) {
    std::vector<std::string> cells = row.keys;
    for (auto& cell : FigureCells(row.figures)) cells.push_back(cell);
    line(cells);
  }
  return WriteFileAtomically(file, csv);
}

// Silent when there are no problems. Otherwise each kind with a non-zero count adds its part to
// one line, and the example paths follow, one per line.
void Warn(std::ostream& err, const report::UsageProblems& problems) {
  if (problems.Total() == 0) return;
  err << "quarvel-admin: warning:";
  if (problems.malformedTime)
    err << " " << problems.malformedTime << " entries with an unreadable time (counted as visits without duration);";
  if (problems.unexpectedPath)
    err << " " << problems.unexpectedPath << " entries outside the usage layout or under an impossible date (skipped);";
  if (problems.unexpectedRecord)
    err << " " << problems.unexpectedRecord << " user records whose client is not text (read as without client);";
  err << " for example:\n";
  for (const auto& path : problems.examples) err << "  " << path << "\n";
}

// Returns kBadInput when the plan is refused, before the store is touched, and kFailed when
// generating the visits fails.
int Generate(const std::vector<std::string>& a, DocumentStore& store, std::ostream& out, std::ostream& err) {
  auto plan = ParseGenerate(a);
  if (!plan.Ok()) {
    err << "quarvel-admin: " << plan.GetError().message << "\n";
    return kBadInput;
  }
  auto made = GenerateVisits(store, plan.Value());
  if (!made.Ok()) {
    err << "quarvel-admin: " << made.GetError().message << "\n";
    return kFailed;
  }
  const GeneratedVisits& m = made.Value();
  out << "generated " << m.visits << " visits under " << m.counters << " counters (" << m.midnight
      << " across midnight, " << m.malformed << " with a broken time) and " << m.unexpected
      << " entries under an impossible date\n";
  return kOk;
}

}  // namespace

std::string UsageCommandHelp() {
  return "  usage [--from DAY] [--to DAY] [--client CLIENT] [--account EMAIL] [--module KEY]\n"
         "        [--by DIM,...] [--csv FILE] [--chart-visits|--chart-time|--chart-accounts FILE.png|.svg]\n"
         "                                         DAY: 2026-12-24 (UTC); DIM: client, account, module, day,\n"
         "                                         week, month, device, version (default client,module)\n"
         "  usage generate [--visits N] [--accounts N] [--clients N] [--days N] [--from DAY] [--seed N]\n"
         "                                         demo visits for the report\n";
}

// Lets other commands, such as the coil export, use the report's quoting without including its
// headers.
std::string CsvField(const std::string& text) { return report::CsvField(text); }

Status CheckUsageArguments(const std::vector<std::string>& a) {
  if (!a.empty() && a[0] == "generate") {
    auto plan = ParseGenerate(a);
    return plan.Ok() ? OkStatus() : Status(plan.GetError());
  }
  auto options = ParseReport(a);
  return options.Ok() ? OkStatus() : Status(options.GetError());
}

// Exit code 2 covers bad options and an unknown client, 1 a failed read or write. Output already
// printed or written stays when a later step fails.
int RunUsageCommand(const std::vector<std::string>& a, DocumentStore& store, std::ostream& out, std::ostream& err) {
  if (!a.empty() && a[0] == "generate") return Generate(a, store, out, err);
  auto parsed = ParseReport(a);
  if (!parsed.Ok()) {
    err << "quarvel-admin: " << parsed.GetError().message << "\n";
    return kBadInput;
  }
  const UsageOptions& options = parsed.Value();
  report::UsageAggregator usage(options.filter);
  if (Status s = report::ReadUsage(store, usage); !s.Ok()) {
    err << "quarvel-admin: " << s.GetError().message << "\n";
    return kFailed;
  }
  // Can only be checked after reading, since the valid names come from the records. A mistyped
  // client thus gets a list of known names and not an empty table.
  if (options.filter.client && !usage.KnowsClient(*options.filter.client)) {
    err << "quarvel-admin: unknown client \"" << *options.filter.client << "\"; the records name:";
    for (const auto& client : usage.Clients()) err << " " << client;
    err << "\n";
    return kBadInput;
  }
  // An open end takes the first or last stored day, which a stray record can put centuries away.
  if (auto range = usage.DayRange(); range && !report::CheckDayRange(range->first, range->second).Ok()) {
    err << "quarvel-admin: warning: the records run from " << report::FormatIsoDay(range->first) << " to "
        << report::FormatIsoDay(range->second)
        << ", more than 20 years: days, weeks and months without visits are left out" << kNarrowRange << "\n";
  }
  Warn(err, usage.Problems());
  // The table, the totals and the charts all come from the filtered aggregate, so extra outputs
  // need no further read of the store.
  const std::vector<report::UsageRow> rows = usage.Table(options.groupBy);
  const report::Figures totals = usage.Totals();
  PrintTable(out, options.groupBy, rows, totals);
  out << "total: " << totals.visits << " visits, " << Hours(totals.minutes) << " h in modules over "
      << totals.timedVisits << " timed visits, " << totals.accounts << " accounts, " << totals.devices << " devices\n";
  // The table is already on out at this point, so a failed write costs only the files.
  if (options.csv) {
    if (Status s = WriteCsv(*options.csv, options.groupBy, rows); !s.Ok()) {
      err << "quarvel-admin: " << s.GetError().message << "\n";
      return kFailed;
    }
    out << "wrote " << options.csv->string() << "\n";
  }
  report::ModuleNames modules;
  for (const auto& [key, name] : UserUtils::GetModuleNameDictionary()) modules.emplace_back(key, name);
  for (const auto& chart : options.charts) {
    // The last branch stands for "accounts", as ParseReport stores no other kind. Charts are drawn
    // and written one at a time, and the first failure skips those that remain.
    const plot::BarChart drawn = chart.kind == "visits" ? report::VisitsPerDayChart(usage, modules)
                                 : chart.kind == "time" ? report::TimeInModuleChart(usage, modules)
                                                        : report::TopAccountsChart(usage);
    if (Status s = plot::WriteChart(drawn, chart.file, chart.format); !s.Ok()) {
      err << "quarvel-admin: " << s.GetError().message << "\n";
      return kFailed;
    }
    out << "wrote " << chart.file.string() << "\n";
  }
  return kOk;
}

}  // namespace quarvel::admintool
