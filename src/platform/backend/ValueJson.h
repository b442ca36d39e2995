// The plain JSON form of document values, for the tools where a person reads or types a
// document: maps are objects, arrays are arrays, and a timestamp is written as
// {"$timestamp": "<RFC 3339>"}. Plain functions on values; any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/backend/Value.h"
#include "platform/core/Error.h"

namespace quarvel {

// The fields of `text`, which must be a JSON object. The error is kInvalidArgument: "the document
// must be a JSON object", or, for a value with no stored form (an integer beyond 64 bits), a
// message naming the member by its path ("sizes[2]: integer too large").
[[nodiscard]] Result<FieldMap> FieldsFromJsonText(std::string_view text);

// `value` as JSON text indented by `indent` spaces (-1: on one line, without spaces). Text that
// is not valid UTF-8 is written with replacement characters.
[[nodiscard]] std::string ToJsonText(const Value& value, int indent = 2);

}  // namespace quarvel
