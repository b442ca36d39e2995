// Small text helpers shared across the tree. ASCII only: every byte outside ASCII (UTF-8
// sequences included) is kept as it is.
#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// ASCII letters lower-cased, every other byte as given.
[[nodiscard]] std::string AsciiLower(std::string_view text);
// Without the ASCII blanks (space, tab, carriage return, line feed) at either end. Text a person
// typed into a form goes through the administration's Trim, which also drops the Unicode spaces.
[[nodiscard]] std::string Trim(std::string_view text);

}  // namespace quarvel
