/*
 * Checks FitSphere on points with known trouble and ScriptTest, which runs the fit on three scene
 * transforms and logs the outcome. A fit reports in two ways: ok and error for input it cannot
 * use, and warnings for a result that exists but should not be relied on. The ScriptTest cases
 * read the log straight after loading, before any frame is stepped.
 */
#include "coil/SphereFit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "coil/CoilFixture.h"
#include "coil/ScriptTest.h"

namespace quarvel {
namespace {

// Looks for a fragment in any of the warnings, since a fit can carry several and their full
// wording is not fixed here.
bool Warns(const SphereFit& fit, const std::string& fragment) {
  for (const auto& w : fit.warnings) {
    if (w.find(fragment) != std::string::npos) return true;
  }
  return false;
}

TEST(SphereFit, FollowsTheWeightedSumUpdateAndSaysWhenThePointsCannotFixASphere) {
  // The last row is the circle of the third moved by 5 along x, so the two differ only in their
  // distance from the origin.
  const struct {
    const char* name;
    std::vector<Vector3> points;
    int steps;  // 0: not checked
    const char* warning;
  } kCases[] = {
      {"the collinear example stops after one step", {{1, 0, 0}, {-1, 0, 0}, {0, 0, 0}}, 1, "collinear"},
      {"two coincident points", {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0, "coincide"},
      {"a unit circle about the origin collapses: the sphere misses it",
       {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}},
       0,
       "misses a point"},
      {"moved off the origin the fit never settles", {{6, 0, 0}, {5, 1, 0}, {4, 0, 0}}, 101, "misses a point"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const SphereFit fit = FitSphere(c.points);
    // A poor fit still counts as ok, so a caller has to read the warnings too.
    ASSERT_TRUE(fit.ok);
    if (c.steps != 0) {
      EXPECT_EQ(fit.steps, c.steps);
    }
    EXPECT_TRUE(Warns(fit, c.warning)) << ::testing::PrintToString(fit.warnings);
  }
}

TEST(SphereFit, NonFinitePointsGiveAnErrorAndNoFit) {
  // One bad coordinate is enough to reject the whole set.
  const SphereFit fit = FitSphere({{1, 0, 0}, {NAN, 0, 0}, {0, 1, 0}});
  EXPECT_FALSE(fit.ok);
  EXPECT_NE(fit.error.find("not finite"), std::string::npos);
  EXPECT_FALSE(FitSphere({}).ok);
}

TEST(ScriptTest, LogsTheCentreAndRadiusOfTheFitBeforeTheFirstFrame) {
  testing::CoilFixture f;
  f.Load([] {
    auto at = [](const char* name, Vector3 p) {
      auto o = SceneObject::Create(name);
      o->transform()->SetPosition(p);
      return o->transform();
    };
    auto test = SceneObject::Create("Fit")->AddComponent<ScriptTest>();
    test->A = at("A", {1, 0, 0});
    test->B = at("B", {-1, 0, 0});
    test->C = at("C", {0, 0, 0});
  });
  EXPECT_TRUE(f.log.Contains(LogLevel::Info, "Centro da esfera: (0.00, 0.00, 0.00)")) << f.log.Text();
  // The points lie 1, 1 and 0 from the centre, and the root of (1 + 1 + 0) / 3 is 0.8164966.
  EXPECT_TRUE(f.log.Contains(LogLevel::Info, "Raio da esfera: 0.8164966")) << f.log.Text();
  EXPECT_TRUE(f.log.Contains(LogLevel::Warning, "collinear"));
}

TEST(ScriptTest, AMissingPointLogsOneErrorAndFitsNothing) {
  testing::CoilFixture f;
  f.Load([] {
    auto test = SceneObject::Create("Fit")->AddComponent<ScriptTest>();
    // Leaves B unset between two valid points; the error has to name the field.
    test->A = SceneObject::Create("A")->transform();
    test->C = SceneObject::Create("C")->transform();
  });
  EXPECT_EQ(f.log.Count("ScriptTest: B is not set"), 1u);
  EXPECT_FALSE(f.log.Contains("Centro da esfera"));
}

}  // namespace
}  // namespace quarvel
