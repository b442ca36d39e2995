// Display texts of enumeration values. An enumeration opts in by specialising EnumMembers<E> with
// the table of its named members and their descriptions; GetDescription then gives a member's
// description, or the value's own text (member name, or the decimal number for an unnamed value).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace quarvel::EnumExtensions {

template <class E>
struct EnumMember {
  E value;
  std::string_view name;
  std::string_view description;  // empty: the member carries no description
};

// Specialise with `static std::span<const EnumMember<E>> Get()`; unspecialised enumerations have
// no named members.
template <class E>
struct EnumMembers {
  static std::span<const EnumMember<E>> Get() { return {}; }
};

class EnumExtensionMethods {
 public:
  // The name a value converts to: its member's name, or the decimal number when it has none.
  template <class E>
  requires std::is_enum_v<E>
  static std::string ToString(E value) {
    for (const auto& member : EnumMembers<E>::Get()) {
      if (member.value == value) return std::string(member.name);
    }
    return std::to_string(static_cast<std::underlying_type_t<E>>(value));
  }

  template <class E>
  requires std::is_enum_v<E>
  static std::string GetDescription(E value) {
    std::string name = ToString(value);
    for (const auto& member : EnumMembers<E>::Get()) {
      if (member.name == name && !member.description.empty()) return std::string(member.description);
    }
    return name;
  }
};

}  // namespace quarvel::EnumExtensions
