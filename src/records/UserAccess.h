// The two stored records of usage tracking: a visit entry under `Horarios` and the visit counter
// of one module, device, app version, UTC day and account. Plain values; the documents carry
// exactly these field names.
#pragma once

#include <string>

namespace quarvel {

struct UserAccess {
  std::string openApp;   // "HH:mm", UTC
  std::string closeApp;  // "HH:mm", UTC
  bool operator==(const UserAccess&) const = default;
};

struct UserAccessCount {
  double count = 0;
  bool operator==(const UserAccessCount&) const = default;
};

}  // namespace quarvel
