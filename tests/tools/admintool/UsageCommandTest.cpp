/*
 * Checks the usage command from generated visits through to its table, CSV files and charts. The
 * fixture fills a fresh store through the command itself; the main test then recomputes the
 * figures from the stored documents with separate code and compares them with what the command
 * wrote. Other tests cover reports limited to one client, refused arguments, output paths that are
 * not plain files, and dates at the end of year 9999. CSV output is read back with a small parser
 * that undoes the quoting, and the quoting function is tested alone at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "admintool/AdminCommands.h"
#include "admintool/UsageCommand.h"
#include "platform/backend/factory/BackendFactory.h"
#include "records/SessionBackend.h"
#include "report/UsageCharts.h"
#include "report/UsageReport.h"
#include "support/TempFolder.h"
#include "tools/admintool/AdminTool.h"

namespace quarvel {
namespace {

// quarvel-admin in-process on a data folder of its own, with generated visits.
class UsageTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ten days from 2026-12-01 means up to 2026-12-10; later tests count on those ten days and on
    // the 3000 visits. The counts per client are not written down anywhere but recomputed from the
    // store.
    auto made = Run({"usage", "generate", "--visits", "3000", "--accounts", "12", "--clients", "3", "--days", "10",
                     "--from", "2026-12-01", "--seed", "7"});
    ASSERT_EQ(made.code, admintool::kOk) << made.err;
    generated_ = made.out;
  }

  AdminTool::Outcome Run(std::vector<std::string> args) const { return tool_.Run(std::move(args)); }
  std::filesystem::path File(const std::string& name) const { return tool_.Folder() / name; }

  // The same store, opened as the tool opens it.
  Backend Open() const {
    auto settings = LoadSettingsFile(tool_.Folder() / "settings.json");
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so do
    // not compile in a function that returns a Backend.
    EXPECT_TRUE(settings.Ok());
    auto opened = OpenBackend(settings.Value(), tool_.DataFolder(), SessionBackendOptions());
    EXPECT_TRUE(opened.Ok()) << (opened.Ok() ? "" : opened.GetError().message);
    return opened.Value().services;
  }

  AdminTool tool_{"quarvel-usage"};
  std::string generated_;
};

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// RFC 4180 records: CRLF between records, quoted fields with doubled quotes.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Starts with one empty record so that records.back() is valid from the first character on.
  std::vector<std::vector<std::string>> records(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one, and the index skips the second. This has to
      // be tested before the single quote, which ends the quoted part. Commas and CRLF in here are
      // plain data.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      records.back().push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      records.back().push_back(field);
      field.clear();
      // Opens the next record at once, so a text that ends in CRLF leaves an empty one at the
      // back: "a,b" and CRLF gives one record of two fields and one of none. The pop_back after
      // the loop relies on this; the text must end in CRLF. An empty text gives no records.
      records.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  records.pop_back();  // after the last CRLF
  return records;
}

// An entry whose times cannot be read still counts in visits and adds 0 minutes. In the per-day
// map only visits is filled.
struct Naive {
  std::int64_t visits = 0;
  std::int64_t minutes = 0;
};

// Figures per client recomputed straight from the stored documents, without the report's code.
std::map<std::string, Naive> Recompute(DocumentStore& store, std::map<std::string, Naive>* perDay = nullptr) {
  std::map<std::string, std::string> clientOf;
  auto records = store.Collection("user_sheets").Get();
  records.Wait();
  // Maps each account's document id to its client. An account without a client goes under the
  // empty name, and so does a visit whose account has no record, since the lookup below then
  // inserts an empty string.
  for (const auto& record : records.Result()) clientOf[record.Id()] = record.GetString("info.client").value_or("");
  std::map<std::string, Naive> perClient;
  ResourcePath after;
  while (true) {
    // Reads pages of 500, each starting after the last path of the one before; the empty path
    // starts at the beginning. A page with fewer than 500 ends the loop. If the total is a
    // multiple of 500, one more page comes back empty, and the break comes before back() is called
    // on it.
    auto page = store.ReadCollectionGroup("Horarios", after, 500);
    page.Wait();
    for (const auto& entry : page.Result()) {
      const auto& s = entry.Path().Segments();
      int d = 0, m = 0, y = 0;
      char tail = 0;
      // The trailing %c makes sscanf return 4 when something follows the year, so exactly 3 means
      // the segment ends there. The size is tested first, which keeps s[6] and s[1] in range.
      if (s.size() != 10 || std::sscanf(s[6].c_str(), "Data: %2d %2d %4d%c", &d, &m, &y, &tail) != 3) continue;
      using namespace std::chrono;
      // Drops days that have the right form but do not exist, such as 31 02 2026. Such an entry
      // counts neither as a visit nor in the minutes.
      if (!year_month_day{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}}.ok()) continue;
      auto clock = [&](const char* field) -> int {
        const auto text = entry.GetString(field);
        int h = -1, mi = -1;
        // Takes five characters up to 23:59 and gives minutes since midnight, 08:30 being 510. A
        // missing or unreadable field gives -1, which no valid time can give.
        if (!text || text->size() != 5 || std::sscanf(text->c_str(), "%2d:%2d", &h, &mi) != 2 || h > 23 || mi > 59)
          return -1;
        return h * 60 + mi;
      };
      const int open = clock("openApp");
      const int close = clock("closeApp");
      // Adding 1440 before the remainder carries a visit over midnight: 23:50 to 00:10 is 10 -
      // 1430 + 1440 = 20 minutes. Equal times give 0.
      const int minutes = open < 0 || close < 0 ? 0 : (close - open + 1440) % 1440;
      Naive& n = perClient[clientOf[s[1]]];
      ++n.visits;
      n.minutes += minutes;
      if (perDay) {
        char day[16];
        // The same form as the chart's category names, which are used as keys into this map.
        std::snprintf(day, sizeof day, "%04d-%02d-%02d", y, m, d);
        ++(*perDay)[day].visits;
      }
    }
    if (page.Result().Size() < 500) break;
    after = page.Result().Documents().back().Path();
  }
  return perClient;
}

TEST_F(UsageTool, TheTableTheCsvAndTheChartsGiveTheFiguresOfTheStoredRecords) {
  EXPECT_NE(generated_.find("generated 3000 visits"), std::string::npos) << generated_;
  auto report = Run({"usage", "--by", "client", "--csv", File("usage.csv").string(), "--chart-visits",
                     File("visits.svg").string(), "--chart-time", File("time.png").string(), "--chart-accounts",
                     File("accounts.png").string()});
  ASSERT_EQ(report.code, admintool::kOk) << report.err;
  // The broken entries are counted and named.
  EXPECT_NE(report.err.find("entries with an unreadable time"), std::string::npos) << report.err;
  EXPECT_NE(report.err.find("Data: 31 02 2026"), std::string::npos) << report.err;
  EXPECT_NE(report.out.find("total: 3000 visits"), std::string::npos) << report.out;

  Backend backend = Open();
  std::map<std::string, Naive> perDay;
  const std::map<std::string, Naive> expected = Recompute(*backend.documents, &perDay);
  const auto csv = ParseCsv(ReadFile(File("usage.csv")));
  // One row per client plus the header. With the sizes equal, finding each row's client in the
  // recomputed map and reaching 3000 in the sum leaves little room for a lost or repeated client.
  ASSERT_EQ(csv.size(), expected.size() + 1);
  EXPECT_EQ(csv[0], (std::vector<std::string>{"client", "visits", "timed_visits", "minutes", "accounts", "devices"}));
  std::int64_t visits = 0;
  for (std::size_t i = 1; i < csv.size(); ++i) {
    SCOPED_TRACE(csv[i][0]);
    auto it = expected.find(csv[i][0]);
    ASSERT_NE(it, expected.end());
    EXPECT_EQ(csv[i][1], std::to_string(it->second.visits));
    EXPECT_EQ(csv[i][3], std::to_string(it->second.minutes));
    // The printed table has the same row.
    EXPECT_NE(report.out.find(csv[i][0]), std::string::npos);
    visits += it->second.visits;
  }
  EXPECT_EQ(visits, 3000);

  // The charts are drawn from the same aggregation: every day of the range, its visits.
  report::UsageAggregator usage;
  ASSERT_TRUE(report::ReadUsage(*backend.documents, usage).Ok());
  const plot::BarChart chart = report::VisitsPerDayChart(usage, {});
  ASSERT_EQ(chart.categories.size(), 10u);
  for (std::size_t c = 0; c < chart.categories.size(); ++c) {
    double sum = 0;
    for (const auto& series : chart.series) sum += series.values[c];
    // The series of one day are added up, as the chart splits a day's visits among them. The
    // values are whole counts, so comparing doubles exactly is fine. A day missing from perDay is
    // inserted with 0 visits.
    EXPECT_EQ(sum, static_cast<double>(perDay[chart.categories[c]].visits)) << chart.categories[c];
  }
  // The eight bytes of the PNG signature. The same run also wrote an SVG, so the format follows
  // the file's extension.
  EXPECT_EQ(ReadFile(File("time.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(ReadFile(File("accounts.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
  const std::string svg = ReadFile(File("visits.svg"));
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(File("usage.csv.partial")));
}

TEST_F(UsageTool, AClientsReportHoldsOnlyThatClient) {
  auto report = Run({"usage", "--client", "OrtoSul", "--by", "client,account", "--csv", File("orto.csv").string(),
                     "--chart-accounts", File("orto.svg").string()});
  ASSERT_EQ(report.code, admintool::kOk) << report.err;
  const auto csv = ParseCsv(ReadFile(File("orto.csv")));
  ASSERT_GT(csv.size(), 1u);
  for (std::size_t i = 1; i < csv.size(); ++i) {
    EXPECT_EQ(csv[i][0], "OrtoSul");
    EXPECT_NE(csv[i][1].find("@ortosul.example"), std::string::npos) << csv[i][1];
  }
  // The error text is searched too: it names broken entries, and one from another client must not
  // show up in this report.
  for (const std::string* text : {&report.out, &report.err}) {
    EXPECT_EQ(text->find("clinicavitta"), std::string::npos) << *text;
    EXPECT_EQ(text->find("ClinicaGerada"), std::string::npos) << *text;
  }
  const std::string svg = ReadFile(File("orto.svg"));
  EXPECT_EQ(svg.find("clinicavitta"), std::string::npos);
}

TEST_F(UsageTool, BadInputGivesExitCodeTwoAndWritesNothing) {
  // The ranges sit on the limits: 2006-12-31 to 2026-12-31, with both ends counted, is one day
  // over twenty years, and two days from 9999-12-31 would reach the year 10000.
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } kCases[] = {
      {"reversed range", {"--from", "2026-12-10", "--to", "2026-12-01"}, "reversed"},
      {"unparsable day", {"--from", "10/12/2026"}, "takes a day"},
      {"impossible day", {"--to", "2026-02-30"}, "takes a day"},
      {"unknown client", {"--client", "Ninguem"}, "unknown client \"Ninguem\""},
      {"unknown module", {"--module", "Mao"}, "unknown module"},
      {"unknown grouping", {"--by", "client,weekday"}, "unknown grouping"},
      {"chart of another format", {"--chart-time", "time.jpg"}, ".png or .svg"},
      {"option without value", {"--client"}, "needs a value"},
      {"generate with a bad count", {"generate", "--visits", "-5"}, "whole number"},
      {"a range of millennia",
       {"--from", "0001-01-01", "--to", "9999-12-31"},
       "the range 0001-01-01 to 9999-12-31 is longer than 20 years; narrow it with --from and --to"},
      {"a day over twenty years", {"--from", "2006-12-31", "--to", "2026-12-31"}, "longer than 20 years"},
      {"generate from the last day", {"generate", "--from", "9999-12-31"}, "the 30 days from 9999-12-31 run past"},
      {"generate past the last day", {"generate", "--days", "2", "--from", "9999-12-31"}, "run past 9999-12-31"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"usage"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Report cases also get two output files, so that a refused command has something it could
    // have written. For the case that ends in --client, the next argument is then --csv, which
    // must not be taken as the client's name.
    if (c.args[0] != "generate") {
      for (const char* extra : {"--csv", "bad.csv", "--chart-visits", "bad.png"}) args.push_back(extra);
      for (std::string& arg : args) {
        if (arg == "bad.csv" || arg == "bad.png") arg = File(arg).string();
      }
    }
    auto outcome = Run(args);
    EXPECT_EQ(outcome.code, admintool::kUsage);
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(File("bad.csv")));
    EXPECT_FALSE(std::filesystem::exists(File("bad.png")));
  }
}

TEST_F(UsageTool, ReportFilesFollowNoPlantedLinkAndReplaceNothingButFiles) {
  namespace fs = std::filesystem;
  // A link planted where the writer once put its temporary file: the report must not go there.
  std::ofstream(File("victim")) << "keep me";
  for (const char* name : {"usage.csv.partial", "visits.svg.partial", "time.png.partial"})
    fs::create_symlink(File("victim"), File(name));
  auto written = Run({"usage", "--csv", File("usage.csv").string(), "--chart-visits", File("visits.svg").string(),
                      "--chart-time", File("time.png").string()});
  ASSERT_EQ(written.code, admintool::kOk) << written.err;
  EXPECT_EQ(ReadFile(File("victim")), "keep me");
  EXPECT_EQ(ReadFile(File("usage.csv")).rfind("client,module,", 0), 0u);
  EXPECT_NE(ReadFile(File("visits.svg")).find("<svg"), std::string::npos);

  // Targets that are not files are refused and left as they were, with no temporary beside them.
  const struct {
    const char* name;
    const char* option;
    const char* file;
    // plant puts the odd target in place and unchanged tells whether it is still the same thing.
    // Opening the FIFO for writing would normally block, as nobody reads from it, so the refusal
    // has to come before that. The link is checked itself, not the device it leads to.
    std::function<void(const fs::path&)> plant;
    std::function<bool(const fs::path&)> unchanged;
  } kCases[] = {
      {"csv onto a FIFO", "--csv", "fifo.csv", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       [](const fs::path& p) { return fs::is_fifo(p); }},
      {"chart onto a folder", "--chart-visits", "folder.png", [](const fs::path& p) { fs::create_directory(p); },
       [](const fs::path& p) { return fs::is_directory(p) && fs::is_empty(p); }},
      {"csv onto a link to a device", "--csv", "null.csv",
       [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
       [](const fs::path& p) { return fs::is_symlink(p) && fs::read_symlink(p) == "/dev/null"; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path target = File(c.file);
    c.plant(target);
    // Counted after planting. Comparing the number of entries finds a leftover temporary file
    // whatever its name.
    std::size_t before = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(tool_.Folder())) ++before;
    auto refused = Run({"usage", c.option, target.string()});
    // The arguments are well formed here, so the exit code is that of a failed run and not kUsage.
    EXPECT_EQ(refused.code, admintool::kFailed);
    EXPECT_NE(refused.err.find(target.string()), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("not a file"), std::string::npos) << refused.err;
    EXPECT_TRUE(c.unchanged(target));
    std::size_t after = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(tool_.Folder())) ++after;
    EXPECT_EQ(after, before);
  }
}

TEST_F(UsageTool, VisitsGeneratedAtTheEndOfTheCalendarKeepTheirDaysAndStrayDaysFillNoGap) {
  // The last days a four-digit year takes; their dates overflowed a nanosecond clock before.
  auto made = Run({"usage", "generate", "--visits", "310", "--days", "31", "--from", "9999-12-01", "--seed", "3"});
  ASSERT_EQ(made.code, admintool::kOk) << made.err;
  // The visits from SetUp are still in the store, so a total of 310 also shows that the range
  // keeps the 2026 days out.
  auto december = Run({"usage", "--from", "9999-12-01", "--to", "9999-12-31", "--by", "day"});
  ASSERT_EQ(december.code, admintool::kOk) << december.err;
  EXPECT_NE(december.out.find("9999-12-01"), std::string::npos) << december.out;
  EXPECT_NE(december.out.find("9999-12-31"), std::string::npos) << december.out;
  EXPECT_NE(december.out.find("total: 310 visits"), std::string::npos) << december.out;

  // No range: from 2026 to 9999, only the days with visits, and a word on why.
  auto all = Run({"usage", "--by", "day", "--csv", File("days.csv").string()});
  ASSERT_EQ(all.code, admintool::kOk) << all.err;
  EXPECT_NE(all.err.find("more than 20 years"), std::string::npos) << all.err;
  // 42 rows: the header, the ten days of SetUp and the 31 of December 9999. This needs at least
  // one visit on each of those days. A span this long is refused when asked for with --from and
  // --to, but without them the report goes through and leaves out the empty days.
  EXPECT_EQ(ParseCsv(ReadFile(File("days.csv"))).size(), 1 + 10 + 31u) << "the header and the days with visits";
}

TEST(CsvField, QuotesWhatRfc4180AsksToQuote) {
  // A comma, a quote, a line break or a leading space puts the field in quotes, and quotes within
  // it are doubled. Accented letters alone do not, and an empty text stays empty rather than
  // becoming a pair of quotes.
  const struct {
    const char* text;
    const char* field;
  } kCases[] = {
      {"OrtoSul", "OrtoSul"},
      {"Clínica São Luís", "Clínica São Luís"},  // UTF-8 passes as it is
      {"A, B", "\"A, B\""},
      {"diz \"oi\"", "\"diz \"\"oi\"\"\""},
      {"linha\r\nnova", "\"linha\r\nnova\""},
      {" espaço", "\" espaço\""},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(admintool::CsvField(c.text), c.field) << c.text;
}

}  // namespace
}  // namespace quarvel
