#include "platform/assets/NumberReader.h"

#include <charconv>
#include <string>
#include <system_error>

namespace quarvel {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal magnitude of a number that std::from_chars found out of range (digits, an
// optional point and fraction, an optional exponent): the power of ten of its first significant
// digit. Positive magnitudes overflowed, negative ones underflowed.
long Magnitude(std::string_view number) {
  std::size_t at = 0;
  long position = -1;
  bool significant = false;
  long leadingZeros = 0;
  while (at < number.size() && IsDigit(number[at])) {
    if (number[at] != '0') significant = true;
    if (significant) {
      ++position;
    }
    ++at;
  }
  if (at < number.size() && number[at] == '.') {
    ++at;
    while (at < number.size() && IsDigit(number[at])) {
      if (!significant) {
        if (number[at] != '0') {
          significant = true;
        } else {
          ++leadingZeros;
        }
      }
      ++at;
    }
    if (position < 0) position = -1 - leadingZeros;
  }
  long exponent = 0;
  if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
    ++at;
    const bool negativeExponent = at < number.size() && number[at] == '-';
    if (at < number.size() && (number[at] == '+' || number[at] == '-')) ++at;
    while (at < number.size() && IsDigit(number[at])) {
      if (exponent < 100000) exponent = exponent * 10 + (number[at] - '0');
      ++at;
    }
    if (negativeExponent) exponent = -exponent;
  }
  return position + exponent;
}

}  // namespace

FloatReading ReadFloat(std::string_view field) {
  FloatReading reading;
  std::size_t begin = 0;
  std::size_t end = field.size();
  while (begin < end && IsNumberSpace(field[begin])) ++begin;
  while (end > begin && IsNumberSpace(field[end - 1])) --end;
  std::string_view body = field.substr(begin, end - begin);
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // std::from_chars alone would also take "inf" and "nan" (and a second sign): the number must
  // start with a digit or the point. Everything else it refuses or stops at, and a number that
  // stops early is refused below.
  if (body.empty() || !(IsDigit(body.front()) || body.front() == '.')) return reading;
  float value = 0.0f;
  const char* last = body.data() + body.size();
  const auto [ptr, ec] = std::from_chars(body.data(), last, value, std::chars_format::general);
  if (ptr != last) return reading;
  if (ec == std::errc::result_out_of_range) {
    if (Magnitude(body) >= 0) {
      reading.status = NumberStatus::Overflow;
      return reading;
    }
    value = 0.0f;  // underflow: as small as it gets
  } else if (ec != std::errc()) {
    return reading;
  }
  reading.value = negative ? -value : value;
  reading.status = NumberStatus::Ok;
  return reading;
}

Result<float> ParseFloat(std::string_view field) {
  const FloatReading reading = ReadFloat(field);
  switch (reading.status) {
    case NumberStatus::Ok:
      return reading.value;
    case NumberStatus::Overflow:
      return Error(errc::kParse, "\"" + std::string(field) + "\" is too large for a number");
    case NumberStatus::Syntax:
      break;
  }
  return Error(errc::kParse, "\"" + std::string(field) + "\" is not a number");
}

std::vector<std::string_view> NumberFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsNumberSpace(line[at])) ++at;
    const std::size_t begin = at;
    while (at < line.size() && !IsNumberSpace(line[at])) ++at;
    if (at > begin) fields.push_back(line.substr(begin, at - begin));
  }
  return fields;
}

}  // namespace quarvel
