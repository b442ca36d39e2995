#include <gtest/gtest.h>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "platform/backend/Documents.h"
#include "platform/backend/contract/BackendUnderTest.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::BackendContract;

class CollectionGroup : public BackendContract {};

// Every path of the group, read page by page with `limit`; fails the test on a fault or on a
// page that repeats a document.
std::vector<std::string> ReadAll(DocumentStore& store, const std::string& group, std::size_t limit) {
  std::vector<std::string> paths;
  std::set<std::string> seen;
  ResourcePath after;
  for (int pages = 0; pages < 100; ++pages) {
    auto task = Await(store.ReadCollectionGroup(group, after, limit));
    EXPECT_TRUE(task.IsCompletedSuccessfully()) << task.GetError().message;
    if (!task.IsCompletedSuccessfully()) break;
    const QuerySnapshot& page = task.Result();
    EXPECT_LE(page.Size(), limit);
    for (const auto& document : page) {
      EXPECT_TRUE(seen.insert(document.Path().ToString()).second) << "read twice: " << document.Path().ToString();
      paths.push_back(document.Path().ToString());
    }
    if (page.Size() < limit) break;
    after = page.Documents().back().Path();
  }
  return paths;
}

TEST_P(CollectionGroup, PagesReadEveryDocumentOfTheGroupOnceWithItsFields) {
  auto store = Under().Services().documents;
  const std::vector<std::string> kInGroup = {
      "visits/a@x.com/Android/13/Horarios/0",
      "visits/a@x.com/Android/13/Horarios/1",
      "visits/a@x.com/Android/13/Horarios/10",
      "visits/b@x.com/iOS/17/Horarios/0",
      "visits/b-c@x.com/iOS/17/Horarios/0",  // "-" sorts before "/" as text, after it by segment
      "Horarios/top",                        // a top-level collection of that name belongs too
      "deep/a/b/c/d/e/Horarios/0",
  };
  const std::vector<std::string> kOutside = {
      "visits/a@x.com/Android/13/OutrosHorarios/0",  // the name must match whole
      "visits/a@x.com/Android/13/Horarios_/0",
      "visits/a@x.com",  // the documents above the group are not in it
      "visits/a@x.com/Android/13/Horarios/0/sub/0",
  };
  for (const auto& path : kInGroup)
    ASSERT_TRUE(Await(store->Document(path).Set({{"openApp", "23:50"}, {"path", path}})).IsCompletedSuccessfully());
  for (const auto& path : kOutside) ASSERT_TRUE(Await(store->Document(path).Set({{"x", 1}})).IsCompletedSuccessfully());

  const std::set<std::string> expected(kInGroup.begin(), kInGroup.end());
  for (std::size_t limit : {1u, 2u, 3u, 7u, 100u}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const std::vector<std::string> paths = ReadAll(*store, "Horarios", limit);
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), expected);
    EXPECT_EQ(paths.size(), expected.size());
  }

  auto one = Await(store->ReadCollectionGroup("Horarios", ResourcePath(), 100));
  ASSERT_TRUE(one.IsCompletedSuccessfully());
  for (const auto& document : one.Result()) {
    EXPECT_EQ(document.GetString("path"), document.Path().ToString());
    EXPECT_EQ(document.GetString("openApp"), "23:50");
  }
}

TEST_P(CollectionGroup, AnEmptyGroupReadsAsOneEmptyPage) {
  auto store = Under().Services().documents;
  ASSERT_TRUE(Await(store->Document("a/b").Set({{"x", 1}})).IsCompletedSuccessfully());
  auto task = Await(store->ReadCollectionGroup("Horarios", ResourcePath(), 10));
  ASSERT_TRUE(task.IsCompletedSuccessfully()) << task.GetError().message;
  EXPECT_TRUE(task.Result().Empty());
}

TEST_P(CollectionGroup, RefusesAMalformedRead) {
  auto store = Under().Services().documents;
  const struct {
    const char* name;
    std::string group;
    std::size_t limit;
  } kCases[] = {
      {"empty id", "", 10},
      {"id with a slash", "a/b", 10},
      {"limit of zero", "Horarios", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = Await(store->ReadCollectionGroup(c.group, ResourcePath(), c.limit));
    ASSERT_TRUE(task.IsFaulted());
    EXPECT_EQ(task.GetError().code, static_cast<int>(DocumentError::InvalidArgument));
  }
}

QUARVEL_BACKEND_CONTRACT(CollectionGroup);

}  // namespace
}  // namespace quarvel