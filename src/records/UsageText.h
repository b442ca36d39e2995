// Texts that address and fill the usage records: the device's system family and cut texts, and
// the UTC date and time forms of a visit. Pure functions on values, used by UserAccessManager.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace quarvel::usage {

// The first family whose pattern occurs in the text (case-sensitive), else
// "Sistema Operacional Desconhecido".
[[nodiscard]] std::string CheckSystem(std::string_view operatingSystem);
// The part before the first "/", or the whole text when it has none; blanks before the cut stay.
[[nodiscard]] std::string DefineSubstring(std::string_view value);
// "dd MM yyyy" of the UTC day.
[[nodiscard]] std::string FormatDate(std::chrono::system_clock::time_point utc);
// "HH:mm" of the UTC time, 24-hour clock.
[[nodiscard]] std::string FormatTime(std::chrono::system_clock::time_point utc);

}  // namespace quarvel::usage
