// The in-memory form of a user record (`user_sheets/<e-mail>`): the module permissions, the
// descriptive `info` map and the role derived from it. A plain value owned by whoever read it.
#pragma once

#include <map>
#include <string>

#include "platform/backend/Documents.h"
#include "platform/backend/Value.h"
#include "platform/core/Error.h"
#include "records/UserRoleEnum.h"

namespace quarvel {

struct UserData {
  std::map<std::string, bool, std::less<>> modules;  // module key to permission; a missing key is allowed
  FieldMap info;                                     // `client` text, `role` integer, as stored

  // `info.role` converted by its numeric value, whatever integer width it arrived in; an error
  // when the member is missing or not a whole number.
  [[nodiscard]] Result<UserRoleEnum> role() const;
  // `info.client` when it is text.
  [[nodiscard]] std::optional<std::string> client() const;

  // The stored fields of the record: `info` and `modules`.
  [[nodiscard]] FieldMap ToFields() const;
  // From a stored record; an error names the member that does not have the record's shape.
  [[nodiscard]] static Result<UserData> FromFields(const FieldMap& fields);
  [[nodiscard]] static Result<UserData> FromDocument(const DocumentSnapshot& document);

  bool operator==(const UserData&) const = default;
};

}  // namespace quarvel
