#include "platform/assets/NumberReader.h"

#include <charconv>
#include <string>
#include <system_error>

namespace quarvel {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal magnitude of a number that std::from_chars found out of range: the power of ten of
// its first significant digit. Positive magnitudes overflowed, negative ones underflowed.
long Magnitude(std::string_view digits, std::string_view fraction, long exponent) {
  long position = static_cast<long>(digits.size()) - 1;
  std::size_t i = 0;
  while (i < digits.size() && digits[i] == '0') {
    ++i;
    --position;
  }
  if (i == digits.size()) {
    for (char c : fraction) {
      if (c != '0') break;
      --position;
    }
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
  // Validate the shape first: std::from_chars alone takes "inf", "nan" and stops early.
  std::size_t at = 0;
  const std::size_t digitsBegin = at;
  while (at < body.size() && IsDigit(body[at])) ++at;
  const std::string_view digits = body.substr(digitsBegin, at - digitsBegin);
  std::string_view fraction;
  if (at < body.size() && body[at] == '.') {
    ++at;
    const std::size_t fractionBegin = at;
    while (at < body.size() && IsDigit(body[at])) ++at;
    fraction = body.substr(fractionBegin, at - fractionBegin);
  }
  if (digits.empty() && fraction.empty()) return reading;
  long exponent = 0;
  if (at < body.size() && (body[at] == 'e' || body[at] == 'E')) {
    ++at;
    bool negativeExponent = false;
    if (at < body.size() && (body[at] == '+' || body[at] == '-')) {
      negativeExponent = body[at] == '-';
      ++at;
    }
    const std::size_t exponentBegin = at;
    while (at < body.size() && IsDigit(body[at])) {
      if (exponent < 100000) exponent = exponent * 10 + (body[at] - '0');
      ++at;
    }
    if (at == exponentBegin) return reading;
    if (negativeExponent) exponent = -exponent;
  }
  if (at != body.size()) return reading;

  float value = 0.0f;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    if (Magnitude(digits, fraction, exponent) >= 0) {
      reading.status = NumberStatus::Overflow;
      return reading;
    }
    value = 0.0f;  // underflow: as small as it gets
  } else if (ec != std::errc() || ptr != body.data() + body.size()) {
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

}  // namespace quarvel
