/*
 * Checks sphere fitting on points whose sphere is known beforehand, first by calling the solver
 * directly and then through a component in a loaded scene. The generated points come from a seeded
 * scatter over a cap of a sphere, so a fit can be held to the centre and radius that made them.
 * Degenerate input is expected to give a usable fit with warnings, while non-finite or empty input
 * gives no fit. The scene tests read the results from the log, with A, B and C assigned inside the
 * load callback.
 */
#include "coil/SphereFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "coil/CoilFixture.h"
#include "coil/ScriptTest.h"

namespace quarvel {
namespace {

bool Warns(const SphereFit& fit, const std::string& fragment) {
  for (const auto& w : fit.warnings) {
    if (w.find(fragment) != std::string::npos) return true;
  }
  return false;
}

// A point of the sphere about `centre` at polar angle `polar` from +y and azimuth `azimuth`
// (degrees).
Vector3 OnSphere(Vector3 centre, float radius, float polar, float azimuth) {
  // Polar 0 is the top of the sphere and 90 its equator: polar 90 with azimuth 0 gives centre +
  // (radius, 0, 0).
  const float t = glm::radians(polar);
  const float a = glm::radians(azimuth);
  return centre + radius * Vector3(std::sin(t) * std::cos(a), std::cos(t), std::sin(t) * std::sin(a));
}

// `count` points spread over the part of the sphere within `capDegrees` of its top, each moved
// along the radius by up to `noise` either way (a fixed seed: the same points every run).
std::vector<Vector3> Scattered(Vector3 centre, float radius, int count, float capDegrees, float noise) {
  std::mt19937 random(23);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<Vector3> points;
  for (int i = 0; i < count; ++i) {
    // Drawing the cosine evenly, not the angle, spreads the points evenly by area; even angles
    // would crowd them at the top. For a cap of 180 degrees a draw of 0.5 gives cosine 0, so polar
    // 90.
    const float polar = glm::degrees(std::acos(1.0f - unit(random) * (1.0f - std::cos(glm::radians(capDegrees)))));
    points.push_back(OnSphere(centre, radius + (unit(random) * 2.0f - 1.0f) * noise, polar, unit(random) * 360.0f));
  }
  return points;
}

TEST(SphereFit, FindsTheKnownSphereOfExactAndNoisyPoints) {
  const Vector3 head(0.02f, 0.05f, 0.65f);
  // Three points, or more on one circle, leave the centre free to slide along the circle's axis,
  // so the circle's own centre and radius are expected. At polar 60 on a 0.09 sphere that centre
  // is 0.09 * cos 60 = 0.045 above the sphere's, and the radius is 0.09 * sin 60, about 0.078.
  // Four or more points off one plane fix the sphere and expect LeastSquares.
  const struct {
    const char* name;
    std::vector<Vector3> points;
    Vector3 centre;
    float radius;
    float tolerance;  // metres, on the centre and the radius
    SphereFitKind kind;
  } kCases[] = {
      {"three points of a great circle: that sphere",
       {OnSphere(head, 0.09f, 90, 10), OnSphere(head, 0.09f, 90, 130), OnSphere(head, 0.09f, 90, 250)},
       head,
       0.09f,
       1e-6f,
       SphereFitKind::SmallestThroughPoints},
      {"three points of a small circle: the circle's centre and radius, not the sphere's",
       {OnSphere(head, 0.09f, 60, 0), OnSphere(head, 0.09f, 60, 100), OnSphere(head, 0.09f, 60, 220)},
       head + Vector3(0, 0.045f, 0),
       0.09f * std::sqrt(3.0f) / 2.0f,
       1e-6f,
       SphereFitKind::SmallestThroughPoints},
      {"a unit circle about the origin",
       {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}},
       {0, 0, 0},
       1.0f,
       1e-6f,
       SphereFitKind::SmallestThroughPoints},
      {"the same triangle moved off the origin",
       {{6, 0, 0}, {5, 1, 0}, {4, 0, 0}},
       {5, 0, 0},
       1.0f,
       1e-6f,
       SphereFitKind::SmallestThroughPoints},
      {"four corners of a regular tetrahedron",
       {head + 0.1f * glm::normalize(Vector3(1, 1, 1)), head + 0.1f * glm::normalize(Vector3(1, -1, -1)),
        head + 0.1f * glm::normalize(Vector3(-1, 1, -1)), head + 0.1f * glm::normalize(Vector3(-1, -1, 1))},
       head,
       0.1f,
       1e-6f,
       SphereFitKind::LeastSquares},
      {"four points bunched on one side",
       Scattered({-1, 2, 3}, 0.5f, 4, 40, 0.0f),
       {-1, 2, 3},
       0.5f,
       1e-5f,
       SphereFitKind::LeastSquares},
      {"fifty points, 0.2 mm of noise, all over", Scattered(head, 0.09f, 50, 180, 0.0002f), head, 0.09f, 0.0001f,
       SphereFitKind::LeastSquares},
      // The algebraic fit alone leans towards a small sphere here; the geometric steps undo it.
      {"fifty points, 0.2 mm of noise, on the top of the head", Scattered(head, 0.09f, 50, 50, 0.0002f), head, 0.09f,
       0.0005f, SphereFitKind::LeastSquares},
      {"five points of one circle: the circle",
       {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0.6f, 0.8f, 0}},
       {0, 0, 0},
       1.0f,
       1e-6f,
       SphereFitKind::SmallestThroughPoints},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const SphereFit fit = FitSphere(c.points);
    ASSERT_TRUE(fit.ok) << fit.error;
    EXPECT_EQ(fit.kind, c.kind);
    EXPECT_LT(glm::length(fit.centre - c.centre), c.tolerance) << ToString(fit.centre);
    EXPECT_NEAR(fit.radius, c.radius, c.tolerance);
    // Noise of 0.2 mm must not raise a warning either.
    EXPECT_TRUE(fit.warnings.empty()) << ::testing::PrintToString(fit.warnings);
  }
}

