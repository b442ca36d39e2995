// The usage report: one aggregation over the stored visit entries (`user_access/.../Horarios/N`),
// joined with the clients of `user_sheets`, filtered by days, client, account and module, and
// rolled up by any of the report's dimensions. Scene-free values: the admin tool, the
// administration panel and the benchmark feed it pages of a collection-group read, so memory
// grows with the number of distinct (day, account, device, version, module) cells, never with
// the number of entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/backend/Documents.h"
#include "platform/core/Error.h"

namespace quarvel::report {

// A UTC calendar day as days since 1970-01-01.
using UtcDay = std::int32_t;

// "2026-12-24" (ISO 8601); none for anything else or a day that does not exist.
[[nodiscard]] std::optional<UtcDay> ParseIsoDay(std::string_view text);
[[nodiscard]] std::string FormatIsoDay(UtcDay day);
// A day as people here write it, "24/12/2026" (one-digit day and month too), or in ISO 8601;
// none for anything else or a day that does not exist.
[[nodiscard]] std::optional<UtcDay> ParseDay(std::string_view text);
// "24/12/2026".
[[nodiscard]] std::string FormatDay(UtcDay day);
// One CSV field: quoted (quotes doubled) when it holds a comma, a quote or a line break, or
// starts with a blank.
[[nodiscard]] std::string CsvField(const std::string& text);
// The stored date segment "Data: dd MM yyyy".
[[nodiscard]] std::optional<UtcDay> ParseStoredDay(std::string_view segment);
// Minutes since midnight of a stored "HH:mm" time.
[[nodiscard]] std::optional<int> ParseClock(std::string_view text);
// Minutes from the opening to the closing time; a closing earlier than the opening crossed
// midnight (a visit of a day or longer cannot be told from a shorter one).
[[nodiscard]] int VisitMinutes(int openMinutes, int closeMinutes);
// "2026-W52", the ISO 8601 week (weeks start on Monday; the week's Thursday names its year).
[[nodiscard]] std::string IsoWeek(UtcDay day);
// "2026-12".
[[nodiscard]] std::string IsoMonth(UtcDay day);

inline constexpr const char* kUsageCollection = "user_access";
inline constexpr const char* kEntriesCollection = "Horarios";
inline constexpr const char* kRecordsCollection = "user_sheets";
// How the report names the client of an account that has no record, or none in its record.
inline constexpr const char* kNoClient = "(sem cliente)";

enum class Dimension {
  Client = 0,
  Account = 1,
  Module = 2,
  Day = 3,
  Week = 4,
  Month = 5,
  DeviceFamily = 6,
  AppVersion = 7
};

// "client", "account", "module", "day", "week", "month", "device", "version".
[[nodiscard]] std::optional<Dimension> ParseDimension(std::string_view name);
[[nodiscard]] const char* DimensionName(Dimension dimension);

// The longest span of days a report covers, twenty years: a table or chart by period has a row
// for every day, week or month of it.
inline constexpr UtcDay kLongestRangeDays = 20 * 365 + 5;
// Whether `first`..`last` (inclusive) is at most kLongestRangeDays long; the error names both
// days and the bound.
[[nodiscard]] Status CheckDayRange(UtcDay first, UtcDay last);

struct UsageFilter {
  std::optional<UtcDay> from;  // first day, inclusive
  std::optional<UtcDay> to;    // last day, inclusive
  std::optional<std::string> client;
  std::optional<std::string> account;
  std::optional<std::string> module;
  bool operator==(const UsageFilter&) const = default;
};

struct Figures {
  std::int64_t visits = 0;
  std::int64_t timedVisits = 0;  // visits with both times readable
  std::int64_t minutes = 0;      // summed over the timed visits
  std::int64_t accounts = 0;     // distinct accounts
  std::int64_t devices = 0;      // distinct devices (system family, system and model)
  bool operator==(const Figures&) const = default;
};

struct UsageRow {
  std::vector<std::string> keys;  // one per grouping dimension
  Figures figures;
  bool operator==(const UsageRow&) const = default;
};

// Stored records that did not have the expected shape: counted, with the paths of the first few.
struct UsageProblems {
  std::int64_t unexpectedPath = 0;    // an entry outside the usage layout, or a bad date segment: skipped
  std::int64_t malformedTime = 0;     // a visit counted without duration
  std::int64_t unexpectedRecord = 0;  // a user record whose client is not text: treated as no client
  std::vector<std::string> examples;
  [[nodiscard]] std::int64_t Total() const { return unexpectedPath + malformedTime + unexpectedRecord; }
  bool operator==(const UsageProblems&) const = default;
};

class UsageAggregator {
 public:
  static constexpr std::size_t kExamples = 5;

