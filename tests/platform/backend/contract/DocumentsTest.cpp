#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/Documents.h"
#include "platform/backend/contract/BackendUnderTest.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::BackendContract;

class Documents : public BackendContract {};

std::vector<std::string> Ids(const QuerySnapshot& snapshot) {
  std::vector<std::string> ids;
  for (const auto& document : snapshot) ids.push_back(document.Id());
  return ids;
}

// Every document of `collection`, as "id=fields" lines, to compare whole stores before and after.
std::vector<std::string> Contents(DocumentStore& store, const std::string& collection) {
  auto task = Await(store.Collection(collection).Get());
  std::vector<std::string> lines;
  for (const auto& document : task.Result())
    lines.push_back(document.Id() + "=" + Value(document.GetData()).ToString());
  return lines;
}

struct Seed {
  std::string path;
  FieldMap fields;
};

const std::vector<Seed> kUsers = {
    {"user_sheets/b@x.com", {{"info", Value{{"client", "Vitta"}, {"role", 2}}}}},
    {"user_sheets/a@x.com", {{"info", Value{{"client", "Vitta"}, {"role", 2.0}}}}},
    {"user_sheets/c@x.com", {{"info", Value{{"client", "Orto"}, {"role", 1}, {"$note", "a key like a tag"}}}}},
    {"user_sheets/d@x.com", {{"modules", Value{{"Pe", false}}}}},
    {"user_sheets/e@x.com", {{"info", Value{{"client", "Vitta"}, {"role", "2"}}}}},
    {"user_sheets/f@x.com", {{"info", Value{{"client", "Vitta"}, {"role", true}}}}},
};

struct QueryCase {
  const char* name;
  std::function<Query(CollectionReference)> build;
  std::vector<std::string> ids;
};

TEST_P(Documents, QueriesFollowTheDatabaseRules) {
  const QueryCase kCases[] = {
      {"an integer filter matches an equal double, not text or a boolean",
       [](CollectionReference c) { return c.WhereEqualTo("info.client", "Vitta").WhereEqualTo("info.role", 2); },
       {"a@x.com", "b@x.com"}},
      {"a double filter matches an equal integer",
       [](CollectionReference c) { return c.WhereEqualTo("info.role", 2.0).WhereEqualTo("info.client", "Vitta"); },
       {"a@x.com", "b@x.com"}},
      {"a boolean filter matches only the boolean",
       [](CollectionReference c) { return c.WhereEqualTo("info.client", "Vitta").WhereEqualTo("info.role", true); },
       {"f@x.com"}},
      {"ordering leaves out documents without the field and breaks ties by id",
       [](CollectionReference c) { return c.OrderBy("info.client"); },
       {"c@x.com", "a@x.com", "b@x.com", "e@x.com", "f@x.com"}},
      {"descending order breaks ties by id descending",
       [](CollectionReference c) { return c.OrderBy("info.client", Direction::Descending); },
       {"f@x.com", "e@x.com", "b@x.com", "a@x.com", "c@x.com"}},
      {"a record whose map holds a key like a tag is still found by the indexed list",
       [](CollectionReference c) { return c.WhereEqualTo("info.client", "Orto").WhereEqualTo("info.role", 1); },
       {"c@x.com"}},
      {"a filter on a path without an index",
       [](CollectionReference c) { return c.WhereEqualTo("modules.Pe", false); },
       {"d@x.com"}},
      {"a limit keeps the first documents",
       [](CollectionReference c) { return c.OrderBy("info.client").Limit(2); },
       {"c@x.com", "a@x.com"}},
      {"no filter and no order gives every document by id",
       [](CollectionReference c) { return Query(c); },
       {"a@x.com", "b@x.com", "c@x.com", "d@x.com", "e@x.com", "f@x.com"}},
  };
  testing::BackendUnderTest& fixture = Under();
  auto store = fixture.Services().documents;
  for (const auto& seed : kUsers)
    ASSERT_TRUE(Await(store->Document(seed.path).Set(seed.fields)).IsCompletedSuccessfully());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = Await(c.build(store->Collection("user_sheets")).Get());
    ASSERT_TRUE(task.IsCompletedSuccessfully()) << task.GetError().message;
    EXPECT_EQ(Ids(task.Result()), c.ids);
  }
}

