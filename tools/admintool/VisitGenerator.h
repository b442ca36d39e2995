// Demo visits for the usage report: accounts of several clients (with their user records) and
// visit entries with their counters in the stored usage layout, spread over days, modules,
// devices and app versions, with visits across midnight, a share of entries with a broken time
// and a few counters under an impossible date. Deterministic for a given plan. Blocks the
// calling thread while it writes (tools and benchmarks only).
#pragma once

#include <cstdint>
#include <string>

#include "platform/backend/Documents.h"
#include "platform/core/Error.h"

namespace quarvel::admintool {

struct VisitPlan {
  std::int64_t visits = 5000;
  int accounts = 40;
  int clients = 4;  // the demo clients first, then "ClinicaGeradaN"
  int days = 30;
  std::string firstDay = "2026-11-01";  // ISO 8601, UTC
  std::uint64_t seed = 1;
  int malformedPerMille = 10;  // entries with an unreadable or missing time
  int midnightPerMille = 30;   // visits opened before and closed after midnight
  bool records = true;         // also write the accounts' user records
};

struct GeneratedVisits {
  std::int64_t visits = 0;      // entries written under a valid date
  std::int64_t malformed = 0;   // of those, with a broken time
  std::int64_t midnight = 0;    // of those, across midnight
  std::int64_t unexpected = 0;  // entries under a counter with an impossible date
  std::int64_t counters = 0;
};

// Why the plan cannot be generated (a bad first day, a count below one, days past 9999-12-31),
// or OK.
[[nodiscard]] Status CheckVisitPlan(const VisitPlan& plan);

// Accounts are "visitante<N>@<client lower case>.example". Entries continue the numbering of
// counters that exist already, so a second run adds visits.
[[nodiscard]] Result<GeneratedVisits> GenerateVisits(DocumentStore& store, const VisitPlan& plan);

}  // namespace quarvel::admintool
