// Stores one module visit under its counter document: the next `Horarios` entry and the new
// count, written together in one batch whose entry is created only when its id is free, so two
// writers on one counter (two processes, two devices of one account) never take the same id and
// a failed write never advances the count alone. Free functions on values; UserAccessManager
// drives them. Tasks end on the store's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/backend/Documents.h"
#include "platform/core/Error.h"
#include "platform/core/Task.h"
#include "records/UserAccess.h"

namespace quarvel::usage {

// The visits a counter document says were recorded: 0 for a missing document; an error for a
// count that is not a whole number from 0 up to 2^53 - 1 (negative, fractional, not a number,
// or so large that the next count would not be stored exactly).
[[nodiscard]] Result<std::uint64_t> StoredCount(const DocumentSnapshot& counter);

struct VisitWriteOptions {
  // Commits that find the entry id taken before the visit is given up (each means another
  // writer recorded a visit meanwhile).
  int maxConflicts = 64;
  // Tries of a read or commit that fails for a busy or unreachable store (each try of the
  // embedded store waits for its busy timeout first).
  int maxUnavailableTries = 5;
};

// Records `visit` as the next entry under `counter` and counts it. `read` is the counter as the
// visit's opening read it, when that read succeeded (a stale one only costs a conflict and a
// new read). Ends completed when the visit is stored; a visit that cannot be stored is logged
// as an error and the task faults; nothing is written then.
[[nodiscard]] Task<void> RecordVisit(std::shared_ptr<DocumentStore> store, const DocumentReference& counter,
                                     std::optional<DocumentSnapshot> read, UserAccess visit,
                                     VisitWriteOptions options = {});

}  // namespace quarvel::usage
