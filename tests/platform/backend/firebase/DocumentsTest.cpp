// The document database on the real emulator, through the interfaces only.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Emulators.h"
#include "platform/backend/Documents.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::EmulatorFixture;

// Read and Write fail the test when the store reports an error, so a test that expects a refusal
// awaits the store's own call and inspects the task.
class FirebaseDocumentsTest : public EmulatorFixture {
 protected:
  DocumentStore& Store() { return *Services().documents; }

  // A failed read is recorded without stopping the test, because the ASSERT macros need a function
  // that returns void. The caller then gets an empty map, and a following `at` on it throws.
  FieldMap Read(const std::string& path) {
    auto task = Await(Store().Document(path).Get());
    EXPECT_TRUE(task.IsCompletedSuccessfully()) << (task.IsFaulted() ? task.GetError().message : "");
    return task.IsCompletedSuccessfully() ? task.Result().GetData() : FieldMap{};
  }
  // ASSERT leaves only this function: after a failed write the calling test is marked as failed
  // but runs on.
  void Write(const std::string& path, FieldMap fields) {
    auto task = Await(Store().Document(path).Set(std::move(fields)));
    ASSERT_TRUE(task.IsCompletedSuccessfully()) << (task.IsFaulted() ? task.GetError().message : "");
  }
};

// The ids keep the snapshot's order, so a comparison with a list checks the order of the results
// as well as their number.
std::vector<std::string> Ids(const QuerySnapshot& snapshot) {
  std::vector<std::string> ids;
  for (const auto& document : snapshot) ids.push_back(document.Id());
  return ids;
}

TEST_F(FirebaseDocumentsTest, EveryValueKindSurvivesTheWire) {
  // The fraction is a whole number of microseconds (123456 of them), so it comes back unchanged.
  // The loss of finer parts is tested apart, at the end.
  const Timestamp when{1767323045, 123456000};
  // The numbers sit at the edges of their types. 9007199254740993 is 2^53 + 1, the first positive
  // integer a double cannot hold: passed through one, it would return as 9007199254740992. 5e-324
  // is the smallest positive double. The keys under "nested" hold dots, an at sign and backticks,
  // which must stay part of the name and not split it into a path.
  const FieldMap fields = {
      {"none", Value()},
      {"yes", true},
      {"big", Value(std::int64_t{INT64_MAX})},
      {"small", Value(std::int64_t{INT64_MIN})},
      {"past2to53", Value(std::int64_t{9007199254740993})},
      {"half", 0.5},
      {"whole", 2.0},
      {"tiny", 5e-324},
      {"nan", std::nan("")},
      {"infinite", -HUGE_VAL},
      {"when", when},
      {"text", "ção \"aspas\" \\ / \n\t 🦴"},
      {"empty", ""},
      {"list", Value::Array{1, "dois", Value(), Value{{"k", Value::Array{true}}}}},
      {"emptyList", Value::Array{}},
      {"emptyMap", FieldMap{}},
      {"nested",
       Value{{"a@b.com", true}, {"with.dot", 1}, {"`tick`", 2}, {"deep", Value{{"deeper", Value{{"x", 1}}}}}}},
  };
  Write("values/all", fields);
  const FieldMap read = Read("values/all");
  // Equal sizes, together with each written key being found below, prove that no extra field came
  // back.
  ASSERT_EQ(read.size(), fields.size());
  for (const auto& [key, value] : fields) {
    SCOPED_TRACE(key);
    auto it = read.find(key);
    ASSERT_NE(it, read.end());
    // The kind is compared apart from the value, so 2.0 coming back as the integer 2 fails here,
    // however equality treats the two.
    EXPECT_EQ(it->second.GetKind(), value.GetKind());
    // NaN is unequal to itself, so equality cannot check it.
    if (key == "nan") {
      EXPECT_TRUE(std::isnan(*it->second.AsDouble()));
    } else {
      EXPECT_EQ(it->second, value) << it->second.ToString() << " != " << value.ToString();
    }
  }
  // The wire form has no array directly inside an array: the database refuses the write.
  auto nested = Await(Store().Document("values/nested").Set({{"a", Value::Array{Value::Array{1}}}}));
  ASSERT_TRUE(nested.IsFaulted());
  EXPECT_EQ(nested.GetError().code, static_cast<int>(DocumentError::InvalidArgument));
  // The refused write must leave nothing behind, not even an empty document.
  EXPECT_FALSE(Await(Store().Document("values/nested").Get()).Result().Exists());
  // The database keeps microseconds: finer parts are cut, never rounded up.
  Write("values/time", {{"t", Timestamp{10, 999999999}}});
  // 999999999 ns becomes 999999000 ns. Rounding to the nearest microsecond would instead carry
  // into second 11.
  EXPECT_EQ(*Read("values/time").at("t").AsTimestamp(), (Timestamp{10, 999999000}));
}

