// What the session asks of the backend it opens: the indexes of the user lists (every record
// ordered by `info.client`; the records of one client, or of one client and role) and the
// collections each account owns (the coil targets). The start-up,
// the admin tool and tests that open a backend on the app's data pass these.
#pragma once

#include "platform/backend/factory/BackendFactory.h"

namespace quarvel {

[[nodiscard]] BackendOptions SessionBackendOptions();

}  // namespace quarvel