  explicit UsageAggregator(UsageFilter filter = {}) : filter_(std::move(filter)) {}

  // First pass: the user records (documents of `user_sheets`), for each account's client.
  void AddRecords(const QuerySnapshot& page);
  void AddRecord(const DocumentSnapshot& record);
  // Second pass: visit entries (documents of the `Horarios` group).
  void AddEntries(const QuerySnapshot& page);
  void AddEntry(const DocumentSnapshot& entry);
  // The same from a field read of the group's "openApp" and "closeApp", in that order.
  void AddEntries(const FieldPage& page);

  [[nodiscard]] const UsageFilter& Filter() const { return filter_; }
  [[nodiscard]] bool KnowsClient(const std::string& client) const;
  // The clients of the records read, sorted.
  [[nodiscard]] std::vector<std::string> Clients() const;
  [[nodiscard]] const UsageProblems& Problems() const { return problems_; }
  [[nodiscard]] Figures Totals() const;
  // The figures grouped by `dimensions` (in that order), sorted by their keys; periods use ISO
  // labels. When the first dimension is a period, every period of the filter's range (or, when
  // open, of the data's) has rows: one with "-" for the other keys and zero figures where no
  // visit fell. A range longer than kLongestRangeDays gets rows only where visits fell.
  [[nodiscard]] std::vector<UsageRow> Table(const std::vector<Dimension>& dimensions) const;
  // The first and last day with a counted visit, or of the filter where it names them.
  [[nodiscard]] std::optional<std::pair<UtcDay, UtcDay>> DayRange() const;

 private:
  struct CellKey {
    UtcDay day = 0;
    std::uint32_t account = 0;
    std::uint32_t device = 0;
    std::uint32_t version = 0;
    std::uint32_t module = 0;
    bool operator==(const CellKey&) const = default;
  };
  struct CellHash {
    std::size_t operator()(const CellKey& k) const;
  };
  struct Cell {
    std::int64_t visits = 0;
    std::int64_t timedVisits = 0;
    std::int64_t minutes = 0;
  };
  // Interned texts: cells hold indexes, so a cell costs a few integers.
  struct Names {
    std::vector<std::string> texts;
    std::unordered_map<std::string, std::uint32_t> index;
    std::uint32_t Intern(std::string_view text);
  };

  void NoteProblem(std::int64_t UsageProblems::*counter, const ResourcePath& path);
  template <class PathText>
  void NoteProblem(std::int64_t UsageProblems::*counter, const PathText& pathText);
  // An entry of `collection` (its path's segments) with its opening and closing times (null
  // where not text).
  void AddVisit(const std::vector<std::string>& collection, const std::string& id, const std::string* open,
                const std::string* close);
  [[nodiscard]] const std::string& ClientOf(std::uint32_t account) const;
  // Whether the filter's client and account let this account's entries through.
  [[nodiscard]] bool InScope(const std::string& account) const;
  [[nodiscard]] std::string Key(Dimension dimension, const CellKey& key) const;

  UsageFilter filter_;
  const std::string noClient_ = kNoClient;
  std::map<std::string, std::string> clientOf_;  // account e-mail -> client
  Names accounts_;
  Names devices_;
  Names families_;
  std::vector<std::uint32_t> familyOfDevice_;
  Names versions_;
  Names modules_;
  std::unordered_map<CellKey, Cell, CellHash> cells_;
  // The last entry's counter document and what it resolved to: entries of one counter come
  // together in the group's order, so most entries skip the path parsing.
  enum class Outcome { None = 0, Counted = 1, FilteredOut = 2, Unexpected = 3 };
  std::vector<std::string> lastParent_;
  Outcome lastOutcome_ = Outcome::None;
  CellKey lastKey_;
  UsageProblems problems_;
};

// Reads the records, then the entries, page by page (waiting on this thread) into `aggregator`;
// the entries through the store's field read where it has one (CollectionGroupFieldReader),
// with the same outcome. Fails with the backend's error when a page cannot be read.
[[nodiscard]] Status ReadUsage(DocumentStore& store, UsageAggregator& aggregator, std::size_t pageSize = 4096);

}  // namespace quarvel::report
