// The user record, the role texts, the module catalogue and the texts of the usage records.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>

#include "records/EnumExtensionMethods.h"
#include "records/UsageText.h"
#include "records/UserData.h"
#include "records/UserRoleEnum.h"
#include "records/UserUtils.h"
#include "records/VisitWriter.h"

namespace quarvel {
namespace {

using EnumExtensions::EnumExtensionMethods;

// A role with a text gives that text. A number with no member, made here by casting 7 and -1,
// comes back as its decimal digits, sign included, instead of failing or giving an empty string.
TEST(UserRoleEnum, DescriptionsAndUnnamedValues) {
  const struct {
    UserRoleEnum role;
    const char* text;
  } kCases[] = {
      {UserRoleEnum::Admin, "Administrador"},         {UserRoleEnum::Client_Admin, "Cliente Administrador"},
      {UserRoleEnum::Client_User, "Cliente Usuário"}, {static_cast<UserRoleEnum>(7), "7"},
      {static_cast<UserRoleEnum>(-1), "-1"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(EnumExtensionMethods::GetDescription(c.role), c.text);
  }
}

// No texts belong to this enum, so GetDescription has only the number to give: Second yields "1".
enum class Plain { First = 0, Second = 1 };

TEST(EnumExtensionMethods, EnumWithoutDescriptionsGivesItsNumber) {
  EXPECT_EQ(EnumExtensionMethods::GetDescription(Plain::Second), "1");
}

TEST(UserUtils, CatalogueInMenuOrderAndFreshOnEveryCall) {
  auto first = UserUtils::GetModuleNameDictionary();
  // Copying the entries in iteration order makes the comparison below fail on a moved row as well
  // as on a wrong text.
  std::vector<std::pair<std::string, std::string>> rows(first.begin(), first.end());
  const std::vector<std::pair<std::string, std::string>> expected{
      {"ColunaLombar", "Coluna Lombar"}, {"ManequimOralMenor", "Manequim Oral Menor"}, {"Pe", "Pé"}};
  EXPECT_EQ(rows, expected);

  // One new key and one overwritten text go into the first result. The second call must show
  // neither, so handing out a shared catalogue would fail here.
  first.Add("Extra", "Extra");
  first.begin()->second = "changed";
  auto second = UserUtils::GetModuleNameDictionary();
  EXPECT_EQ(second.Count(), 3u);
  EXPECT_EQ(*second.Find("ColunaLombar"), "Coluna Lombar");
  EXPECT_FALSE(second.ContainsKey("Extra"));
}

// What counts is whether the stored number is whole and fits 32 bits, not whether a role has that
// number: 7 converts although no member carries it. 1 << 40 has 32 zero low bits, so plain
// narrowing would turn it into role 0 instead of an error.
TEST(UserData, RoleConvertsByNumberWhateverTheStoredWidth) {
  const struct {
    const char* name;
    Value stored;
    std::optional<int> role;  // nullopt: the conversion fails
  } kCases[] = {
      {"64-bit integer", Value(std::int64_t{1}), 1},
      {"32-bit integer", Value(2), 2},
      {"whole double", Value(0.0), 0},
      {"value without member", Value(std::int64_t{7}), 7},
      {"fraction", Value(1.5), std::nullopt},
      {"text", Value("1"), std::nullopt},
      {"beyond 32 bits", Value(std::int64_t{1} << 40), std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    UserData record;
    record.info.emplace("role", c.stored);
    auto role = record.role();
    // Stops the test on a mismatch, so Value() below is read only from a result that succeeded.
    ASSERT_EQ(role.Ok(), c.role.has_value());
    if (c.role) {
      EXPECT_EQ(static_cast<int>(role.Value()), *c.role);
    }
  }
  // A record without a role field is an error too; it does not fall back to role 0.
  EXPECT_FALSE(UserData{}.role().Ok());
}

TEST(UserData, RoundTripsThroughStoredFields) {
  UserData record;
  record.modules = {{"ColunaLombar", true}, {"Pe", false}};
  record.info = {{"client", Value("Quarvel")}, {"role", Value(1)}};
  auto back = UserData::FromFields(record.ToFields());
  ASSERT_TRUE(back.Ok());
  // Compares whole records, so the false flag of Pe has to survive storage and not be dropped as
  // if it were absent.
  EXPECT_EQ(back.Value(), record);
  EXPECT_EQ(back.Value().client(), "Quarvel");
  EXPECT_EQ(back.Value().role().Value(), UserRoleEnum::Client_Admin);
}

TEST(UserData, ShapeErrorsNameTheMember) {
  FieldMap notAMap{{"info", Value("x")}};
  FieldMap notABool{{"modules", Value(FieldMap{{"Pe", Value("yes")}})}};
  auto first = UserData::FromFields(notAMap);
  auto second = UserData::FromFields(notABool);
  ASSERT_FALSE(first.Ok());
  ASSERT_FALSE(second.Ok());
  // Only the member's name is pinned, leaving the wording of the message free. For a nested value
  // the name is the dotted path, as in modules.Pe.
  EXPECT_NE(first.GetError().message.find("info"), std::string::npos);
  EXPECT_NE(second.GetError().message.find("modules.Pe"), std::string::npos);
  EXPECT_TRUE(UserData::FromFields({}).Ok());  // a record without maps: no permissions denied
}

// "Android on a Mac" contains two family names and must give Android, so the order of the patterns
// matters. Lower-case "android" stays unknown because matching respects case.
TEST(UsageText, SystemFamilyFirstPatternWins) {
  const struct {
    const char* text;
    const char* family;
  } kCases[] = {
      {"Android OS 11 / API-30 (RP1A.200720.012/A225FXXU2AUH1)", "Android"},
      {"iOS 16.1", "iOS"},
      {"Windows 11  (10.0.22000) 64bit", "Windows"},
      {"Mac OS X 13.0", "Mac"},
      {"Android on a Mac", "Android"},
      {"Linux 6.1 Debian GNU/Linux 12", "Sistema Operacional Desconhecido"},
      {"android", "Sistema Operacional Desconhecido"},
      {"", "Sistema Operacional Desconhecido"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(usage::CheckSystem(c.text), c.family) << c.text;
  }
}

// Nothing is trimmed: the space before the slash stays, and the counter path in VisitLoop.cpp has
// the same "Android OS 11 " segment. Text without a slash comes back whole, and a leading slash
// leaves an empty string.
TEST(UsageText, SubstringCutsBeforeTheFirstSlash) {
  EXPECT_EQ(usage::DefineSubstring("Android OS 11 / API-30 (RP1A/X)"), "Android OS 11 ");
  EXPECT_EQ(usage::DefineSubstring("SAMSUNG-SM-G900A"), "SAMSUNG-SM-G900A");
  EXPECT_EQ(usage::DefineSubstring("a/b/c"), "a");
  EXPECT_EQ(usage::DefineSubstring("/lead"), "");
}

TEST(UsageText, UtcDateAndTimeForms) {
  using namespace std::chrono;
  // One second before midnight shows that seconds are cut, not rounded: 23:59:59 gives "23:59".
  // Two seconds later it is 00:00:01, and date and time must both have moved on.
  const auto beforeMidnight = sys_days{2026y / 3 / 7} + 23h + 59min + 59s;
  EXPECT_EQ(usage::FormatDate(beforeMidnight), "07 03 2026");
  EXPECT_EQ(usage::FormatTime(beforeMidnight), "23:59");
  const auto afterMidnight = beforeMidnight + 2s;
  EXPECT_EQ(usage::FormatDate(afterMidnight), "08 03 2026");
  EXPECT_EQ(usage::FormatTime(afterMidnight), "00:00");
  EXPECT_EQ(usage::FormatTime(sys_days{1999y / 12 / 31} + 9h + 5min), "09:05");
}

// The limit is 2^53 - 1. From 2^53 on, a double cannot hold every whole number (2^53 + 1 rounds
// back to 2^53), so adding one visit could go unnoticed. Integers above the limit are refused as
// well.
TEST(UsageText, StoredCountIsAWholeNumberOfVisitsOrAnError) {
  const struct {
    const char* name;
    std::optional<Value> count;  // none: the counter document does not exist
    std::optional<std::uint64_t> visits;
  } kCases[] = {
      {"missing counter", std::nullopt, 0},
      {"double", Value(3.0), 3},
      {"integer", Value(std::int64_t{7}), 7},
      {"largest exact", Value(9007199254740991.0), 9007199254740991u},
      {"negative", Value(-1.0), std::nullopt},
      {"fractional", Value(2.5), std::nullopt},
      {"text", Value("3"), std::nullopt},
      {"not a number", Value(std::nan("")), std::nullopt},
      {"infinite", Value(HUGE_VAL), std::nullopt},
      {"2^53", Value(9007199254740992.0), std::nullopt},
      {"integer beyond 2^53", Value(std::int64_t{1} << 60), std::nullopt},
      {"no count field", Value(), std::nullopt},
  };
  const ResourcePath path({"user_access", "a", "b", "c", "d", "e", "f", "Pe"});
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    DocumentSnapshot counter(path);
    // Three states are built here. No value keeps the snapshot of a document that does not exist,
    // which counts as 0 visits; a null value makes a document that exists without a count field,
    // which is an error; anything else is stored as count.
    if (c.count)
      counter = c.count->IsNull() ? DocumentSnapshot(path, FieldMap{})
                                  : DocumentSnapshot(path, FieldMap{{"count", *c.count}});
    const auto stored = usage::StoredCount(counter);
    // The message is read only from a failed result, since this check also fails when a bad count
    // is accepted and there is no error to show.
    ASSERT_EQ(stored.Ok(), c.visits.has_value()) << (stored.Ok() ? "" : stored.GetError().message);
    if (c.visits) {
      EXPECT_EQ(*stored, *c.visits);
    }
  }
}

}  // namespace
}  // namespace quarvel
