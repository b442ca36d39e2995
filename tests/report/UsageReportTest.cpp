/*
 * Checks the report's parsing, reading, adding up and charts on a store small enough to work out
 * by hand. The first test needs no store and covers days, clock times and periods. The others use
 * a fixture that writes client records and visit entries, whose paths carry the account, device,
 * version, day and module. ReadUsage feeds the store into a UsageAggregator, and the totals,
 * tables, problems and charts taken from it are compared with literal figures or with a second way
 * of reading.
 */
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/faults/Faults.h"
#include "platform/backend/local/LocalFixture.h"
#include "report/UsageCharts.h"
#include "report/UsageReport.h"

namespace quarvel::report {
namespace {

using testing::Await;

TEST(UsageTexts, ParseDaysAndTimesAndNamePeriods) {
  EXPECT_EQ(FormatIsoDay(*ParseIsoDay("2026-12-24")), "2026-12-24");
  // Stored days are written day first, with blanks and a "Data: " prefix; both forms must parse to
  // the same day.
  EXPECT_EQ(ParseStoredDay("Data: 24 12 2026"), ParseIsoDay("2026-12-24"));
  EXPECT_EQ(ParseStoredDay("Data: 29 02 2024"), ParseIsoDay("2024-02-29"));
  // Days that do not exist, a missing leading zero, another order, an empty text and a trailing
  // character: the whole text has to match.
  for (const char* bad : {"2026-02-30", "2026-13-01", "2026-1-01", "24/12/2026", "", "2026-12-24x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseIsoDay(bad));
  }
  for (const char* bad : {"Data: 31 02 2026", "Data: 24-12-2026", "24 12 2026", "Data: 24 12 26"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseStoredDay(bad));
  }
  // Times are minutes since midnight, from 0 to 1439.
  EXPECT_EQ(ParseClock("00:00"), 0);
  EXPECT_EQ(ParseClock("23:59"), 23 * 60 + 59);
  // Hours need two digits and stop at 23, minutes stop at 59, and neither a leading blank nor a
  // sign is skipped.
  for (const char* bad : {"24:00", "12:60", "7:30", "07h30", "", " 07:30", "-1:30"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseClock(bad));
  }
  EXPECT_EQ(VisitMinutes(10 * 60, 10 * 60 + 25), 25);
  // 23:50 is minute 1430 and 00:10 is minute 10. The end lies before the start, so a day is added:
  // 10 + 1440 - 1430 = 20.
  EXPECT_EQ(VisitMinutes(23 * 60 + 50, 10), 20);  // across midnight
  // Equal times mean no minutes, not a full day.
  EXPECT_EQ(VisitMinutes(600, 600), 0);

  // An ISO week belongs to the year of its Thursday. Sunday 2027-01-03 closes the week whose
  // Thursday is 2026-12-31, hence 2026-W53, while Monday 2024-12-30 opens the week of Thursday
  // 2025-01-02, hence 2025-W01.
  const struct {
    const char* day;
    const char* week;
  } kWeeks[] = {
      {"2026-12-24", "2026-W52"}, {"2026-12-31", "2026-W53"}, {"2027-01-03", "2026-W53"},
      {"2027-01-04", "2027-W01"}, {"2024-12-30", "2025-W01"}, {"2021-01-03", "2020-W53"},
  };
  for (const auto& c : kWeeks) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(IsoWeek(*ParseIsoDay(c.day)), c.week);
  }
  // Months follow the calendar year, so this day is in 2027-01 although its week is 2026-W53.
  EXPECT_EQ(IsoMonth(*ParseIsoDay("2027-01-03")), "2027-01");
}

// A small store: two clients, an account without a record, a visit across midnight, broken
// times, and entries outside the layout.
class UsageStore : public ::testing::Test {
 protected:
  // The expected numbers in the tests below are sums over these entries, so a change here changes
  // nearly all of them.
  void SetUp() override {
    Record("ana@vitta.example", Value("ClinicaVitta"));
    Record("bia@vitta.example", Value("ClinicaVitta"));
    Record("caio@orto.example", Value("OrtoSul"));
    Record("odd@orto.example", Value(3));  // a client that is not text
    Entry("ana@vitta.example", "Android", "24 12 2026", "Pe", "0", {{"openApp", "10:00"}, {"closeApp", "10:30"}});
    // Across midnight: 20 minutes, counted under the day in the path, the 24th.
    Entry("ana@vitta.example", "Android", "24 12 2026", "Pe", "1", {{"openApp", "23:50"}, {"closeApp", "00:10"}});
    // Has no closing time, so it counts as a visit but adds no minutes.
    Entry("ana@vitta.example", "Android", "26 12 2026", "ColunaLombar", "0", {{"openApp", "09:00"}});
    Entry("bia@vitta.example", "iOS", "24 12 2026", "Pe", "0", {{"openApp", "11:00"}, {"closeApp", "11:05"}});
    Entry("caio@orto.example", "Windows", "25 12 2026", "Pe", "0", {{"openApp", "08:00"}, {"closeApp", "09:00"}});
    // The times are good but the day does not exist, so the entry is skipped whole and its hour is
    // missing from the totals.
    Entry("caio@orto.example", "Windows", "31 02 2026", "Pe", "0", {{"openApp", "08:00"}, {"closeApp", "09:00"}});
    // This account has no record under user_sheets, so its visit falls to the group without a
    // client.
    Entry("semregistro@x.example", "Android", "25 12 2026", "Pe", "0", {{"openApp", "08:00"}, {"closeApp", "08:02"}});
    // Lacks the device, version, day and module parts of the path, yet lies in a collection named
    // Horarios and so is met by the collection group read.
    Set("user_access/caio@orto.example/Horarios/0", {{"openApp", "08:00"}});
  }

