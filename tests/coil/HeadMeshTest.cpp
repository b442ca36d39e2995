// The coil module's head: a closed, outward-facing surface of a head's size whose face sits where
// the face tracker's landmarks are, so a tracked face's pose lays the head on the face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <utility>

#include "coil/HeadModel.h"
#include "platform/ar/FaceTracker.h"
#include "platform/render/RenderAssets.h"

namespace quarvel {
namespace {

// SetUp and TearDown bracket each test because RenderAssets is static state: the root points at
// the source tree's assets, then is emptied again so nothing carries over to later tests in the
// same process.
class HeadMesh : public ::testing::Test {
 protected:
  void SetUp() override {
    RenderAssets::SetRoot(std::filesystem::path(QUARVEL_SOURCE_DIR) / "assets");
    auto loaded = LoadHeadMesh("Head", 0.001f);
    // A failure here makes googletest skip the test body, so the tests can use head without
    // checking that it loaded.
    ASSERT_TRUE(loaded) << loaded.GetError().message;
    head = std::move(loaded).Value();
  }
  void TearDown() override {
    RenderAssets::Clear();
    RenderAssets::SetRoot({});
  }
  std::shared_ptr<Mesh> head;
};

// The distance from p to the triangle abc.
float DistanceToTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
  // Corners and edges are tried before the inside, and each early return rules out its region for
  // the tests after it. d1 to d6 project p, seen from a, b and c in turn, onto ab and ac.
  const Vector3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return glm::length(p - a);
  const Vector3 bp = p - b;
  const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return glm::length(p - b);
  const float vc = d1 * d4 - d3 * d2;
  // Beside edge ab, the quotient is how far along ab the nearest point lies. With a (0,0,0), b
  // (2,0,0), c (0,2,0) and p (1,-1,0), d1 is 2 and d3 is -2, so it is 0.5: the nearest point is
  // (1,0,0), at distance 1.
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return glm::length(p - (a + ab * (d1 / (d1 - d3))));
  const Vector3 cp = p - c;
  const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return glm::length(p - c);
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return glm::length(p - (a + ac * (d2 / (d2 - d6))));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    return glm::length(p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))));
  }
  // Here p projects inside the triangle, and va, vb and vc over their sum weight a, b and c. In
  // the same triangle p (0.5,0.5,1) gives 8, 4 and 4, so the nearest point is (0.5,0.5,0).
  const float denom = 1.0f / (va + vb + vc);
  return glm::length(p - (a + ab * (vb * denom) + ac * (vc * denom)));
}

TEST_F(HeadMesh, TheDrawnAndTheTouchedHeadAreOneClosedSurfaceFacingOutwards) {
  for (const char* name : {"Head", "HeadCollider"}) {
    SCOPED_TRACE(name);
    auto loaded = LoadHeadMesh(name, 0.001f);
    ASSERT_TRUE(loaded) << loaded.GetError().message;
    const std::vector<std::uint32_t> triangles = loaded.Value()->triangles();
    const std::vector<Vector3>& v = loaded.Value()->vertices();
    ASSERT_EQ(triangles.size() % 3, 0u);
    // Closed and consistently wound: every edge is used once in each direction.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    double volume = 0.0;
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
      // Triangle 5,6,7 counts 5-6, 6-7 and 7-5; its neighbour across 5-6 must count 6-5. Edges go
      // by vertex index, so coincident but separate vertices would show as an open seam.
      for (int k = 0; k < 3; ++k) ++edges[{triangles[t + k], triangles[t + (k + 1) % 3]}];
      // Signed volume of the tetrahedron from the origin to this triangle. Over a closed surface
      // the parts outside cancel, and winding the triangles inwards would make the sum negative.
      volume += glm::dot(v[triangles[t]], glm::cross(v[triangles[t + 1]], v[triangles[t + 2]])) / 6.0;
    }
    for (const auto& [edge, count] : edges) {
      ASSERT_EQ(count, 1) << edge.first << "-" << edge.second;
      ASSERT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second << " is open";
    }
    // Wound counter-clockwise seen from outside, and about a real head's size (with its neck).
    EXPECT_GT(volume, 3.0e-3);
    EXPECT_LT(volume, 8.0e-3);
    Vector3 low(std::numeric_limits<float>::max()), high(-std::numeric_limits<float>::max());
    for (const Vector3& p : v) {
      low = glm::min(low, p);
      high = glm::max(high, p);
    }
    EXPECT_NEAR(high.y, 0.104f, 0.006f);        // the crown
    EXPECT_NEAR(high.x - low.x, 0.17f, 0.02f);  // ear to ear
    EXPECT_NEAR(high.z, 0.1f, 0.004f);          // the nose tip is the face's front
  }
}

TEST_F(HeadMesh, TheTrackersLandmarksLieOnItsFace) {
  const std::vector<std::uint32_t> triangles = head->triangles();
  const std::vector<Vector3>& v = head->vertices();
  for (const FaceModelPoint& point : FaceTracker::ModelPoints()) {
    float nearest = std::numeric_limits<float>::max();
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
      // Measured to the surface rather than to the vertices, so a landmark in the middle of a
      // large triangle still counts as on the face.
      nearest = std::min(nearest,
                         DistanceToTriangle(point.position, v[triangles[t]], v[triangles[t + 1]], v[triangles[t + 2]]));
    }
    EXPECT_LT(nearest, 0.0025f) << "landmark " << point.landmark;
  }
}

TEST_F(HeadMesh, AMissingAssetOrABadScaleIsAnError) {
  RenderAssets::Clear();
  auto missing = LoadHeadMesh("NoSuchHead", 0.001f);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.GetError().message.find("NoSuchHead"), std::string::npos);
  EXPECT_FALSE(LoadHeadMesh("Head", 0.0f));
}

}  // namespace
}  // namespace quarvel
