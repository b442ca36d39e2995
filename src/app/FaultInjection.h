// Failures a run can be started with, for scripted runs of the failure paths: a fault plan
// (--faults PLAN, else $QUARVEL_FAULTS; the rules of AddPlanRules) that the backend's services go
// through, and no network (--offline, else QUARVEL_OFFLINE=1), which the device then reports.
// Held calls are released by a frame system that many seconds of the app's clock after they
// were reached. Main thread, once at start-up.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Error.h"

namespace quarvel {

class FaultPlan;

// The plan of `planText` (else of $QUARVEL_FAULTS), or none when neither names one; an error
// names the rule that does not parse.
[[nodiscard]] Result<std::shared_ptr<FaultPlan>> FaultPlanFor(const std::string& planText);
// Starts releasing the plan's held calls on time (after the engine started).
void StartHeldCallClock();
// Whether the run is to report no network: `offline`, else QUARVEL_OFFLINE=1.
[[nodiscard]] bool IsOffline(bool offline);

}  // namespace quarvel