TEST_F(FirebaseDocumentsTest, ReadsOfMissingDocumentsAndDeletesOfThemSucceed) {
  // Reading a missing document is no error: the task succeeds and only Exists() tells the
  // difference. Deleting one succeeds too, so callers need no check beforehand.
  auto get = Await(Store().Document("user_sheets/nobody@x.com").Get());
  ASSERT_TRUE(get.IsCompletedSuccessfully()) << get.GetError().message;
  EXPECT_FALSE(get.Result().Exists());
  EXPECT_TRUE(Await(Store().Document("user_sheets/nobody@x.com").Delete()).IsCompletedSuccessfully());
  // Ids with characters that need escaping in a URL.
  Write("user_sheets/com espaço?&#%", {{"a", 1}});
  // Left unescaped in a URL, `?` would begin the query, `#` the fragment and `%` an escape, and
  // the request would name another document.
  EXPECT_EQ(Read("user_sheets/com espaço?&#%").at("a"), Value(1));
  // Paths alternate collection and document id, so a single segment names a collection and cannot
  // be a document. The call made on it still returns a task, which carries the error.
  EXPECT_FALSE(Store().Document("user_sheets").IsValid());
  auto invalid = Await(Store().Document("user_sheets").Get());
  ASSERT_TRUE(invalid.IsFaulted());
  EXPECT_EQ(invalid.GetError().code, static_cast<int>(DocumentError::InvalidArgument));
}

TEST_F(FirebaseDocumentsTest, SetReplacesAndUpdateChangesOnlyTheNamedPaths) {
  Write("user_sheets/a@x.com", {{"info", Value{{"client", "Vitta"}, {"role", 2}}}, {"modules", Value{{"Pe", true}}}});
  auto updated = Await(Store()
                           .Document("user_sheets/a@x.com")
                           .Update({{"info.role", 1},
                                    {FieldPath(std::vector<std::string>{"modules", "a@b.com"}), false},
                                    {"extra", Value{{"n", 1}}}}));
  ASSERT_TRUE(updated.IsCompletedSuccessfully()) << updated.GetError().message;
  const FieldMap read = Read("user_sheets/a@x.com");
  // The client was not named in the update, so it must survive beside the changed role.
  EXPECT_EQ(read.at("info"), (Value{{"client", "Vitta"}, {"role", 1}}));
  EXPECT_EQ(read.at("modules"), (Value{{"Pe", true}, {"a@b.com", false}}));
  EXPECT_EQ(read.at("extra"), (Value{{"n", 1}}));

  Write("user_sheets/a@x.com", {{"only", true}});
  // Set without more drops the earlier fields: "info", "modules" and "extra" are all gone.
  EXPECT_EQ(Read("user_sheets/a@x.com"), (FieldMap{{"only", true}}));

  // Unlike Set, Update needs an existing document: it fails with NotFound, and the read after it
  // proves that none was created.
  auto missing = Await(Store().Document("user_sheets/none@x.com").Update({{"a", 1}}));
  ASSERT_TRUE(missing.IsFaulted());
  EXPECT_EQ(missing.GetError().code, static_cast<int>(DocumentError::NotFound));
  EXPECT_FALSE(Await(Store().Document("user_sheets/none@x.com").Get()).Result().Exists());
}

