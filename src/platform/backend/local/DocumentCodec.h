// The stored form of a document's fields: JSON whose plain values keep their kinds (an integer
// is written without a fraction, a double always with one), so SQLite's JSON functions see the
// same kinds and numbers compare across integer and double. Values JSON cannot hold are tagged:
// {"$timestamp":[seconds,nanos]}, {"$double":"NaN"}; a map key that starts with "$" is written
// with one more "$", so no key can pass for a tag and field paths stay plain JSON paths. Pure
// functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/backend/Value.h"
#include "platform/core/Error.h"

namespace quarvel::local {

[[nodiscard]] std::string EncodeFields(const FieldMap& fields);
[[nodiscard]] std::string EncodeValue(const Value& value);
[[nodiscard]] Result<FieldMap> DecodeFields(std::string_view json);
[[nodiscard]] Result<Value> DecodeValue(std::string_view json);

}  // namespace quarvel::local
