/*
 * Checks the order in which UserDataFolder picks its folder: QUARVEL_DATA as given, then quarvel
 * below an absolute XDG_DATA_HOME, then .local/share/quarvel below HOME or, without HOME, below
 * the account's home. The environment and the account's home are passed in as two callables, so
 * the table does not depend on the machine; HomeFromAccountDatabase is tried on its own against
 * the real account.
 */
#include "platform/core/DataFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quarvel {
namespace {

TEST(UserDataFolder, TakesTheFirstPlaceTheEnvironmentOrTheAccountNames) {
  const struct {
    const char* name;
    std::map<std::string, std::string> environment;
    std::filesystem::path accountHome;
    std::filesystem::path expected;  // empty: an error
  } kCases[] = {
      {"QUARVEL_DATA first", {{"QUARVEL_DATA", "/srv/q"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/a", "/srv/q"},
      {"then XDG_DATA_HOME", {{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/a", "/x/quarvel"},
      {"a relative XDG_DATA_HOME is ignored",
       {{"XDG_DATA_HOME", "x"}, {"HOME", "/h"}},
       "/a",
       "/h/.local/share/quarvel"},
      {"empty values count as unset",
       {{"QUARVEL_DATA", ""}, {"XDG_DATA_HOME", ""}, {"HOME", "/h"}},
       "/a",
       "/h/.local/share/quarvel"},
      {"no HOME: the account's home", {}, "/a", "/a/.local/share/quarvel"},
      {"no HOME and no home for the account", {}, "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto folder = UserDataFolder(
        [&](const char* name) -> const char* {
          // A missing name gives nullptr, as getenv does, and a name set to "" gives an empty
          // string; the table expects both to fall through to the next place. The pointer stays
          // valid because the case's map is const and outlives the call.
          auto found = c.environment.find(name);
          return found == c.environment.end() ? nullptr : found->second.c_str();
        },
        [&] { return c.accountHome; });
    if (c.expected.empty()) {
      ASSERT_FALSE(folder.Ok());
      // The error has to tell the user the way out, which is to name a folder through
      // QUARVEL_DATA.
      EXPECT_NE(folder.GetError().message.find("set QUARVEL_DATA"), std::string::npos) << folder.GetError().message;
    } else {
      ASSERT_TRUE(folder.Ok()) << folder.GetError().message;
      EXPECT_EQ(folder.Value(), c.expected);
    }
  }
}

TEST(UserDataFolder, TheAccountDatabaseNamesAHomeForThisProcess) {
  // The test runs as some account; every account a test runs under has a home entry.
  EXPECT_TRUE(HomeFromAccountDatabase().is_absolute()) << HomeFromAccountDatabase();
}

}  // namespace
}  // namespace quarvel