TEST_P(Documents, OrderingAcrossKindsPutsNoneFirstThenBooleansNumbersAndTexts) {
  testing::BackendUnderTest& fixture = Under();
  auto store = fixture.Services().documents;
  const std::vector<std::pair<std::string, Value>> values = {{"t", "Alpha"}, {"n2", 2},      {"n1", 1.5},
                                                             {"b", true},    {"z", Value()}, {"m", Value{{"k", 1}}}};
  for (const auto& [id, value] : values) {
    ASSERT_TRUE(Await(store->Document("c/" + id).Set({{"info", Value{{"client", value}}}})).IsCompletedSuccessfully());
  }
  auto task = Await(store->Collection("c").OrderBy("info.client").Get());
  EXPECT_EQ(Ids(task.Result()), (std::vector<std::string>{"z", "b", "n1", "n2", "t", "m"}));
}

struct WriteCase {
  const char* name;
  std::function<Task<void>(DocumentStore&)> write;
  int faultCode;  // 0: completes
  std::vector<std::string> after;
};

TEST_P(Documents, WritesFollowTheDatabaseRules) {
  const char* kBefore = "a={\"info\": {\"client\": \"Vitta\", \"role\": 2}, \"modules\": {\"Pe\": True}}";
  const WriteCase kCases[] = {
      {"set replaces the whole document",
       [](DocumentStore& s) {
         return s.Document("r/a").Set({{"modules", Value{{"Pe", false}}}});
       },
       0,
       {"a={\"modules\": {\"Pe\": False}}"}},
      {"update sets members by field path and keeps the rest",
       [](DocumentStore& s) {
         return s.Document("r/a").Update({{"info.client", "Orto"}, {"modules.ColunaLombar", false}});
       },
       0,
       {"a={\"info\": {\"client\": \"Orto\", \"role\": 2}, \"modules\": {\"ColunaLombar\": False, \"Pe\": True}}"}},
      {"update of a top-level field replaces it whole",
       [](DocumentStore& s) {
         return s.Document("r/a").Update({{"info", Value{{"role", 1}}}});
       },
       0,
       {"a={\"info\": {\"role\": 1}, \"modules\": {\"Pe\": True}}"}},
      {"update of a missing document fails and creates nothing",
       [](DocumentStore& s) {
         return s.Document("r/missing").Update({{"info.role", 1}});
       },
       static_cast<int>(DocumentError::NotFound),
       {kBefore}},
      {"delete removes the document", [](DocumentStore& s) { return s.Document("r/a").Delete(); }, 0, {}},
      {"delete of a missing document completes",
       [](DocumentStore& s) { return s.Document("r/missing").Delete(); },
       0,
       {kBefore}},
      {"a collection path with a trailing slash names the same collection",
       [](DocumentStore& s) {
         return s.Collection("r/").Document("b").Set({{"k", 1}});
       },
       0,
       {kBefore, "b={\"k\": 1}"}},
      {"a batch in which one write fails changes nothing",
       [](DocumentStore& s) {
         return s.Batch()
             .Set(s.Document("r/new"), {{"k", 1}})
             .Update(s.Document("r/a"), {{"info.role", 0}})
             .Update(s.Document("r/missing"), {{"info.role", 1}})
             .Commit();
       },
       static_cast<int>(DocumentError::NotFound),
       {kBefore}},
      {"a batch applies every write",
       [](DocumentStore& s) {
         return s.Batch()
             .Set(s.Document("r/new"), {{"k", 1}})
             .Update(s.Document("r/a"), {{"modules.Pe", false}})
             .Commit();
       },
       0,
       {"a={\"info\": {\"client\": \"Vitta\", \"role\": 2}, \"modules\": {\"Pe\": False}}", "new={\"k\": 1}"}},
      {"create writes a document that does not exist",
       [](DocumentStore& s) {
         return s.Batch().Create(s.Document("r/b"), {{"k", 1}}).Commit();
       },
       0,
       {kBefore, "b={\"k\": 1}"}},
      {"create of an existing document fails and its batch changes nothing",
       [](DocumentStore& s) {
         return s.Batch().Set(s.Document("r/new"), {{"k", 1}}).Create(s.Document("r/a"), {{"k", 2}}).Commit();
       },
       static_cast<int>(DocumentError::AlreadyExists),
       {kBefore}},
      {"a document path where a collection is expected is refused",
       [](DocumentStore& s) {
         return s.Collection("r/a").Document("x").Set({{"k", 1}});
       },
       static_cast<int>(DocumentError::InvalidArgument),
       {kBefore}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto fresh = Fresh();
    testing::BackendUnderTest& fixture = *fresh;
    auto store = fixture.Services().documents;
    ASSERT_TRUE(Await(store->Document("r/a").Set(
                          {{"info", Value{{"client", "Vitta"}, {"role", 2}}}, {"modules", Value{{"Pe", true}}}}))
                    .IsCompletedSuccessfully());
    auto task = Await(c.write(*store));
    if (c.faultCode == 0) {
      EXPECT_TRUE(task.IsCompletedSuccessfully()) << task.GetError().message;
    } else {
      ASSERT_TRUE(task.IsFaulted());
      EXPECT_EQ(task.GetError().code, c.faultCode);
    }
    EXPECT_EQ(Contents(*store, "r"), c.after);
  }
}

// Two clients (two processes, two devices) claiming the same ids at once: each id goes to one
// of them, and the batch of the other changes nothing.
TEST_P(Documents, CreateGivesEachIdToOneClientOnly) {
  testing::BackendUnderTest& fixture = Under();
  const std::vector<std::shared_ptr<DocumentStore>> clients = {fixture.Services().documents,
                                                               fixture.OpenAnother().documents};
  constexpr int kIds = 40;
  std::vector<std::pair<std::size_t, Task<void>>> commits;
  for (int id = 0; id < kIds; ++id) {
    for (std::size_t c = 0; c < clients.size(); ++c) {
      DocumentStore& store = *clients[c];
      const std::string mark = "claims/" + std::to_string(id) + "-by-" + std::to_string(c);
      commits.emplace_back(
          c, store.Batch()
                 .Create(store.Document("claims/" + std::to_string(id)), {{"by", Value(static_cast<std::int64_t>(c))}})
                 .Set(store.Document(mark), {{"k", 1}})
                 .Commit());
    }
  }
  std::vector<int> winners(kIds, -1);
  for (std::size_t i = 0; i < commits.size(); ++i) {
    const auto& [client, commit] = commits[i];
    ASSERT_TRUE(Await(commit).IsCompleted());
    const int id = static_cast<int>(i / clients.size());
    if (commit.IsCompletedSuccessfully()) {
      EXPECT_EQ(winners[id], -1) << "id " << id << " claimed twice";
      winners[id] = static_cast<int>(client);
    } else {
      EXPECT_EQ(commit.GetError().code, static_cast<int>(DocumentError::AlreadyExists)) << commit.GetError().message;
    }
  }
  auto stored = Await(clients[0]->Collection("claims").Get());
  for (int id = 0; id < kIds; ++id) {
    SCOPED_TRACE(id);
    ASSERT_NE(winners[id], -1);
    auto claim = Await(clients[1]->Document("claims/" + std::to_string(id)).Get());
    EXPECT_EQ(claim.Result().GetInteger("by"), winners[id]);
    auto loser =
        Await(clients[0]->Document("claims/" + std::to_string(id) + "-by-" + std::to_string(1 - winners[id])).Get());
    EXPECT_FALSE(loser.Result().Exists()) << "the losing batch wrote its other document";
  }
  EXPECT_EQ(stored.Result().Size(), 2u * kIds);
}

TEST_P(Documents, ValuesKeepTheirKindsThroughTheFile) {
  testing::BackendUnderTest& fixture = Under();
  const FieldMap fields = {
      {"integer", Value(std::int64_t{-9007199254740993})},
      {"double", 2.0},
      {"nan", std::nan("")},
      {"text", "Cliente Usuário \"quoted\"\n\x01"},
      {"when", Timestamp{1767323045, 123456000}},
      {"list", Value::Array{1, "two", Value(), Value::Array{}}},
      {"odd keys", Value{{"$ref", 1}, {"a.b", true}, {"", "empty"}}},
  };
  ASSERT_TRUE(Await(fixture.Services().documents->Document("kinds/one").Set(fields)).IsCompletedSuccessfully());
  fixture.Reopen();
  auto task = Await(fixture.Services().documents->Document("kinds/one").Get());
  ASSERT_TRUE(task.IsCompletedSuccessfully());
  const DocumentSnapshot& doc = task.Result();
  ASSERT_TRUE(doc.Exists());
  EXPECT_EQ(doc.GetInteger("integer"), std::int64_t{-9007199254740993});
  EXPECT_TRUE(doc.Get("double")->IsDouble());
  EXPECT_TRUE(std::isnan(*doc.GetDouble("nan")));
  EXPECT_EQ(doc.GetString("text"), "Cliente Usuário \"quoted\"\n\x01");
  EXPECT_EQ(doc.Get("when")->AsTimestamp(), (Timestamp{1767323045, 123456000}));
  EXPECT_EQ(*doc.Get("list"), (Value::Array{1, "two", Value(), Value::Array{}}));
  EXPECT_EQ(doc.GetBool(FieldPath(std::vector<std::string>{"odd keys", "a.b"})), true);
  EXPECT_EQ(doc.Get(FieldPath(std::vector<std::string>{"odd keys", "$ref"}))->AsInteger(), 1);
  EXPECT_EQ(doc.GetData().size(), fields.size());
}

TEST_P(Documents, MissingDocumentReadsAsNotExisting) {
  testing::BackendUnderTest& fixture = Under();
  auto task = Await(fixture.Services().documents->Document("user_access/a@b.com/Android/x/y/z/w/Pe").Get());
  ASSERT_TRUE(task.IsCompletedSuccessfully());
  EXPECT_FALSE(task.Result().Exists());
  EXPECT_EQ(task.Result().Id(), "Pe");
  EXPECT_TRUE(task.Result().GetData().empty());
}

TEST_P(Documents, LargeBatchHasNoFixedCap) {
  testing::BackendUnderTest& fixture = Under();
  auto store = fixture.Services().documents;
  WriteBatch batch = store->Batch();
  for (int i = 0; i < 1200; ++i) batch.Set(store->Document("many/" + std::to_string(i)), {{"i", i}});
  ASSERT_TRUE(Await(batch.Commit()).IsCompletedSuccessfully());
  EXPECT_EQ(Await(store->Collection("many").Get()).Result().Size(), 1200u);
}

TEST_P(Documents, EveryCallFailsClearlyAfterTerminate) {
  testing::BackendUnderTest& fixture = Under();
  auto store = fixture.Services().documents;
  auto pending = store->Document("r/a").Set({{"k", 1}});
  auto terminate = store->Terminate();
  EXPECT_TRUE(Await(pending).IsCompletedSuccessfully()) << "work queued before terminate still runs";
  EXPECT_TRUE(Await(terminate).IsCompletedSuccessfully());
  const std::vector<std::pair<const char*, Task<void>>> calls = {
      {"set", store->Document("r/a").Set({{"k", 2}})},
      {"update", store->Document("r/a").Update({{"k", 2}})},
      {"delete", store->Document("r/a").Delete()},
      {"batch", store->Batch().Delete(store->Document("r/a")).Commit()},
      {"clear", store->ClearPersistence()},
  };
  for (const auto& [name, task] : calls) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Await(task).IsFaulted());
    EXPECT_EQ(task.GetError().code, static_cast<int>(DocumentError::FailedPrecondition));
  }
  EXPECT_TRUE(Await(store->Document("r/a").Get()).IsFaulted());
  EXPECT_TRUE(Await(store->Collection("r").Get()).IsFaulted());
}

QUARVEL_BACKEND_CONTRACT(Documents);

}  // namespace
}  // namespace quarvel
