// QUARVEL_ASSERT guards our own preconditions (a task's value read before it completed, an error
// result's value, a none Ref dereferenced): on failure it logs the message with file and line
// through the platform log and aborts. It stays on in every build: each check is one predictable
// branch beside work that costs far more (a lock, a pointer load), and a stopped program with its
// reason beats one that reads an empty optional and goes on. Never for input, data or the network.
#pragma once

namespace quarvel::detail {

// Logs "assertion failed" with the condition, the message and where, flushes the log, aborts.
[[noreturn]] void AssertionFailed(const char* condition, const char* message, const char* file, int line) noexcept;

}  // namespace quarvel::detail

// A macro: only a macro sees the caller's file and line, and skips building the message when the
// condition holds.
#define QUARVEL_ASSERT(condition, message)                                           \
  do {                                                                               \
    if (!(condition)) [[unlikely]] {                                                 \
      ::quarvel::detail::AssertionFailed(#condition, (message), __FILE__, __LINE__); \
    }                                                                                \
  } while (false)
