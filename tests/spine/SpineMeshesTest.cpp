// The generated spine: every part is closed and wound outwards as the engine's cube is, so the
// x-ray sums its thickness instead of a negative or open-ended value.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "platform/render/Primitives.h"
#include "spine/SpineMeshes.h"

namespace quarvel {
namespace {

// Every directed edge once, and its reverse once: closed, and consistently wound.
bool IsClosedAndConsistent(const Mesh& mesh) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
  const auto t = mesh.triangles();
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    for (int e = 0; e < 3; ++e) ++edges[{t[i + e], t[i + (e + 1) % 3]}];
  }
  for (const auto& [edge, count] : edges) {
    if (count != 1) return false;
    const auto reverse = edges.find({edge.second, edge.first});
    if (reverse == edges.end() || reverse->second != 1) return false;
  }
  return !edges.empty();
}

TEST(SpineMeshes, EveryPartIsClosedAndWoundOutwardsLikeTheCube) {
  const float cube = spine::SignedVolume(*Primitives::SharedMesh(PrimitiveType::Cube).Get());
  ASSERT_NE(cube, 0.0f);
  const struct {
    const char* part;
    float minWidth, maxWidth;  // extent along x, metres
  } kParts[] = {
      {"L1", 0.07f, 0.11f},    {"L3", 0.08f, 0.12f},     {"L5", 0.08f, 0.13f},
      {"Sacro", 0.09f, 0.12f}, {"Tronco", 0.25f, 0.35f}, {"Agulha", 0.005f, 0.02f},
  };
  for (const auto& c : kParts) {
    SCOPED_TRACE(c.part);
    auto mesh = spine::BuildSpinePart(c.part);
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(IsClosedAndConsistent(*mesh));
    EXPECT_GT(spine::SignedVolume(*mesh) * cube, 0.0f) << "same winding as the cube";
    float low = 1e9f, high = -1e9f;
    for (const Vector3& v : mesh->vertices()) {
      low = std::min(low, v.x);
      high = std::max(high, v.x);
    }
    EXPECT_GT(high - low, c.minWidth);
    EXPECT_LT(high - low, c.maxWidth);
  }
  EXPECT_FALSE(spine::BuildSpinePart("L6"));
  EXPECT_FALSE(spine::BuildSpinePart("T12"));
}

}  // namespace
}  // namespace quarvel