TEST(SphereFit, TheGeometricStepsBeatTheClosedFormOnNoisyPointsOfACap) {
  const Vector3 head(0.02f, 0.05f, 0.65f);
  // A cap of 40 degrees with 1 mm of noise is a hard case: over so little of the sphere, a larger
  // radius with a centre further away fits nearly as well.
  const std::vector<Vector3> points = Scattered(head, 0.09f, 50, 40, 0.001f);
  // The closed form packs its answer as the centre in xyz and the radius in w.
  const Vector4 closedForm = SolveLeastSquares(points);
  const SphereFit fit = FitSphere(points);
  // The sum of squared distances from the points to the sphere's surface, in doubles so that small
  // differences between the two fits are not lost.
  const auto misses = [&](Vector3 centre, float radius) {
    double sum = 0.0;
    for (const Vector3& p : points) sum += std::pow(glm::length(p - centre) - radius, 2.0);
    return sum;
  };
  // Without this, a fit that never took a geometric step could be compared with the closed form
  // unnoticed.
  EXPECT_GT(fit.steps, 0);
  EXPECT_LT(misses(fit.centre, fit.radius), misses(Vector3(closedForm), closedForm.w));
  // A zero vector, radius included, stands for no solution, so a caller has to test for it before
  // using the result as a sphere.
  EXPECT_EQ(SolveLeastSquares({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}), Vector4(0.0f))
      << "points in one plane fix no sphere";
}

