/*
 * Sums visit entries into cells and turns the cells into tables. ReadUsage pages through the
 * store, records first and then entries; AddVisit takes day, account, device, version and module
 * from an entry's path, replaces the texts by interned numbers and adds the visit to the cell of
 * that key. Table groups the cells by the wanted dimensions, so one read serves many tables.
 * Records have to be added before entries when a client filter is set, because InScope decides
 * while entries are added. Paths and times that do not fit are counted as problems and do not stop
 * the read.
 */
#include "report/UsageReport.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <set>

#include "platform/core/Task.h"

namespace quarvel::report {

namespace {

using namespace std::chrono;

// Counts the entry id too: usage collection, e-mail, three device texts, version, day, module,
// entries collection, id.
constexpr std::size_t kEntrySegments = 10;
constexpr std::string_view kVersionPrefix = "Versao: ";
constexpr std::string_view kDatePrefix = "Data: ";

// Checks each character first because from_chars alone would accept a leading minus and stop
// quietly at the first other character. Callers pass at most four digits, so the value fits an
// int.
std::optional<int> Digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::optional<UtcDay> FromCivil(int y, int m, int d) {
  const year_month_day date{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  // ok() knows month lengths and leap years: 29 February 2024 passes, 29 February 2023 gives
  // nothing.
  if (m < 1 || m > 12 || d < 1 || !date.ok()) return std::nullopt;
  return static_cast<UtcDay>(sys_days(date).time_since_epoch().count());
}

year_month_day Civil(UtcDay d) { return year_month_day(sys_days(days(d))); }

std::string Padded(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  return text;
}

bool IsPeriod(Dimension d) { return d == Dimension::Day || d == Dimension::Week || d == Dimension::Month; }

}  // namespace

std::optional<UtcDay> ParseIsoDay(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto y = Digits(text.substr(0, 4));
  auto m = Digits(text.substr(5, 2));
  auto d = Digits(text.substr(8, 2));
  if (!y || !m || !d) return std::nullopt;
  return FromCivil(*y, *m, *d);
}

std::string FormatIsoDay(UtcDay day) {
  const year_month_day date = Civil(day);
  return Padded(static_cast<int>(date.year()), 4) + "-" + Padded(static_cast<int>(unsigned(date.month())), 2) + "-" +
         Padded(static_cast<int>(unsigned(date.day())), 2);
}

Status CheckDayRange(UtcDay first, UtcDay last) {
  // Widened to 64 bits so that far-apart days cannot overflow. Both ends count, so a day to itself
  // is one day long; a reversed range has a length of zero or less and passes.
  if (static_cast<std::int64_t>(last) - first + 1 <= kLongestRangeDays) return OkStatus();
  return Error(errc::kInvalidArgument,
               "the range " + FormatIsoDay(first) + " to " + FormatIsoDay(last) + " is longer than 20 years");
}

std::optional<UtcDay> ParseDay(std::string_view text) {
  // The ISO form is tried first, then day/month/year with one or two digits for day and month:
  // "5/3/2024" is 5 March 2024.
  if (auto iso = ParseIsoDay(text)) return iso;
  const auto first = text.find('/');
  const auto second = first == std::string_view::npos ? first : text.find('/', first + 1);
  // Exactly two slashes are accepted. Without a first slash `second` is npos as well, so this one
  // test covers both cases.
  if (second == std::string_view::npos || text.find('/', second + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view dayText = text.substr(0, first);
  const std::string_view monthText = text.substr(first + 1, second - first - 1);
  const std::string_view yearText = text.substr(second + 1);
  if (dayText.empty() || dayText.size() > 2 || monthText.empty() || monthText.size() > 2 || yearText.size() != 4) {
    return std::nullopt;
  }
  auto d = Digits(dayText);
  auto m = Digits(monthText);
  auto y = Digits(yearText);
  if (!y || !m || !d) return std::nullopt;
  return FromCivil(*y, *m, *d);
}

std::string FormatDay(UtcDay day) {
  const year_month_day date = Civil(day);
  return Padded(static_cast<int>(unsigned(date.day())), 2) + "/" + Padded(static_cast<int>(unsigned(date.month())), 2) +
         "/" + Padded(static_cast<int>(date.year()), 4);
}

std::string CsvField(const std::string& text) {
  // Quotes are added only for a comma, a quote, a line break or a leading blank. A quote inside is
  // doubled: a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos && (text.empty() || text.front() != ' ')) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::optional<UtcDay> ParseStoredDay(std::string_view segment) {
  // substr clamps to the text's length, so a segment shorter than the prefix just compares
  // unequal.
  if (segment.substr(0, kDatePrefix.size()) != kDatePrefix) return std::nullopt;
  const std::string_view date = segment.substr(kDatePrefix.size());
  if (date.size() != 10 || date[2] != ' ' || date[5] != ' ') return std::nullopt;
  auto d = Digits(date.substr(0, 2));
  auto m = Digits(date.substr(3, 2));
  auto y = Digits(date.substr(6, 4));
  if (!y || !m || !d) return std::nullopt;
  return FromCivil(*y, *m, *d);
}

std::optional<int> ParseClock(std::string_view text) {
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  auto h = Digits(text.substr(0, 2));
  auto m = Digits(text.substr(3, 2));
  if (!h || !m || *h > 23 || *m > 59) return std::nullopt;
  // Minutes since midnight: "08:05" gives 485. "24:00" was refused above.
  return *h * 60 + *m;
}

int VisitMinutes(int openMinutes, int closeMinutes) {
  // A close earlier than the open is taken as the next day: 23:50 to 00:10 is 10 + 1440 - 1430 =
  // 20 minutes. The times carry no date, so whole days within a visit are not seen.
  return closeMinutes >= openMinutes ? closeMinutes - openMinutes : closeMinutes + 24 * 60 - openMinutes;
}

std::string IsoWeek(UtcDay day) {
  // 1970-01-01 was a Thursday; Monday is 0.
  const int weekday = static_cast<int>(((static_cast<std::int64_t>(day) + 3) % 7 + 7) % 7);
  // The Thursday of a Monday-to-Sunday week decides its ISO year: for Monday 2024-12-30 it is
  // 2025-01-02, so the result is "2025-W01".
  const UtcDay thursday = day - weekday + 3;
  const int isoYear = static_cast<int>(Civil(thursday).year());
  // Holds 1 January, whatever weekday that is. The division still numbers the weeks correctly,
  // because the year's first Thursday lies at most six days later and so gives 0 + 1.
  const UtcDay firstThursday = *FromCivil(isoYear, 1, 1);
  const int week = (thursday - firstThursday) / 7 + 1;
  return Padded(isoYear, 4) + "-W" + Padded(week, 2);
}

std::string IsoMonth(UtcDay day) {
  const year_month_day date = Civil(day);
  return Padded(static_cast<int>(date.year()), 4) + "-" + Padded(static_cast<int>(unsigned(date.month())), 2);
}

std::optional<Dimension> ParseDimension(std::string_view name) {
  // Relies on the enumerators running without gaps from 0 to AppVersion; one added after
  // AppVersion would not be found by name.
  for (int i = 0; i <= static_cast<int>(Dimension::AppVersion); ++i) {
    if (name == DimensionName(static_cast<Dimension>(i))) return static_cast<Dimension>(i);
  }
  return std::nullopt;
}

// ParseDimension matches against these same texts, so changing one also changes the name accepted
// as input.
const char* DimensionName(Dimension dimension) {
  switch (dimension) {
    case Dimension::Client:
      return "client";
    case Dimension::Account:
      return "account";
    case Dimension::Module:
      return "module";
    case Dimension::Day:
      return "day";
    case Dimension::Week:
      return "week";
    case Dimension::Month:
      return "month";
    case Dimension::DeviceFamily:
      return "device";
    case Dimension::AppVersion:
      return "version";
  }
  return "";
}

std::size_t UsageAggregator::CellHash::operator()(const CellKey& k) const {
  std::size_t h = static_cast<std::size_t>(static_cast<std::uint32_t>(k.day));
  // Multiplying before each xor makes the position count, so that account 1 with device 2 and
  // account 2 with device 1 do not simply cancel to the same hash.
  for (std::uint32_t part : {k.account, k.device, k.version, k.module}) h = h * 1000003u ^ part;
  return h;
}

// Gives equal texts the same number, counting from 0 in order of first appearance. `texts` and
// `index` grow together, so texts[number] leads back to the text.
std::uint32_t UsageAggregator::Names::Intern(std::string_view text) {
  auto [it, added] = index.try_emplace(std::string(text), static_cast<std::uint32_t>(texts.size()));
  if (added) texts.emplace_back(text);
  return it->second;
}

void UsageAggregator::NoteProblem(std::int64_t UsageProblems::*counter, const ResourcePath& path) {
  ++(problems_.*counter);
  // The counter keeps running after the list of examples is full.
  if (problems_.examples.size() < kExamples) problems_.examples.push_back(path.ToString());
}

// Takes a callable in place of a path, so the text is built only while examples are still being
// collected.
template <class PathText>
void UsageAggregator::NoteProblem(std::int64_t UsageProblems::*counter, const PathText& pathText) {
  ++(problems_.*counter);
  if (problems_.examples.size() < kExamples) problems_.examples.push_back(pathText());
}

void UsageAggregator::AddRecords(const QuerySnapshot& page) {
  for (const auto& record : page) AddRecord(record);
}

void UsageAggregator::AddRecord(const DocumentSnapshot& record) {
  const auto& segments = record.Path().Segments();
  // Exactly a collection and an id: a document of an equally named collection nested deeper sets
  // no client.
  if (segments.size() != 2 || segments[0] != kRecordsCollection) return;
  const Value* client = record.Get("info.client");
  // Not a problem to report: the account simply falls under noClient_ later.
  if (client == nullptr) return;
  if (!client->IsString()) {
    // Its client is unknown, so a report limited to a client or an account leaves it unnamed.
    if (!filter_.client && !filter_.account) NoteProblem(&UsageProblems::unexpectedRecord, record.Path());
    return;
  }
  clientOf_[segments[1]] = *client->AsString();
}

bool UsageAggregator::KnowsClient(const std::string& client) const {
  return std::any_of(clientOf_.begin(), clientOf_.end(), [&](const auto& entry) { return entry.second == client; });
}

std::vector<std::string> UsageAggregator::Clients() const {
  // The set sorts the names and drops repeats, as many accounts share a client.
  std::set<std::string> clients;
  for (const auto& entry : clientOf_) clients.insert(entry.second);
  return {clients.begin(), clients.end()};
}

const std::string& UsageAggregator::ClientOf(std::uint32_t account) const {
  auto it = clientOf_.find(accounts_.texts[account]);
  // An account without a record and one with an empty client text are treated alike. InScope
  // applies the same fallback, and the two have to agree or a filtered report would differ from
  // the client column.
  return it == clientOf_.end() || it->second.empty() ? noClient_ : it->second;
}

// Works on the e-mail, not on an interned number, so an account can be turned away before it gets
// one. Filtering by the text of noClient_ selects the accounts without a client.
bool UsageAggregator::InScope(const std::string& account) const {
  if (filter_.account && *filter_.account != account) return false;
  if (!filter_.client) return true;
  auto it = clientOf_.find(account);
  const std::string& client = it == clientOf_.end() || it->second.empty() ? noClient_ : it->second;
  return client == *filter_.client;
}

void UsageAggregator::AddEntries(const QuerySnapshot& page) {
  for (const auto& entry : page) AddEntry(entry);
}

void UsageAggregator::AddEntry(const DocumentSnapshot& entry) {
  const auto& segments = entry.Path().Segments();
  // The parent collection is the path without its last segment; an empty path must not step back
  // before its beginning.
  const std::vector<std::string> collection(segments.begin(), segments.end() - (segments.empty() ? 0 : 1));
  const Value* open = entry.Get("openApp");
  const Value* close = entry.Get("closeApp");
  // A missing field is passed as null, which AddVisit counts as a visit without a usable time.
  AddVisit(collection, entry.Path().LastSegment(), open ? open->AsString() : nullptr,
           close ? close->AsString() : nullptr);
}

void UsageAggregator::AddEntries(const FieldPage& page) {
  for (const auto& rows : page.collections) {
    const std::vector<std::string>& collection = rows.collection.Segments();
    for (std::size_t i = 0; i < rows.ids.size(); ++i) {
      // Values lie in pairs in the order of EntryFields, openApp then closeApp: row 3 uses values
      // 6 and 7.
      AddVisit(collection, rows.ids[i], rows.values[i * 2].AsString(), rows.values[i * 2 + 1].AsString());
    }
  }
}

void UsageAggregator::AddVisit(const std::vector<std::string>& collection, const std::string& id,
                               const std::string* open, const std::string* close) {
  const auto pathText = [&] {
    std::string text;
    for (const auto& segment : collection) text += segment + "/";
    return text + id;
  };
  // Entries of one collection differ only in id and times, so the path is judged once for a run of
  // them, and outcome and cell key are reused until the collection changes.
  if (lastOutcome_ == Outcome::None || collection != lastParent_) {
    lastParent_ = collection;
    // Starts at the worst outcome and is raised in steps: a readable path becomes FilteredOut, and
    // one that passes the filters becomes Counted.
    lastOutcome_ = Outcome::Unexpected;
    const auto& segments = collection;
    std::optional<UtcDay> day;
    // The length test has to come first, since it makes the indexes up to 8 valid. The + 1 stands
    // for the id, which is not part of `collection`.
    if (segments.size() + 1 == kEntrySegments && segments[0] == kUsageCollection && segments[8] == kEntriesCollection &&
        segments[5].substr(0, kVersionPrefix.size()) == kVersionPrefix) {
      day = ParseStoredDay(segments[6]);
    }
    if (day) {
      const std::string& email = segments[1];
      const std::string& module = segments[7];
      lastOutcome_ = Outcome::FilteredOut;
      const bool inRange = (!filter_.from || *day >= *filter_.from) && (!filter_.to || *day <= *filter_.to);
      if (inRange && (!filter_.account || *filter_.account == email) &&
          (!filter_.module || *filter_.module == module)) {
        lastKey_.day = *day;
        if (InScope(email)) {
          lastKey_.account = accounts_.Intern(email);
          // The separator keeps different triples apart: "ab", "c" and "a", "bc" would otherwise
          // join to the same text.
          const std::string device = segments[2] + '\x1f' + segments[3] + '\x1f' + segments[4];
          const std::size_t devicesBefore = devices_.texts.size();
          lastKey_.device = devices_.Intern(device);
          // familyOfDevice_ is indexed by device number, so it must grow exactly when a new device
          // is interned; an extra or missing push would shift the family of later devices.
          if (devices_.texts.size() != devicesBefore) familyOfDevice_.push_back(families_.Intern(segments[2]));
          lastKey_.version = versions_.Intern(std::string_view(segments[5]).substr(kVersionPrefix.size()));
          lastKey_.module = modules_.Intern(module);
          lastOutcome_ = Outcome::Counted;
        }
      }
    }
  }
  if (lastOutcome_ == Outcome::Unexpected) {
    // Named only when it belongs to the accounts the filter lets through, so a report limited to
    // one client never names another client's entries.
    const bool scoped = filter_.client || filter_.account;
    if (!scoped || (collection.size() > 1 && collection[0] == kUsageCollection && InScope(collection[1]))) {
      NoteProblem(&UsageProblems::unexpectedPath, pathText);
    }
    return;
  }
  if (lastOutcome_ != Outcome::Counted) return;
  Cell& cell = cells_[lastKey_];
  // Counted before the times are looked at, so `visits` can exceed `timedVisits`. An average
  // duration has to divide by `timedVisits`.
  ++cell.visits;
  const auto openMinutes = open ? ParseClock(*open) : std::nullopt;
  const auto closeMinutes = close ? ParseClock(*close) : std::nullopt;
  if (openMinutes && closeMinutes) {
    ++cell.timedVisits;
    cell.minutes += VisitMinutes(*openMinutes, *closeMinutes);
  } else {
    NoteProblem(&UsageProblems::malformedTime, pathText);
  }
}

std::string UsageAggregator::Key(Dimension dimension, const CellKey& key) const {
  switch (dimension) {
    case Dimension::Client:
      return ClientOf(key.account);
    case Dimension::Account:
      return accounts_.texts[key.account];
    case Dimension::Module:
      return modules_.texts[key.module];
    case Dimension::Day:
      return FormatIsoDay(key.day);
    case Dimension::Week:
      return IsoWeek(key.day);
    case Dimension::Month:
      return IsoMonth(key.day);
    case Dimension::DeviceFamily:
      // The family is no part of the cell key, as the device number already determines it.
      return families_.texts[familyOfDevice_[key.device]];
    case Dimension::AppVersion:
      return versions_.texts[key.version];
  }
  return {};
}

namespace {

// Sets and not sums, because one account or device can appear in many cells of a row: an account
// that used two modules on a day is still one account in that day's row.
struct Group {
  Figures figures;
  std::set<std::uint32_t> accounts;
  std::set<std::uint32_t> devices;
};

}  // namespace

Figures UsageAggregator::Totals() const {
  // Without dimensions all cells fall under the one empty key, so the table has a single row.
  std::vector<UsageRow> rows = Table({});
  return rows.empty() ? Figures{} : rows.front().figures;
}

std::optional<std::pair<UtcDay, UtcDay>> UsageAggregator::DayRange() const {
  std::optional<UtcDay> first = filter_.from;
  std::optional<UtcDay> last = filter_.to;
  // A bound given by the filter stands as it is; an open end is taken from the earliest or latest
  // day among the cells. With no cells an open end stays unknown and there is no range.
  if (!first || !last) {
    for (const auto& [key, cell] : cells_) {
      if (!filter_.from) first = first ? std::min(*first, key.day) : key.day;
      if (!filter_.to) last = last ? std::max(*last, key.day) : key.day;
    }
  }
  if (!first || !last || *first > *last) return std::nullopt;
  return std::make_pair(*first, *last);
}

std::vector<UsageRow> UsageAggregator::Table(const std::vector<Dimension>& dimensions) const {
  std::map<std::vector<std::string>, Group> groups;
  // Created up front so that a total without visits is a row of zeros, not an empty table.
  if (dimensions.empty()) groups[{}];
  for (const auto& [key, cell] : cells_) {
    std::vector<std::string> keys;
    keys.reserve(dimensions.size());
    for (Dimension d : dimensions) keys.push_back(Key(d, key));
    Group& group = groups[std::move(keys)];
    group.figures.visits += cell.visits;
    group.figures.timedVisits += cell.timedVisits;
    group.figures.minutes += cell.minutes;
    group.accounts.insert(key.account);
    group.devices.insert(key.device);
  }
  // When a period comes first, periods without visits get a row of zeros with "-" in the other
  // columns: by day and module, visits on 1 and 3 March also give a row for 2 March. A range over
  // the limit gets no such rows.
  if (!dimensions.empty() && IsPeriod(dimensions[0])) {
    if (auto range = DayRange(); range && CheckDayRange(range->first, range->second).Ok()) {
      std::set<std::string> present;
      for (const auto& [keys, group] : groups) present.insert(keys[0]);
      for (UtcDay day = range->first; day <= range->second; ++day) {
        // For a period, Key reads only the day, so the zeros need not refer to an interned text.
        const std::string label = Key(dimensions[0], CellKey{day, 0, 0, 0, 0});
        // Several days share one week or month label; insert succeeds only for the first, and not
        // at all for a label that already has visits.
        if (present.insert(label).second) {
          std::vector<std::string> keys(dimensions.size(), "-");
          keys[0] = label;
          groups[std::move(keys)];
        }
      }
    }
  }
  std::vector<UsageRow> rows;
  rows.reserve(groups.size());
  // The map is ordered, so rows come sorted by their key texts; the zero-padded ISO forms make
  // that the order of time as well.
  for (auto& [keys, group] : groups) {
    group.figures.accounts = static_cast<std::int64_t>(group.accounts.size());
    group.figures.devices = static_cast<std::int64_t>(group.devices.size());
    rows.push_back({keys, group.figures});
  }
  return rows;
}

namespace {

const std::vector<FieldPath>& EntryFields() {
  static const std::vector<FieldPath> fields = {FieldPath("openApp"), FieldPath("closeApp")};
  return fields;
}

// The entries through a store that hands out their two times alone: no document is decoded.
Status ReadEntryFields(CollectionGroupFieldReader& reader, UsageAggregator& aggregator, std::size_t pageSize) {
  Task<FieldPage> next = reader.ReadCollectionGroupFields(kEntriesCollection, EntryFields(), ResourcePath(), pageSize);
  while (true) {
    auto page = WaitForResult(next, std::string("read ") + kEntriesCollection);
    if (!page.Ok()) return page.GetError();
    const FieldPage& entries = page.Value();
    // A page that is not full is the last. 200 entries at a page size of 100 take three reads, the
    // third one empty. A page size of zero would make no page count as short, so it has to be
    // positive.
    const bool last = entries.documents < pageSize;
    // Ask for the next page before adding this one, so the store reads while we count.
    if (!last) next = reader.ReadCollectionGroupFields(kEntriesCollection, EntryFields(), entries.last, pageSize);
    aggregator.AddEntries(entries);
    if (last) return OkStatus();
  }
}

}  // namespace

Status ReadUsage(DocumentStore& store, UsageAggregator& aggregator, std::size_t pageSize) {
  // A store without this interface gives null here, and the entries are then read as whole
  // documents below.
  auto* fields = dynamic_cast<CollectionGroupFieldReader*>(&store);
  // The order matters: with the entries first, InScope would find no clients yet and a client
  // filter would turn accounts away wrongly.
  for (const char* collection : {kRecordsCollection, kEntriesCollection}) {
    // Returning from inside the loop skips nothing, as the entries are the last collection.
    if (fields != nullptr && collection == kEntriesCollection) return ReadEntryFields(*fields, aggregator, pageSize);
    Task<QuerySnapshot> next = store.ReadCollectionGroup(collection, ResourcePath(), pageSize);
    while (true) {
      auto page = WaitForResult(next, std::string("read ") + collection);
      // Pages added before an error stay in the aggregator, so its figures are incomplete after a
      // failed read.
      if (!page.Ok()) return page.GetError();
      const QuerySnapshot& documents = page.Value();
      const bool last = documents.Size() < pageSize;
      // Ask for the next page before adding this one, so the store reads while we count.
      if (!last) next = store.ReadCollectionGroup(collection, documents.Documents().back().Path(), pageSize);
      if (collection == kRecordsCollection) {
        aggregator.AddRecords(documents);
      } else {
        aggregator.AddEntries(documents);
      }
      if (last) break;
    }
  }
  return OkStatus();
}

}  // namespace quarvel::report