  void Set(const std::string& path, FieldMap fields) {
    ASSERT_TRUE(Await(Store().Document(path).Set(std::move(fields))).IsCompletedSuccessfully());
  }
  void Record(const std::string& email, Value client) {
    Set("user_sheets/" + email, {{"info", Value{{"client", std::move(client)}, {"role", 2}}}});
  }
  // Writes one visit, for example at user_access/EMAIL/Android/Android 13/Phone/Versao:
  // 1.5.0/Data: 24 12 2026/Pe/Horarios/0. Device and version depend on the family alone, so
  // accounts on the same family share one device. Two visits of an account to the same module on
  // the same day need different ids, or they name the same document.
  void Entry(const std::string& email, const std::string& family, const std::string& date, const std::string& module,
             const std::string& id, FieldMap fields) {
    Set("user_access/" + email + "/" + family + "/" + family + " 13/Phone/Versao: 1.5.0/Data: " + date + "/" + module +
            "/Horarios/" + id,
        std::move(fields));
  }
  DocumentStore& Store() { return *local_.Services().documents; }

  // The default page size takes the whole fixture in one page. A failure is reported with EXPECT
  // because the ASSERT macros cannot be used in a function that returns a value.
  UsageAggregator Read(UsageFilter filter = {}, std::size_t pageSize = 4096) {
    UsageAggregator usage(std::move(filter));
    const Status read = ReadUsage(Store(), usage, pageSize);
    EXPECT_TRUE(read.Ok()) << (read.Ok() ? "" : read.GetError().message);
    return usage;
  }

