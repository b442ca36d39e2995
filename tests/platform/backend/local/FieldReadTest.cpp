/*
 * Checks the collection-group field read of the embedded backend against the whole-document read
 * of the same group. The first test stores a document for each kind of value, pages through two
 * fields two documents at a time, and then compares ids, order, values and kinds with what
 * ReadCollectionGroup returns. The second sends malformed requests and expects a faulted task.
 * Both reach the reader through a cast from the document store of the fixture's backend.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "LocalFixture.h"
#include "platform/backend/Documents.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::LocalFixture;

// The document store is held through a more general type, so the cast gives null if the backend
// does not also implement the field reader.
CollectionGroupFieldReader& Reader(LocalFixture& fixture) {
  auto* reader = dynamic_cast<CollectionGroupFieldReader*>(fixture.Services().documents.get());
  EXPECT_NE(reader, nullptr) << "the embedded backend reads fields";
  return *reader;
}

TEST(LocalFieldRead, HandsOutEachFieldAsStoredAndNoneWhereMissing) {
  LocalFixture fixture;
  // The integer is one past 2^53 in size, which a double cannot hold, so a detour through floating
  // point would change it.
  const struct {
    const char* name;
    Value value;
  } kCases[] = {
      {"text with quotes and a line break", Value("a \"b\"\nc")},
      {"integer", Value(std::int64_t{-9007199254740993})},
      {"double", Value(2.5)},
      {"whole double", Value(3.0)},
      {"NaN", Value(std::numeric_limits<double>::quiet_NaN())},
      {"true", Value(true)},
      {"false", Value(false)},
      {"null", Value(nullptr)},
      {"timestamp", Value(Timestamp{1767225600, 500})},
      {"map with a $ key", Value{{"$x", 1}, {"y", "z"}}},
      {"array", Value(Value::Array{Value(1), Value("two")})},
  };
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    // The second field holds the case number, so values handed out under the wrong document show
    // up even where two cases look alike.
    FieldMap fields{{"v", kCases[i].value}, {"$odd", Value(static_cast<std::int64_t>(i))}};
    // Documents in two collections of the group, one outside it.
    const std::string path = (i % 2 == 0 ? "a/x/items/" : "b/y/items/") + std::to_string(i);
    ASSERT_TRUE(Await(fixture.Services().documents->Document(path).Set(fields)).IsCompletedSuccessfully());
  }
  ASSERT_TRUE(
      Await(fixture.Services().documents->Document("items/w/others/1").Set({{"v", 1}})).IsCompletedSuccessfully());
  // This document is in the group but has neither requested field, so it must still get a row,
  // with both values empty.
  ASSERT_TRUE(
      Await(fixture.Services().documents->Document("c/z/items/none").Set({{"w", 1}})).IsCompletedSuccessfully());

  // Page by page (2 at a time), as the collection-group read pages them.
  std::vector<std::pair<std::string, std::vector<Value>>> read;
  ResourcePath after;
  for (;;) {
    auto task =
        Await(Reader(fixture).ReadCollectionGroupFields("items", {FieldPath("v"), FieldPath("$odd")}, after, 2));
    ASSERT_TRUE(task.IsCompletedSuccessfully());
    const FieldPage& page = task.Result();
    for (const auto& rows : page.collections) {
      for (std::size_t r = 0; r < rows.ids.size(); ++r) {
        // Values lie flat, row after row, with two requested fields to a row: row 1 takes
        // values[2] and values[3].
        read.push_back({rows.collection.ToString() + "/" + rows.ids[r], {rows.values[2 * r], rows.values[2 * r + 1]}});
      }
    }
    // A short page ends the read. The group has 12 documents (11 cases and "none"), so six full
    // pages are followed by an empty seventh that stops the loop.
    if (page.documents < 2) break;
    after = page.last;
  }
  auto group = Await(fixture.Services().documents->ReadCollectionGroup("items", ResourcePath(), 100));
  ASSERT_TRUE(group.IsCompletedSuccessfully());
  ASSERT_EQ(read.size(), group.Result().Size()) << "the same documents as the collection-group read";
  for (std::size_t i = 0; i < read.size(); ++i) {
    const DocumentSnapshot& document = group.Result().Documents()[i];
    SCOPED_TRACE(read[i].first);
    EXPECT_EQ(read[i].first, document.Path().ToString()) << "in the same order";
    const Value* v = document.Get("v");
    const Value* odd = document.Get(FieldPath(std::vector<std::string>{"$odd"}));
    // NaN is unequal to itself, so it needs a check of its own.
    if (v != nullptr && v->IsDouble() && std::isnan(*v->AsDouble())) {
      EXPECT_TRUE(read[i].second[0].IsDouble() && std::isnan(*read[i].second[0].AsDouble()));
    } else {
      EXPECT_EQ(read[i].second[0], v != nullptr ? *v : Value()) << "missing reads as none";
      // Comparing kinds as well catches a whole double such as 3.0 coming back as an integer, even
      // if the two compare equal.
      EXPECT_EQ(read[i].second[0].GetKind(), v != nullptr ? v->GetKind() : Value::Kind::Null) << "of the same kind";
    }
    EXPECT_EQ(read[i].second[1], odd != nullptr ? *odd : Value());
  }
}

TEST(LocalFieldRead, RefusesWhatNamesNoFieldOrGroup) {
  LocalFixture fixture;
  const struct {
    const char* name;
    std::string group;
    std::vector<FieldPath> fields;
    std::size_t limit;
  } kCases[] = {
      {"no field", "items", {}, 10},
      {"a quote in a field", "items", {FieldPath(std::vector<std::string>{"a\"b"})}, 10},
      {"an empty segment", "items", {FieldPath(std::vector<std::string>{"a", ""})}, 10},
      {"a group with a slash", "a/items", {FieldPath("v")}, 10},
      {"no limit", "items", {FieldPath("v")}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = Await(Reader(fixture).ReadCollectionGroupFields(c.group, c.fields, ResourcePath(), c.limit));
    ASSERT_TRUE(task.IsFaulted());
  }
}

}  // namespace
}  // namespace quarvel