TEST(SphereFit, SaysWhenThePointsCannotFixASphere) {
  // Each of these fits still succeeds, so a caller that looks only at ok would not notice the
  // trouble; the warnings carry it. One fit may hold several, which is why the same collinear
  // points appear twice with different fragments.
  const struct {
    const char* name;
    std::vector<Vector3> points;
    const char* warning;
  } kCases[] = {
      {"collinear", {{1, 0, 0}, {-1, 0, 0}, {0, 0, 0}}, "collinear"},
      {"collinear, so the middle one is missed", {{1, 0, 0}, {-1, 0, 0}, {0, 0, 0}}, "misses a point by 1000.0 mm"},
      {"two coincident points", {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "coincide"},
      {"a point at the centre of four others",
       {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}},
       "misses a point"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const SphereFit fit = FitSphere(c.points);
    ASSERT_TRUE(fit.ok);
    EXPECT_TRUE(Warns(fit, c.warning)) << ::testing::PrintToString(fit.warnings);
  }
  // The smallest sphere holding the line has its centre midway between the ends, at the origin,
  // with radius 1. The middle point sits on that centre, 1 m from the surface, hence the 1000.0 mm
  // in the warning above.
  const SphereFit line = FitSphere({{1, 0, 0}, {-1, 0, 0}, {0, 0, 0}});
  EXPECT_EQ(line.kind, SphereFitKind::SmallestHolding);
  EXPECT_EQ(line.centre, Vector3(0.0f));
  EXPECT_FLOAT_EQ(line.radius, 1.0f);
}

TEST(SphereFit, NonFinitePointsGiveAnErrorAndNoFit) {
  const SphereFit fit = FitSphere({{1, 0, 0}, {NAN, 0, 0}, {0, 1, 0}});
  EXPECT_FALSE(fit.ok);
  EXPECT_NE(fit.error.find("not finite"), std::string::npos);
  // No points at all is refused as well, unlike the degenerate sets that get a fit with warnings.
  EXPECT_FALSE(FitSphere({}).ok);
}

// A scene with a ScriptTest over three points at a, b and c.
void LoadScriptTest(testing::CoilFixture& f, Vector3 a, Vector3 b, Vector3 c) {
  // The positions are captured by value, so the callback does not depend on this function's
  // arguments.
  f.Load([a, b, c] {
    auto at = [](const char* name, Vector3 p) {
      auto o = SceneObject::Create(name);
      o->transform()->SetPosition(p);
      return o->transform();
    };
    auto test = SceneObject::Create("Fit")->AddComponent<ScriptTest>();
    // The points are assigned after the component has been added, so ScriptTest can only fit once
    // this callback has set them.
    test->A = at("A", a);
    test->B = at("B", b);
    test->C = at("C", c);
  });
}

TEST(ScriptTest, LogsTheSmallestSphereThroughItsThreePointsBeforeTheFirstFrame) {
  testing::CoilFixture f;
  // By symmetry the centre is (0, y, 0) with 0.1 - y equal to the square root of 0.075² + y². That
  // gives y = 0.021875, logged as 0.02, and radius 0.1 - 0.021875 = 0.078125.
  LoadScriptTest(f, {0, 0.1f, 0}, {-0.075f, 0, 0}, {0.075f, 0, 0});
  EXPECT_TRUE(f.log.Contains(LogLevel::Info, "Centro da esfera: (0.00, 0.02, 0.00)")) << f.log.Text();
  EXPECT_TRUE(f.log.Contains(LogLevel::Info, "Raio da esfera: 0.078125")) << f.log.Text();
  EXPECT_TRUE(f.log.Contains(LogLevel::Info, "the smallest sphere through them"));
  EXPECT_FALSE(f.log.Contains(LogLevel::Warning, "ScriptTest"));
}

TEST(ScriptTest, WarnsAboutCollinearPoints) {
  testing::CoilFixture f;
  LoadScriptTest(f, {1, 0, 0}, {-1, 0, 0}, {0, 0, 0});
  EXPECT_TRUE(f.log.Contains(LogLevel::Warning, "ScriptTest: the points are collinear")) << f.log.Text();
  EXPECT_TRUE(f.log.Contains(LogLevel::Info, "Raio da esfera: 1"));
  // The sphere here only holds the points and does not pass through the middle one, so the log
  // must not claim that it does.
  EXPECT_FALSE(f.log.Contains("the smallest sphere through them"));
}

TEST(ScriptTest, AMissingPointLogsOneErrorAndFitsNothing) {
  testing::CoilFixture f;
  f.Load([] {
    auto test = SceneObject::Create("Fit")->AddComponent<ScriptTest>();
    test->A = SceneObject::Create("A")->transform();
    test->C = SceneObject::Create("C")->transform();
  });
  // The count guards against the same error being logged again, and the check after it against a
  // fit made from the two points that are set.
  EXPECT_EQ(f.log.Count("ScriptTest: B is not set"), 1u);
  EXPECT_FALSE(f.log.Contains("Centro da esfera"));
}

}  // namespace
}  // namespace quarvel
