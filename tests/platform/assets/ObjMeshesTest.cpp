// Engine meshes built the two ways: corners joined by position through a table, split over
// threads, against every corner through the hash table on one thread. Each fixture takes the
// table where its corners allow it and the hash table where they do not; every way must give
// the same meshes, to the bit.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/assets/ObjModel.h"
#include "platform/assets/ObjReader.h"

namespace quarvel {
namespace {

// A grid of `side` x `side` quads over a bumpy surface, the corners written as `form` gives them
// ("v", "v/t/n", "v//n" or "v/t"), every third quad as two triangles, one in five concave.
std::string Grid(int side, const std::string& form) {
  std::string text;
  for (int y = 0; y <= side; ++y) {
    for (int x = 0; x <= side; ++x) {
      text +=
          "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string((x * 7 + y * 3) % 5 * 0.1) + "\n";
      text += "vt " + std::to_string(x * 0.1) + " " + std::to_string(y * 0.1) + "\n";
      text += "vn 0 " + std::to_string((x % 3) * 0.5) + " 1\n";
    }
  }
  auto corner = [&](int i) {
    std::string n = std::to_string(i);
    if (form == "v/t/n") return n + "/" + n + "/" + n;
    if (form == "v//n") return n + "//" + n;
    if (form == "v/t") return n + "/" + n;
    return n;
  };
  for (int y = 0; y < side; ++y) {
    if (y % 4 == 0) text += "g row" + std::to_string(y) + "\nusemtl m" + std::to_string(y % 3) + "\n";
    for (int x = 0; x < side; ++x) {
      const int a = y * (side + 1) + x + 1;
      const int b = a + 1;
      const int c = a + side + 2;
      const int d = a + side + 1;
      if ((x + y) % 3 == 0) {
        text += "f " + corner(a) + " " + corner(b) + " " + corner(c) + "\nf " + corner(a) + " " + corner(c) + " " +
                corner(d) + "\n";
      } else {
        text += "f " + corner(a) + " " + corner(b) + " " + corner(c) + " " + corner(d) + "\n";
      }
    }
  }
  return text;
}

void ExpectSameMeshes(const std::vector<ObjSubMesh>& got, const std::vector<ObjSubMesh>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t m = 0; m < got.size(); ++m) {
    SCOPED_TRACE(want[m].name);
    EXPECT_EQ(got[m].name, want[m].name);
    EXPECT_EQ(got[m].vertices, want[m].vertices);
    EXPECT_EQ(got[m].normals, want[m].normals);
    EXPECT_EQ(got[m].uv, want[m].uv);
    EXPECT_EQ(got[m].colors, want[m].colors);
    EXPECT_EQ(got[m].indices, want[m].indices);
  }
}

TEST(ObjMeshes, JoiningByPositionOnThreadsGivesTheMeshesOfTheHashTable) {
  const struct {
    const char* label;
    std::string text;
    std::size_t maxGroupMeshes;
  } cases[] = {
      {"positions only, normals computed", Grid(12, "v"), 256},
      {"equal triples", Grid(12, "v/t/n"), 256},
      {"position and normal", Grid(12, "v//n"), 256},
      {"position and texture coordinate", Grid(12, "v/t"), 256},
      {"groups joined by material", Grid(12, "v/t/n"), 1},
      {"groups joined into one", Grid(12, "v"), 0},
      {"colours and relative indices",
       "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 1 1 0 0 0 1\nv 0 1 0 1 1 1\nf -4 -3 -2\nf -4 -2 -1\nf 1 3 4\n", 256},
      {"a position shared by two groups, a folded triangle",
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 2 2\ng a\nf 1 2 3\nf 3 3 4\ng b\nf 3 4 5\nf 1 2 5\n", 256},
      {"a corner with a normal and one without (hashed)",
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\nf 1 2 3\n", 256},
      {"texture coordinates apart from positions (hashed)",
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nf 1/2 2/1 3/1\nf 1/1 3/2 4/2\n", 256},
      {"one sub-mesh by position, one hashed",
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nvn 0 1 0\nvn 1 0 0\ng same\nf 1//1 2//2 3//3\ng other\nf 1//2 "
       "3//1 "
       "4//2\n",
       256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Result<ObjData> read = ReadObj(c.text);
    ASSERT_TRUE(read.Ok()) << read.GetError().message;
    ObjMeshOptions hashed;
    hashed.maxGroupMeshes = c.maxGroupMeshes;
    hashed.joinByPosition = false;
    hashed.threads = 1;
    const Result<std::vector<ObjSubMesh>> want = BuildObjMeshes(read.Value(), hashed);
    ASSERT_TRUE(want.Ok());
    for (const unsigned threads : {1u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      ObjMeshOptions fast;
      fast.maxGroupMeshes = c.maxGroupMeshes;
      fast.threads = threads;
      fast.minCornersPerThread = 1;  // every sub-mesh split between the threads
      const Result<std::vector<ObjSubMesh>> got = BuildObjMeshes(read.Value(), fast);
      ASSERT_TRUE(got.Ok());
      ExpectSameMeshes(got.Value(), want.Value());
      // The hash table's own normals on threads are the same too.
      ObjMeshOptions hashedOnThreads = fast;
      hashedOnThreads.joinByPosition = false;
      const Result<std::vector<ObjSubMesh>> alsoHashed = BuildObjMeshes(read.Value(), hashedOnThreads);
      ASSERT_TRUE(alsoHashed.Ok());
      ExpectSameMeshes(alsoHashed.Value(), want.Value());
    }
  }
}

TEST(ObjMeshes, AStopWhileJoiningByPositionOnThreadsCancels) {
  const Result<ObjData> read = ReadObj(Grid(200, "v"));
  ASSERT_TRUE(read.Ok());
  std::atomic<int> asked{0};
  ObjMeshOptions options;
  options.threads = 4;
  options.minCornersPerThread = 1;
  options.stop = [&] { return ++asked > 2; };
  const Result<std::vector<ObjSubMesh>> built = BuildObjMeshes(read.Value(), options);
  ASSERT_FALSE(built.Ok());
  EXPECT_EQ(built.GetError().code, errc::kCancelled);
  // The tables are left clean: the same data builds in full afterwards.
  options.stop = nullptr;
  EXPECT_TRUE(BuildObjMeshes(read.Value(), options).Ok());
}

}  // namespace
}  // namespace quarvel
