// The role of an account, as stored in `info.role` of its user record, with the display text of
// each member. The member order is the order of the role dropdown, so an option index is the value.
#pragma once

#include <array>
#include <span>

#include "records/EnumExtensionMethods.h"

namespace quarvel {

// Fixed underlying type: a stored value outside the members (7) is still a valid enumeration value.
enum class UserRoleEnum : int {
  Admin = 0,
  Client_Admin = 1,
  Client_User = 2,
};

}  // namespace quarvel

template <>
struct quarvel::EnumExtensions::EnumMembers<quarvel::UserRoleEnum> {
  static std::span<const EnumMember<UserRoleEnum>> Get() {
    static constexpr std::array<EnumMember<UserRoleEnum>, 3> kMembers{{
        {UserRoleEnum::Admin, "Admin", "Administrador"},
        {UserRoleEnum::Client_Admin, "Client_Admin", "Cliente Administrador"},
        {UserRoleEnum::Client_User, "Client_User", "Cliente Usuário"},
    }};
    return kMembers;
  }
};
