/*
 * Records a visit by optimistic retry: read the counter, derive the next entry id, commit the
 * entry and the counter in one batch. ReadAndWrite and Write call each other through task
 * continuations and hand on one Attempt, which carries the retry counts and the ids already ruled
 * out. A taken id or a busy store leads back to a fresh read until its limit is reached; other
 * errors and cancellations end in GiveUp, which logs and faults the task.
 */
#include "records/VisitWriter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/core/Log.h"

namespace quarvel::usage {

namespace {

// 2^53: from here on a double no longer holds every whole number, so counts would collide.
constexpr double kFirstInexactCount = 9007199254740992.0;

bool IsBusy(const Error& error) {
  return error.code == static_cast<int>(DocumentError::Unavailable) ||
         error.code == static_cast<int>(DocumentError::Aborted);
}

// State of one visit across its retries, handed on by value. The shared pointer keeps the store
// alive while a continuation is pending.
struct Attempt {
  std::shared_ptr<DocumentStore> store;
  DocumentReference counter;
  UserAccess visit;
  VisitWriteOptions options;
  std::uint64_t lowestFreeId = 0;  // ids below it were found taken
  int conflicts = 0;
  // Shared by reads and commits, and not reset when one of them succeeds.
  int unavailableTries = 0;
};

Task<void> GiveUp(const Attempt& attempt, const std::string& why) {
  std::string message = "visit of " + attempt.counter.Path() + " not recorded: " + why;
  Log::Error(message);
  return Task<void>::FromError(Error(errc::kUnknown, std::move(message)));
}

Task<void> Write(Attempt attempt, const DocumentSnapshot& read);

Task<void> ReadAndWrite(Attempt attempt) {
  return attempt.counter.Get().ContinueWith([attempt](const Task<DocumentSnapshot>& read) mutable -> Task<void> {
    if (read.IsCompletedSuccessfully()) return Write(std::move(attempt), read.Result());
    if (read.IsCanceled()) return GiveUp(attempt, "the counter read was cancelled");
    // The increment comes first, so with a limit of 5 the fifth busy failure gives up.
    if (IsBusy(read.GetError()) && ++attempt.unavailableTries < attempt.options.maxUnavailableTries) {
      return ReadAndWrite(std::move(attempt));
    }
    return GiveUp(attempt, "the counter could not be read: " + read.GetError().message);
  });
}

Task<void> Write(Attempt attempt, const DocumentSnapshot& read) {
  const Result<std::uint64_t> stored = StoredCount(read);
  if (!stored.Ok()) return GiveUp(attempt, stored.GetError().message);
  // With a stored count of 4 and entries 4 and 5 taken, the tries use ids 4, 5 and 6; the last one
  // succeeds and sets the count to 7.
  const std::uint64_t id = std::max(*stored, attempt.lowestFreeId);
  // Refused before the commit, so the count written below is one StoredCount will accept again.
  if (static_cast<double>(id) + 1.0 >= kFirstInexactCount) return GiveUp(attempt, "the count is too large");

  const DocumentReference entry = attempt.counter.Collection("Horarios").Document(std::to_string(id));
  Task<void> commit =
      attempt.store->Batch()
          .Create(entry, {{"openApp", Value(attempt.visit.openApp)}, {"closeApp", Value(attempt.visit.closeApp)}})
          .Set(attempt.counter, {{"count", Value(static_cast<double>(id + 1))}})
          .Commit();
  return commit.ContinueWith([attempt = std::move(attempt), id](const Task<void>& committed) mutable -> Task<void> {
    if (committed.IsCompletedSuccessfully()) return Task<void>::Done();
    if (committed.IsCanceled()) return GiveUp(attempt, "the write was cancelled");
    const Error& error = committed.GetError();
    if (error.code == static_cast<int>(DocumentError::AlreadyExists)) {
      // Another writer took the id: count again. An id found taken is never tried twice, so a
      // counter that lags behind its entries moves past them.
      if (++attempt.conflicts > attempt.options.maxConflicts) return GiveUp(attempt, "too many concurrent visits");
      attempt.lowestFreeId = id + 1;
      return ReadAndWrite(std::move(attempt));
    }
    if (IsBusy(error) && ++attempt.unavailableTries < attempt.options.maxUnavailableTries) {
      Log::Warning("visit of {} not written yet, trying again: {}", attempt.counter.Path(), error.message);
      return ReadAndWrite(std::move(attempt));
    }
    return GiveUp(attempt, error.message);
  });
}

}  // namespace

Result<std::uint64_t> StoredCount(const DocumentSnapshot& counter) {
  if (!counter.Exists()) return std::uint64_t{0};
  const Value* value = counter.Get("count");
  const auto invalid = [&](const std::string& what) {
    return Error(errc::kInvalidArgument, "the stored count " + what + " is not a whole number of visits");
  };
  if (value == nullptr) return invalid("(none)");
  // Write stores the count as a double, but an integer is accepted too, under the same bounds.
  if (const auto integer = value->AsInteger()) {
    if (*integer < 0 || static_cast<double>(*integer) >= kFirstInexactCount) return invalid(value->ToString());
    return static_cast<std::uint64_t>(*integer);
  }
  const std::optional<double> number = value->AsDouble();
  // These tests have to precede the cast, which is undefined for NaN, infinity and values outside
  // the integer's range.
  if (!number || !std::isfinite(*number) || *number < 0 || std::trunc(*number) != *number ||
      *number >= kFirstInexactCount) {
    return invalid(value->ToString());
  }
  return static_cast<std::uint64_t>(*number);
}

Task<void> RecordVisit(std::shared_ptr<DocumentStore> store, const DocumentReference& counter,
                       std::optional<DocumentSnapshot> read, UserAccess visit, VisitWriteOptions options) {
  Attempt attempt{std::move(store), counter, std::move(visit), options};
  if (attempt.store == nullptr || !counter.IsValid()) return GiveUp(attempt, "no counter document");
  // The caller's read saves a round trip on the first try; retries read the counter again.
  if (read) return Write(std::move(attempt), *read);
  return ReadAndWrite(std::move(attempt));
}

}  // namespace quarvel::usage