// Listed out of id order (b before a), so sorted results cannot come from the order of writing.
// The roles 2, 2.0, "2" and true look alike but differ in kind. Document d has no "info" at all,
// while g has a client that is present but none.
const std::vector<std::pair<std::string, FieldMap>> kUsers = {
    {"user_sheets/b@x.com", {{"info", Value{{"client", "Vitta"}, {"role", 2}}}}},
    {"user_sheets/a@x.com", {{"info", Value{{"client", "Vitta"}, {"role", 2.0}}}}},
    {"user_sheets/c@x.com", {{"info", Value{{"client", "Orto"}, {"role", 1}}}}},
    {"user_sheets/d@x.com", {{"modules", Value{{"Pe", false}}}}},
    {"user_sheets/e@x.com", {{"info", Value{{"client", "Vitta"}, {"role", "2"}}}}},
    {"user_sheets/f@x.com", {{"info", Value{{"client", "Vitta"}, {"role", true}}}}},
    {"user_sheets/g@x.com", {{"info", Value{{"client", Value()}}}}},
};

TEST_F(FirebaseDocumentsTest, QueriesFollowTheDatabaseRules) {
  // Each expected list is in result order. Ordering by client gives none (g), then "Orto" (c),
  // then the tied "Vitta" documents a, b, e and f; d lacks the field and drops out. Ordering by
  // role puts the boolean first (f), then the numbers, where 2.0 and 2 tie and the ids decide (a,
  // b), then the text (e).
  const struct {
    const char* name;
    std::function<Query(CollectionReference)> build;
    std::vector<std::string> ids;
  } kCases[] = {
      {"an integer filter matches an equal double, not text or a boolean",
       [](CollectionReference c) { return c.WhereEqualTo("info.client", "Vitta").WhereEqualTo("info.role", 2); },
       {"a@x.com", "b@x.com"}},
      {"a boolean filter matches only the boolean",
       [](CollectionReference c) { return c.WhereEqualTo("info.client", "Vitta").WhereEqualTo("info.role", true); },
       {"f@x.com"}},
      {"a none filter matches the none value",
       [](CollectionReference c) { return c.WhereEqualTo("info.client", Value()); },
       {"g@x.com"}},
      {"ordering leaves out documents without the field and breaks ties by id",
       [](CollectionReference c) { return c.OrderBy("info.client"); },
       {"g@x.com", "c@x.com", "a@x.com", "b@x.com", "e@x.com", "f@x.com"}},
      {"descending order breaks ties by id descending",
       [](CollectionReference c) { return c.OrderBy("info.client", Direction::Descending); },
       {"f@x.com", "e@x.com", "b@x.com", "a@x.com", "c@x.com", "g@x.com"}},
      {"one filter and an order on another field",
       [](CollectionReference c) { return c.WhereEqualTo("info.client", "Vitta").OrderBy("info.role"); },
       {"f@x.com", "a@x.com", "b@x.com", "e@x.com"}},
      {"a limit keeps the first documents",
       [](CollectionReference c) { return c.OrderBy("info.client").Limit(2); },
       {"g@x.com", "c@x.com"}},
      {"no filter and no order gives every document by id",
       [](CollectionReference c) { return Query(c); },
       {"a@x.com", "b@x.com", "c@x.com", "d@x.com", "e@x.com", "f@x.com", "g@x.com"}},
      {"nothing matches", [](CollectionReference c) { return c.WhereEqualTo("info.client", "Nenhum"); }, {}},
  };
  for (const auto& [path, fields] : kUsers) Write(path, fields);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = Await(c.build(Store().Collection("user_sheets")).Get());
    // A failed query ends the whole test here, so the cases after it do not run; a wrong list of
    // ids lets them go on.
    ASSERT_TRUE(task.IsCompletedSuccessfully()) << task.GetError().message;
    EXPECT_EQ(Ids(task.Result()), c.ids);
  }
}

TEST_F(FirebaseDocumentsTest, QueriesReachSubcollectionsAndReadTheirFields) {
  Write("user_access/a@x.com/Android/d1", {{"scene", "Pe"}, {"day", 3}});
  Write("user_access/a@x.com/Android/d2", {{"scene", "Pe"}, {"day", 5}});
  Write("user_access/b@x.com/Android/d3", {{"scene", "Pe"}, {"day", 9}});
  // The collection path has three segments and covers one user's documents only: d3 lies under
  // another user and must not appear, though its scene matches and its day is the highest.
  auto task = Await(Store()
                        .Collection("user_access/a@x.com/Android")
                        .WhereEqualTo("scene", "Pe")
                        .OrderBy("day", Direction::Descending)
                        .Get());
  ASSERT_TRUE(task.IsCompletedSuccessfully()) << task.GetError().message;
  // This has to stop the test on a mismatch, because the lines below index the first document.
  ASSERT_EQ(Ids(task.Result()), (std::vector<std::string>{"d2", "d1"}));
  EXPECT_EQ(task.Result().Documents()[0].GetInteger("day"), 5);
  EXPECT_EQ(task.Result().Documents()[0].Path().ToString(), "user_access/a@x.com/Android/d2");
}

