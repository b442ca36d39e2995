/*
 * Rounds on decimal digits held as text instead of by arithmetic, so binary error cannot tip a
 * half: 1.005f is stored slightly below 1.005, yet gives "1.01 cm".
 */
#include "viewer/ViewerText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace quarvel {

std::string FormatCentimetres(float value) {
  if (!std::isfinite(value)) return std::string(std::isnan(value) ? "NaN" : (value < 0 ? "-∞" : "∞")) + " cm";
  // The shortest decimal form that reads back as the same float, without exponent.
  char buffer[64];
  // The sign is left out here and put back at the end, once it is known whether the result is
  // zero.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
  std::string digits(buffer, ec == std::errc() ? end : buffer);
  std::string whole = digits.substr(0, digits.find('.'));
  std::string fraction = digits.find('.') == std::string::npos ? "" : digits.substr(digits.find('.') + 1);
  // Padding guarantees a third digit to test: "2.5" has the fraction "500".
  fraction.resize(std::max<std::size_t>(fraction.size(), 3), '0');
  // Two decimals, the third deciding: 5 and above rounds up.
  std::string kept = whole + fraction.substr(0, 2);
  if (fraction[2] >= '5') {
    // Carries through trailing nines: 9.996 keeps "999", which becomes "000" and gains a leading
    // 1, giving "10.00".
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[static_cast<std::size_t>(i)];
    }
  }
  const bool zero = kept.find_first_not_of('0') == std::string::npos;
  std::string text = kept.substr(0, kept.size() - 2) + "." + kept.substr(kept.size() - 2);
  if (value < 0 && !zero) text.insert(text.begin(), '-');
  return text + " cm";
}

}  // namespace quarvel
