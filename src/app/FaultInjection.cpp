/*
 * Reads a fault plan into rules and holds, and releases each held call once its time is up.
 * FaultPlanFor parks the parsed holds in a static that StartHeldCallClock then picks up, so the
 * plan has to be made before the clock is started.
 */
#include "app/FaultInjection.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/backend/faults/Faults.h"
#include "platform/core/Log.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Time.h"

namespace quarvel {

namespace {

struct ClockedHold {
  TimedHold hold;
  std::optional<double> reachedAt;
};

// The plan's holds, waiting for their time; owned by the frame system that releases them.
std::shared_ptr<std::vector<ClockedHold>> NewHolds(std::vector<TimedHold> holds) {
  auto clocked = std::make_shared<std::vector<ClockedHold>>();
  for (auto& hold : holds) clocked->push_back({std::move(hold), std::nullopt});
  return clocked;
}

std::shared_ptr<std::vector<ClockedHold>>& PendingHolds() {
  static std::shared_ptr<std::vector<ClockedHold>> holds;
  return holds;
}

}  // namespace

Result<std::shared_ptr<FaultPlan>> FaultPlanFor(const std::string& planText) {
  std::string text = planText;
  if (text.empty()) {
    if (const char* fromEnvironment = std::getenv("QUARVEL_FAULTS")) text = fromEnvironment;
  }
  // An empty variable counts like an unset one; the result is then a success that carries a null
  // plan.
  if (text.empty()) return std::shared_ptr<FaultPlan>();
  auto plan = std::make_shared<FaultPlan>();
  auto holds = AddPlanRules(*plan, text);
  if (!holds.Ok()) return holds.GetError();
  PendingHolds() = NewHolds(std::move(holds).Value());
  Log::Info("fault plan: {}", text);
  return plan;
}

void StartHeldCallClock() {
  // The lambda shares ownership of the vector, so its holds outlive a later change of the static.
  auto holds = PendingHolds();
  if (!holds || holds->empty()) return;
  FrameSystems::Register(FramePhase::Input, "app.held-calls", [holds](float) {
    const double now = Time::unscaledTimeAsDouble();
    for (auto& held : *holds) {
      if (held.hold.call->Released() || !held.hold.call->Reached()) continue;
      // The first frame that sees the call reached starts its clock: reached at 10.0 with a 2 s
      // hold, it is released on the first frame at 12.0 or later.
      if (!held.reachedAt) held.reachedAt = now;
      if (now - *held.reachedAt >= held.hold.seconds) held.hold.call->Release();
    }
  });
}

bool IsOffline(bool offline) {
  if (offline) return true;
  const char* fromEnvironment = std::getenv("QUARVEL_OFFLINE");
  return fromEnvironment != nullptr && std::string_view(fromEnvironment) == "1";
}

}  // namespace quarvel
