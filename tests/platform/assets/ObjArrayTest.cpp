// The growable arrays the OBJ reader fills: contents kept across heap and mapped storage and
// across growing into kept memory; copies, moves and comparison.
#include "platform/assets/ObjArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quarvel {
namespace {

// Fills `count` values one by one, as the reader does, then checks every one.
void FillAndCheck(ObjArray<std::uint32_t>& array, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) array.push_back(i * 7u);
  ASSERT_EQ(array.size(), count);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (array[i] != i * 7u) FAIL() << "value " << i << " is " << array[i];
  }
}

TEST(ObjArray, KeepsItsValuesGrowingFromTheHeapIntoMappedAndKeptStorage) {
  ReleaseObjMemory();
  {
    ObjArray<std::uint32_t> small;
    FillAndCheck(small, 1000);  // heap storage only
    ObjArray<std::uint32_t> large;
    FillAndCheck(large, 3000000);  // grows past the mapped size, moving pages
  }
  // The freed mappings are kept: a large reservation is served from them, and what the array
  // held before is copied over.
  ObjArray<std::uint32_t> again;
  FillAndCheck(again, 400000);
  again.reserve(3000000);
  for (std::uint32_t i = 0; i < 400000; ++i) ASSERT_EQ(again[i], i * 7u);
  for (std::uint32_t i = 400000; i < 3000000; ++i) again.push_back(i * 7u);
  for (std::uint32_t i = 0; i < 3000000; i += 4099) ASSERT_EQ(again[i], i * 7u);

  ReleaseObjMemory();
  ObjArray<std::uint32_t> after;
  FillAndCheck(after, 2000000);
}

TEST(ObjArray, CopiesMovesAndComparesLikeAVector) {
  ObjArray<float> a{1.0f, 2.0f, 3.0f};
  EXPECT_EQ(a, (std::vector<float>{1.0f, 2.0f, 3.0f}));
  ObjArray<float> copy = a;
  copy.push_back(4.0f);
  EXPECT_EQ(a.size(), 3u);
  EXPECT_FALSE(copy == a);
  ObjArray<float> moved = std::move(copy);
  EXPECT_EQ(moved, (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from array is empty
  moved = a;
  EXPECT_EQ(moved, a);
  moved.Append(2, 9.0f);
  moved.resize(4);
  EXPECT_EQ(moved, (std::vector<float>{1.0f, 2.0f, 3.0f, 9.0f}));
  moved.assign(2, 0.5f);
  EXPECT_EQ(moved, (std::vector<float>{0.5f, 0.5f}));
  moved.clear();
  EXPECT_TRUE(moved.empty());
}

}  // namespace
}  // namespace quarvel
