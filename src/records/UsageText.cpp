/*
 * Derives short texts from plain values: a table lookup names the system family, a cut at the
 * slash shortens a text, and both formatters go through Split, which breaks a UTC time point into
 * calendar and clock numbers.
 */
#include "records/UsageText.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace quarvel::usage {

std::string CheckSystem(std::string_view operatingSystem) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kFamilies{{
      {"Android", "Android"},
      {"iOS", "iOS"},
      {"Windows", "Windows"},
      {"Mac", "Mac"},
  }};
  // Table order decides when a text holds two patterns: "Mac, Windows" gives "Windows".
  for (const auto& [pattern, family] : kFamilies) {
    if (operatingSystem.find(pattern) != std::string_view::npos) return std::string(family);
  }
  return "Sistema Operacional Desconhecido";
}

std::string DefineSubstring(std::string_view value) {
  const auto cut = value.find('/');
  return std::string(cut == std::string_view::npos ? value : value.substr(0, cut));
}

namespace {

struct UtcFields {
  int year, month, day, hour, minute;
};

UtcFields Split(std::chrono::system_clock::time_point utc) {
  using namespace std::chrono;
  // floor rounds toward the past, so the remainder is never negative: 1969-12-31 23:30 stays on
  // that day at 23:30.
  const auto dayPoint = floor<days>(utc);
  const year_month_day date{dayPoint};
  const hh_mm_ss<seconds> clock{floor<seconds>(utc - dayPoint)};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(clock.hours().count()),
          static_cast<int>(clock.minutes().count())};
}

}  // namespace

std::string FormatDate(std::chrono::system_clock::time_point utc) {
  const auto f = Split(utc);
  char text[32];
  // 5 March 2024 gives "05 03 2024", the fixed-width form ParseStoredDay expects after its prefix.
  std::snprintf(text, sizeof text, "%02d %02d %04d", f.day, f.month, f.year);
  return text;
}

std::string FormatTime(std::chrono::system_clock::time_point utc) {
  const auto f = Split(utc);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", f.hour, f.minute);
  return text;
}

}  // namespace quarvel::usage
