// The usage-statistics service: the collection switch, kept across runs. Calls return Tasks
// that end on the service's own thread, completed, faulted with a BackendError, or cancelled.
#pragma once

#include "platform/core/Task.h"

namespace quarvel {

class Analytics {
 public:
  virtual ~Analytics() = default;
  virtual Task<void> SetAnalyticsCollectionEnabled(bool enabled) = 0;
  [[nodiscard]] virtual Task<bool> IsAnalyticsCollectionEnabled() = 0;
};

}  // namespace quarvel