  testing::LocalFixture local_;
};

TEST_F(UsageStore, CountsVisitsTimeAccountsAndDevicesAndNamesWhatItCouldNotRead) {
  const UsageAggregator usage = Read();
  // Seven entries in the layout under a real date; the one of 31 February and the one outside
  // the layout are skipped and named.
  EXPECT_EQ(usage.Totals(), (Figures{6, 5, 30 + 20 + 5 + 60 + 2, 4, 3}));
  EXPECT_EQ(usage.Problems().unexpectedPath, 2);
  EXPECT_EQ(usage.Problems().malformedTime, 1);
  EXPECT_EQ(usage.Problems().unexpectedRecord, 1);
  // Two paths, one time and one record: each problem counted above has left one example.
  ASSERT_EQ(usage.Problems().examples.size(), 4u);

  // Rows come in key order, and the bracket puts the group without a client before the letters.
  EXPECT_EQ(usage.Table({Dimension::Client}), (std::vector<UsageRow>{{{"(sem cliente)"}, {1, 1, 2, 1, 1}},
                                                                     {{"ClinicaVitta"}, {4, 3, 55, 2, 2}},
                                                                     {{"OrtoSul"}, {1, 1, 60, 1, 1}}}));
  // On the 24th, 30 + 20 + 5 minutes in three visits by two accounts; on the 25th, 60 + 2. The
  // visit that ran past midnight is not split between days.
  EXPECT_EQ(usage.Table({Dimension::Day, Dimension::Module}),
            (std::vector<UsageRow>{{{"2026-12-24", "Pe"}, {3, 3, 55, 2, 2}},
                                   {{"2026-12-25", "Pe"}, {2, 2, 62, 2, 2}},
                                   {{"2026-12-26", "ColunaLombar"}, {1, 0, 0, 1, 1}}}));
  EXPECT_EQ(usage.Table({Dimension::DeviceFamily}).size(), 3u);
  EXPECT_EQ(usage.Table({Dimension::Month}), (std::vector<UsageRow>{{{"2026-12"}, {6, 5, 117, 4, 3}}}));
}

TEST_F(UsageStore, FiltersByDaysClientAccountAndModule) {
  // The filter's fields are first day, last day, client, account and module, in that order. Both
  // days are inclusive, an empty field does not restrict, and the conditions apply together, so a
  // client combined with another client's account gives nothing.
  const struct {
    const char* name;
    UsageFilter filter;
    std::int64_t visits;
    std::int64_t minutes;
  } kCases[] = {
      {"one day", {ParseIsoDay("2026-12-24"), ParseIsoDay("2026-12-24"), {}, {}, {}}, 3, 55},
      {"from a day on", {ParseIsoDay("2026-12-25"), {}, {}, {}, {}}, 3, 62},
      {"a client", {{}, {}, "ClinicaVitta", {}, {}}, 4, 55},
      {"an account", {{}, {}, {}, "caio@orto.example", {}}, 1, 60},
      {"a module", {{}, {}, {}, {}, "ColunaLombar"}, 1, 0},
      {"a client and another client's account", {{}, {}, "OrtoSul", "ana@vitta.example", {}}, 0, 0},
      {"the accounts without a client", {{}, {}, kNoClient, {}, {}}, 1, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Figures totals = Read(c.filter).Totals();
    EXPECT_EQ(totals.visits, c.visits);
    EXPECT_EQ(totals.minutes, c.minutes);
  }
}

TEST_F(UsageStore, AClientsReportHoldsNothingOfAnotherClient) {
  const struct {
    const char* client;
    const char* own;    // what every account of its report contains
    const char* other;  // what none of its texts contains
  } kCases[] = {{"OrtoSul", "@orto.", "vitta"}, {"ClinicaVitta", "@vitta.", "orto"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.client);
    const UsageAggregator usage = Read({{}, {}, c.client, {}, {}});
    for (auto dimension : {Dimension::Client, Dimension::Module, Dimension::Day, Dimension::DeviceFamily}) {
      for (const auto& row : usage.Table({dimension, Dimension::Account})) {
        // A dash is accepted as well, as a key that names no account.
        EXPECT_TRUE(row.keys[1].find(c.own) != std::string::npos || row.keys[1] == "-") << row.keys[1];
        if (dimension == Dimension::Client) {
          EXPECT_EQ(row.keys[0], c.client);
        }
      }
    }
    // A problem's path contains the account's email, so examples must be filtered like figures.
    // The OrtoSul account has a broken entry, and its path must not turn up in the report of
    // ClinicaVitta.
    for (const auto& path : usage.Problems().examples) EXPECT_EQ(path.find(c.other), std::string::npos) << path;
    for (const auto& account : TopAccountsChart(usage).categories) EXPECT_NE(account.find(c.own), std::string::npos);
  }
}

TEST_F(UsageStore, PagesOfAnySizeGiveTheSameFigures) {
  const UsageAggregator whole = Read();
  // With pages of one entry, a page boundary falls between every two neighbours. An entry lost or
  // read twice at a boundary would change the table or the problems.
  for (std::size_t pageSize : {1u, 2u, 3u}) {
    SCOPED_TRACE(pageSize);
    const UsageAggregator paged = Read({}, pageSize);
    EXPECT_EQ(paged.Table({Dimension::Account, Dimension::Day}), whole.Table({Dimension::Account, Dimension::Day}));
    EXPECT_EQ(paged.Problems(), whole.Problems());
  }
}

TEST_F(UsageStore, TheStoresFieldReadAndThePagedReadGiveTheSameReport) {
  // Besides the fixture's: times stored as other kinds or with a blank, and a path too short.
  Entry("ana@vitta.example", "Android", "24 12 2026", "Pe", "2", {{"openApp", 600}, {"closeApp", "10:30"}});
  Entry("ana@vitta.example", "Android", "24 12 2026", "Pe", "3", {{"openApp", Value{{"h", "10:00"}}}});
  Entry("bia@vitta.example", "iOS", "24 12 2026", "Pe", "1", {{"openApp", " 11:00"}, {"closeApp", "11:05"}});
  Entry("caio@orto.example", "Windows", "25 12 2026", "Pe", "1", {{"openApp", "08:00"}, {"closeApp", Value(true)}});
  Set("user_access/ana@vitta.example/Android/Pe/Horarios/0", {{"openApp", "08:00"}, {"closeApp", "09:00"}});
  // The fault decorator without faults: a store without a field read, so the report pages.
  Backend paged = WithFaults(local_.Services(), std::make_shared<FaultPlan>());
  // Makes sure that the two stores really take different ways; if both offered the field read, the
  // comparisons below would set one way against itself.
  ASSERT_NE(dynamic_cast<CollectionGroupFieldReader*>(&Store()), nullptr);
  ASSERT_EQ(dynamic_cast<CollectionGroupFieldReader*>(paged.documents.get()), nullptr);
  const struct {
    const char* name;
    UsageFilter filter;
  } kCases[] = {
      {"everything", {}},
      {"a day", {ParseIsoDay("2026-12-24"), ParseIsoDay("2026-12-24"), {}, {}, {}}},
      {"a client", {{}, {}, "ClinicaVitta", {}, {}}},
      {"an account", {{}, {}, {}, "caio@orto.example", {}}},
      {"a module", {{}, {}, {}, {}, "Pe"}},
      {"no client", {{}, {}, kNoClient, {}, {}}},
  };
  // The empty grouping has no key at all. The last one covers three dimensions at once, one of
  // them, the week, derived from the day.
  const std::vector<std::vector<Dimension>> kGroupings = {
      {},
      {Dimension::Client, Dimension::Module},
      {Dimension::Day, Dimension::Account},
      {Dimension::Week, Dimension::DeviceFamily, Dimension::AppVersion}};
  for (const auto& c : kCases) {
    for (std::size_t pageSize : {1u, 3u, 4096u}) {
      SCOPED_TRACE(std::string(c.name) + ", pages of " + std::to_string(pageSize));
      const UsageAggregator fields = Read(c.filter, pageSize);
      // A fresh aggregator for each read, because figures add up in it.
      UsageAggregator pages(c.filter);
      ASSERT_TRUE(ReadUsage(*paged.documents, pages, pageSize).Ok());
      for (const auto& grouping : kGroupings) EXPECT_EQ(fields.Table(grouping), pages.Table(grouping));
      EXPECT_EQ(fields.Problems(), pages.Problems());
    }
  }
  // One from the fixture plus the four entries added above. The entry that has a map as opening
  // time and no closing time counts once; the short path has good times and is not among them.
  EXPECT_EQ(Read().Problems().malformedTime, 5) << "the times that are not text or not a clock";
}

TEST_F(UsageStore, AFailedReadIsReported) {
  // The store holds eight entries under Horarios, so pages of three make three reads, 3 + 3 + 2,
  // and the failure falls on the first, the middle and the last of them.
  for (int nth : {1, 2, 3}) {
    SCOPED_TRACE(nth);
    auto plan = std::make_shared<FaultPlan>();
    plan->Fault(BackendOperation::ReadCollectionGroup, nth, static_cast<int>(DocumentError::Unavailable));
    Backend faulty = WithFaults(local_.Services(), plan);
    UsageAggregator usage;
    const Status read = ReadUsage(*faulty.documents, usage, 3);
    ASSERT_FALSE(read.Ok());
    EXPECT_EQ(read.GetError().code, static_cast<int>(DocumentError::Unavailable));
  }
}

TEST_F(UsageStore, ChartsShowEveryDayAndModuleWithZerosWhereNothingHappened) {
  // The range starts a day before the first visit and ends a day after the last, so both edges
  // must appear as empty categories.
  const UsageAggregator usage = Read({ParseIsoDay("2026-12-23"), ParseIsoDay("2026-12-27"), {}, {}, {}});
  const ModuleNames modules = {
      {"ColunaLombar", "Coluna Lombar"}, {"ManequimOralMenor", "Manequim Oral Menor"}, {"Pe", "Pé"}};
  const plot::BarChart perDay = VisitsPerDayChart(usage, modules);
  EXPECT_EQ(perDay.categories,
            (std::vector<std::string>{"2026-12-23", "2026-12-24", "2026-12-25", "2026-12-26", "2026-12-27"}));
  ASSERT_EQ(perDay.series.size(), 3u);
  // Series follow the order of the module names given, with one value for each day; the single
  // visit to this module is on the 26th.
  EXPECT_EQ(perDay.series[0], (plot::Series{"Coluna Lombar", {0, 0, 0, 1, 0}}));
  // A module nobody opened still gets its series, full of zeros.
  EXPECT_EQ(perDay.series[1], (plot::Series{"Manequim Oral Menor", {0, 0, 0, 0, 0}}));
  EXPECT_EQ(perDay.series[2], (plot::Series{"Pé", {0, 3, 2, 0, 0}}));

  const plot::BarChart time = TimeInModuleChart(usage, modules);
  EXPECT_EQ(time.categories, (std::vector<std::string>{"Coluna Lombar", "Manequim Oral Menor", "Pé"}));
  // In hours: 117 minutes are 1.95. Coluna Lombar stays at zero because its one visit has no
  // closing time.
  EXPECT_EQ(time.series[0].values, (std::vector<double>{0, 0, 117 / 60.0}));

  const plot::BarChart top = TopAccountsChart(usage, 2);
  // The first account leads with three visits. The other three have one each, and the tie goes to
  // the name that sorts first.
  EXPECT_EQ(top.categories, (std::vector<std::string>{"ana@vitta.example", "bia@vitta.example"}));
  EXPECT_EQ(top.series[0].values, (std::vector<double>{3, 1}));
}

TEST_F(UsageStore, ARangeOfCenturiesGivesRowsOnlyWhereVisitsFell) {
  // Stray records at both ends of the calendar; 3.65 million empty days were filled before.
  Entry("ana@vitta.example", "Android", "01 01 0001", "Pe", "0", {{"openApp", "10:00"}});
  Entry("ana@vitta.example", "Android", "31 12 9999", "Pe", "0", {{"openApp", "10:00"}});
  // Five rows are the fixture's three days plus the two stray ones. The last case is within the
  // limit, so each of its 7305 days gets a row: 20 times 365 plus five leap days.
  const struct {
    const char* name;
    UsageFilter filter;
    std::size_t dayRows;
  } kCases[] = {
      {"open ends reaching the stray records", {}, 5},
      {"the whole calendar", {ParseIsoDay("0001-01-01"), ParseIsoDay("9999-12-31"), {}, {}, {}}, 5},
      {"exactly the longest range, every day",
       {ParseIsoDay("2007-01-01"), ParseIsoDay("2026-12-31"), {}, {}, {}},
       static_cast<std::size_t>(kLongestRangeDays)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const UsageAggregator usage = Read(c.filter);
    EXPECT_EQ(usage.Table({Dimension::Day}).size(), c.dayRows);
    // No module names are needed for the days to appear as categories.
    EXPECT_EQ(VisitsPerDayChart(usage, {}).categories.size(), c.dayRows);
  }
  EXPECT_TRUE(CheckDayRange(*ParseIsoDay("2007-01-01"), *ParseIsoDay("2026-12-31")).Ok());
  // One day earlier than the accepted range above, which is enough to be refused.
  const Status tooLong = CheckDayRange(*ParseIsoDay("2006-12-31"), *ParseIsoDay("2026-12-31"));
  ASSERT_FALSE(tooLong.Ok());
  EXPECT_EQ(tooLong.GetError().message, "the range 2006-12-31 to 2026-12-31 is longer than 20 years");
}

}  // namespace
}  // namespace quarvel::report
