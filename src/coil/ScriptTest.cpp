/*
 * Collects three world positions, hands them to FitSphere and turns its result into log lines; an
 * unset point or a refused fit ends the run with an error instead.
 */
#include "coil/ScriptTest.h"

#include "coil/SphereFit.h"
#include "platform/core/Log.h"
#include "platform/reflect/Register.h"

namespace quarvel {

void ScriptTest::Start() {
  const struct {
    const Ref<Transform>* point;
    const char* field;
  } kPoints[] = {{&A, "A"}, {&B, "B"}, {&C, "C"}};
  std::vector<Vector3> points;
  for (const auto& p : kPoints) {
    if (!*p.point) {
      Log::Error("ScriptTest: {} is not set; no sphere is fitted", p.field);
      return;
    }
    points.push_back((*p.point)->position());
  }
  // Example: (0, 0, 0), (2, 0, 0) and (0, 2, 0) give the centre (1, 1, 0) and a radius of about
  // 1.414.
  const SphereFit fit = FitSphere(points);
  if (!fit.ok) {
    Log::Error("ScriptTest: {}; no sphere is fitted", fit.error);
    return;
  }
  for (const std::string& warning : fit.warnings) Log::Warning("ScriptTest: {}", warning);
  // Points on one line come back as SmallestHolding and skip this note; the warnings logged above
  // already tell of them.
  if (fit.kind == SphereFitKind::SmallestThroughPoints) {
    Log::Info(
        "ScriptTest: three points fix no single sphere; this is the smallest sphere through them (its centre "
        "in their plane)");
  }
  Log::Info("Centro da esfera: " + ToString(fit.centre));
  Log::Info("Raio da esfera: " + FloatToString(fit.radius));
}

namespace {

const bool kRegistered = reflect::Register<ScriptTest>("ScriptTest")
                             .Base<Component>()
                             .Field("A", &ScriptTest::A)
                             .Field("B", &ScriptTest::B)
                             .Field("C", &ScriptTest::C);

}  // namespace

}  // namespace quarvel
