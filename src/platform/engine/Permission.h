// Runtime permissions of the device ("android.permission.WRITE_EXTERNAL_STORAGE", ...). On the
// desktop every permission counts as granted and a request does nothing. Main thread only.
#pragma once

#include <string_view>

namespace quarvel {

class Permission {
 public:
  [[nodiscard]] static bool HasUserAuthorizedPermission(std::string_view permission);
  // Asks the user; the answer is not awaited.
  static void RequestUserPermission(std::string_view permission);
};

}  // namespace quarvel
