/*
 * Both calls ignore the permission name: queries answer true and requests return immediately.
 */
#include "platform/engine/Permission.h"

namespace quarvel {

bool Permission::HasUserAuthorizedPermission(std::string_view permission) {
  (void)permission;
  return true;
}

void Permission::RequestUserPermission(std::string_view permission) { (void)permission; }

}  // namespace quarvel
