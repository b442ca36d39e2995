/*
 * Checks how the document indexes named in the backend's options reach the SQLite file. The tests
 * open a backend with or without index options, then look at the file through a separate raw
 * connection to see which indexes it holds. Where an older file is needed, the fixture is closed,
 * an index is created by hand, and a new backend is opened on the same path. Queries on the
 * indexed fields then confirm that the documents are still found.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "LocalFixture.h"
#include "platform/backend/Documents.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::LocalFixture;

// One index over two fields. The tests expect its name to come from the last segment of each path:
// documents_by_client_role.
const std::vector<std::vector<FieldPath>> kUserLists = {{FieldPath("info.client"), FieldPath("info.role")}};

// The rows of a one-column query, joined by ",".
std::string Column(const std::filesystem::path& path, const char* sql) {
  sqlite3* db = nullptr;
  // Without the create flag, a wrong path fails here instead of leaving a new empty database
  // behind.
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // The backend closed before may still be finishing its last checkpoint on its own thread.
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* statement = nullptr;
  std::string result;
  // This also runs statements that give no rows: the first step executes a CREATE INDEX, the loop
  // ends and the result is "". A statement that does not compile gives "" too.
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      result += (result.empty() ? "" : ",") + std::string(text != nullptr ? text : "");
    }
  }
  // The statement goes first, because sqlite3_close refuses a connection that still has one open.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return result;
}

// Indexes that SQLite makes itself for key and unique constraints have no sql text, so that
// condition leaves them out. The order by name keeps the joined result stable.
constexpr const char* kIndexNames =
    "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'documents' AND sql IS NOT NULL ORDER BY name";

std::vector<std::string> ClientUsers(LocalFixture& fixture) {
  auto task = Await(fixture.Services()
                        .documents->Collection("user_sheets")
                        .WhereEqualTo("info.client", "V")
                        .WhereEqualTo("info.role", 2)
                        .Get());
  std::vector<std::string> ids;
  for (const auto& document : task.Result()) ids.push_back(document.Id());
  return ids;
}

// Both users share the client and differ in role, so a query for client V and role 2 must find b
// and leave out a.
void SeedTwo(LocalFixture& fixture) {
  auto store = fixture.Services().documents;
  ASSERT_TRUE(Await(store->Document("user_sheets/b").Set({{"info", Value{{"client", "V"}, {"role", 2}}}}))
                  .IsCompletedSuccessfully());
  ASSERT_TRUE(Await(store->Document("user_sheets/a").Set({{"info", Value{{"client", "V"}, {"role", 1}}}}))
                  .IsCompletedSuccessfully());
}

TEST(Indexes, AreMadeFromTheOptionsAndKeptWhenAnotherOpenDoesNotAskForThem) {
  LocalFixture fixture(kUserLists);
  SeedTwo(fixture);
  const auto path = fixture.Options().databasePath;
  EXPECT_EQ(Column(path, kIndexNames), "documents_by_client_role");
  EXPECT_EQ(ClientUsers(fixture), std::vector<std::string>{"b"});
  // The second backend opens the file while the fixture's own is still open, and asks for no
  // index.
  LocalBackendOptions plainOptions = fixture.Options();
  plainOptions.documentIndexes.clear();
  auto plain = LocalBackend::Create(plainOptions);
  ASSERT_FALSE(plain->OpenError().has_value());
  EXPECT_EQ(Column(path, kIndexNames), "documents_by_client_role");
}

TEST(Indexes, AnOlderFileKeepsItsIndexWhenTheOptionsDefineTheSame) {
  LocalFixture fixture;
  SeedTwo(fixture);
  fixture.Close();
  const auto path = fixture.Options().databasePath;
  // The fixed index files of schema 2 carry, spelled as they spelled it.
  (void)Column(path,
               "CREATE INDEX documents_by_client_role\n  ON documents(collection, json_extract(data, '$.info.client'), "
               "json_extract(data, '$.info.role'), id)");
  // The options remain usable after Close, since the folder belongs to the fixture and not to its
  // backend.
  LocalBackendOptions options = fixture.Options();
  options.documentIndexes = kUserLists;
  auto backend = LocalBackend::Create(options);
  ASSERT_FALSE(backend->OpenError().has_value());
  // A second index would show up as a further name after a comma.
  EXPECT_EQ(Column(path, kIndexNames), "documents_by_client_role") << "no second index with the same columns";
  auto task = Await(backend->Services().documents->Collection("user_sheets").OrderBy("info.client").Get());
  EXPECT_EQ(task.Result().Size(), 2u);
}

TEST(Indexes, ANameTakenByAnotherDefinitionGetsAHashedOne) {
  LocalFixture fixture;
  SeedTwo(fixture);
  fixture.Close();
  const auto path = fixture.Options().databasePath;
  (void)Column(path, "CREATE INDEX documents_by_client_role ON documents(collection, id)");
  LocalBackendOptions options = fixture.Options();
  options.documentIndexes = kUserLists;
  auto backend = LocalBackend::Create(options);
  ASSERT_FALSE(backend->OpenError().has_value());
  const std::string names = Column(path, kIndexNames);
  // rfind from position 0 is a test for a prefix. The taken name sorts first because the new one
  // extends it with "_" and a suffix, which is left open here.
  EXPECT_EQ(names.rfind("documents_by_client_role,documents_by_client_role_", 0), 0u) << names;
  auto task = Await(backend->Services()
                        .documents->Collection("user_sheets")
                        .WhereEqualTo("info.client", "V")
                        .WhereEqualTo("info.role", 2)
                        .Get());
  ASSERT_TRUE(task.IsCompletedSuccessfully()) << task.GetError().message;
  // The query must give the right answer although the index with the expected name covers other
  // columns.
  EXPECT_EQ(task.Result().Size(), 1u);
}

TEST(Indexes, APathThatIsNotPlainNamesIsAnOpenError) {
  LocalFixture fixture;
  LocalBackendOptions options = fixture.Options();
  // The three lists are a segment with a quote, a segment with a space, and an index with no
  // fields.
  for (const auto& fields : std::vector<std::vector<FieldPath>>{
           {FieldPath(std::vector<std::string>{"info", "it's"})}, {FieldPath(std::vector<std::string>{"a b"})}, {}}) {
    options.documentIndexes = {fields};
    auto backend = LocalBackend::Create(options);
    auto error = backend->OpenError();
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->message.find("cannot index"), std::string::npos) << error->message;
  }
}

}  // namespace
}  // namespace quarvel
