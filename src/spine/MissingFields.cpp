/*
 * Passes a presence test through and logs an absent field once per instance, by remembering the
 * names already reported.
 */
#include "spine/MissingFields.h"

#include <algorithm>

#include "platform/core/Log.h"

namespace quarvel::spine {

bool MissingFields::Check(bool present, std::string_view field) {
  if (present) return true;
  if (std::find(reported_.begin(), reported_.end(), field) == reported_.end()) {
    reported_.emplace_back(field);
    Log::Error("{}: {} is not set", component_, field);
  }
  return false;
}

}  // namespace quarvel::spine