TEST_F(FirebaseDocumentsTest, BatchesApplyAllOrNothing) {
  Write("q/keep", {{"n", 1}});
  Write("q/old", {{"n", 2}});
  // The first two writes would succeed alone. The update of a missing document fails the commit,
  // so "q/new" must not appear and "q/old" must still be there.
  auto failing = Store().Batch();
  failing.Set(Store().Document("q/new"), {{"n", 3}})
      .Delete(Store().Document("q/old"))
      .Update(Store().Document("q/missing"), {{"n", 4}});
  auto failed = Await(failing.Commit());
  ASSERT_TRUE(failed.IsFaulted());
  EXPECT_EQ(failed.GetError().code, static_cast<int>(DocumentError::NotFound));
  EXPECT_FALSE(Await(Store().Document("q/new").Get()).Result().Exists());
  EXPECT_TRUE(Await(Store().Document("q/old").Get()).Result().Exists());

  // The same set and delete, now with an update that can succeed. "q/keep" ends with both n and m,
  // since an update in a batch merges as a single one does.
  auto batch = Store().Batch();
  batch.Set(Store().Document("q/new"), {{"n", 3}})
      .Delete(Store().Document("q/old"))
      .Update(Store().Document("q/keep"), {{"m", 5}});
  ASSERT_TRUE(Await(batch.Commit()).IsCompletedSuccessfully());
  EXPECT_EQ(Read("q/keep"), (FieldMap{{"n", 1}, {"m", 5}}));
  EXPECT_FALSE(Await(Store().Document("q/old").Get()).Result().Exists());
  EXPECT_TRUE(Await(Store().Batch().Commit()).IsCompletedSuccessfully()) << "an empty batch";
}

TEST_F(FirebaseDocumentsTest, ALargeBatchIsOneAtomicCommit) {
  // The observer holds a reference to this counter, so it is declared before the backend that uses
  // it and outlives it.
  int commits = 0;
  FirebaseOptions options = testing::Emulators::Shared().Options();
  options.observer = [&commits](const firebase::HttpRequest& request) {
    if (request.url.find(":commit") != std::string::npos) ++commits;
  };
  // Only this second backend carries the observer, so requests from the fixture's own backend are
  // not counted.
  auto other = Another(options);
  auto& store = *other->Services().documents;
  auto batch = store.Batch();
  for (int i = 0; i < 1200; ++i) batch.Set(store.Document("bulk/d" + std::to_string(i)), {{"i", i}});
  auto committed = Await(batch.Commit());
  ASSERT_TRUE(committed.IsCompletedSuccessfully()) << committed.GetError().message;
  // A client that split the 1200 writes into several requests would raise the count above one, and
  // a failure between them could leave half the batch applied.
  EXPECT_EQ(commits, 1);
  auto all = Await(store.Collection("bulk").Get());
  ASSERT_TRUE(all.IsCompletedSuccessfully());
  EXPECT_EQ(all.Result().Size(), 1200u);
}

TEST_F(FirebaseDocumentsTest, TerminateFinishesQueuedWorkThenRefusesCalls) {
  // Deliberately not awaited: the write may still be pending when Terminate is called.
  auto write = Store().Document("t/a").Set({{"n", 1}});
  auto terminated = Await(Store().Terminate());
  EXPECT_TRUE(terminated.IsCompletedSuccessfully());
  // The task is inspected without waiting for it, so this holds only if Terminate completed after
  // the write did.
  EXPECT_TRUE(write.IsCompletedSuccessfully()) << "the write queued before ended first";
  auto after = Await(Store().Document("t/a").Get());
  ASSERT_TRUE(after.IsFaulted());
  EXPECT_EQ(after.GetError().code, static_cast<int>(DocumentError::FailedPrecondition));
}

}  // namespace
}  // namespace quarvel
