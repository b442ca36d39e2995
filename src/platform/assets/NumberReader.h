// The one strict reader of decimal numbers in text files (vertex colours, model files): the
// en-US floating form with optional white space around it, an optional sign, digits with an
// optional "." and an optional exponent, and nothing else, whatever the process's locale. Pure
// functions on values; any thread.
#pragma once

#include <string_view>
#include <vector>

#include "platform/core/Error.h"

namespace quarvel {

enum class NumberStatus {
  Ok = 0,
  Syntax = 1,    // not a number in that form (empty, "inf", "0,5", "0.5abc", "1e", ...)
  Overflow = 2,  // a number too large for the type
};

struct FloatReading {
  float value = 0.0f;
  NumberStatus status = NumberStatus::Syntax;
};

// Reads the whole field as a float. Too small a magnitude reads as a zero of the same sign.
[[nodiscard]] FloatReading ReadFloat(std::string_view field);

// The same as a Result, with an error naming the field ("\"0,5\" is not a number").
[[nodiscard]] Result<float> ParseFloat(std::string_view field);

// True for the white space the form allows around a number: tab, LF, VT, FF, CR and blank.
[[nodiscard]] constexpr bool IsNumberSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The fields of a line of such numbers (and words), split at that white space.
[[nodiscard]] std::vector<std::string_view> NumberFields(std::string_view line);

}  // namespace quarvel
