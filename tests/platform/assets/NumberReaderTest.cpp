// The strict number reader: the en-US floating form and nothing else, in any locale, with
// overflow told apart from a number too small (which reads as 0).
#include "platform/assets/NumberReader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace quarvel {
namespace {

// Runs one table of texts through ReadFloat, first in the current locale and then under others,
// and checks the status of each reading and the value of those that succeed. Each row pairs a text
// with the expected outcome, and ExpectCases is the shared loop, so both tests hold the reader to
// the same rules. Two further tests cover the sign of a vanishing number and the messages of
// ParseFloat.
struct Case {
  const char* label;
  std::string field;
  NumberStatus status;
  float value;
};

const Case kCases[] = {
    {"plain", "0.5", NumberStatus::Ok, 0.5f},
    {"leading plus", "+0.25", NumberStatus::Ok, 0.25f},
    {"negative", "-1.5", NumberStatus::Ok, -1.5f},
    {"white space around", " \t0.75 ", NumberStatus::Ok, 0.75f},
    {"carriage return after", "1\r", NumberStatus::Ok, 1.0f},
    {"exponent", "1e-3", NumberStatus::Ok, 0.001f},
    {"signed upper exponent", "2.5E+2", NumberStatus::Ok, 250.0f},
    {"no leading digit", ".5", NumberStatus::Ok, 0.5f},
    {"no trailing digit", "5.", NumberStatus::Ok, 5.0f},
    {"underflow reads as zero", "1e-50", NumberStatus::Ok, 0.0f},
    {"overflow", "1e39", NumberStatus::Overflow, 0.0f},
    {"negative overflow", "-123456789e40", NumberStatus::Overflow, 0.0f},
    {"huge exponent", "1e999999999", NumberStatus::Overflow, 0.0f},
    {"empty", "", NumberStatus::Syntax, 0.0f},
    {"blank", " ", NumberStatus::Syntax, 0.0f},
    {"inf", "inf", NumberStatus::Syntax, 0.0f},
    {"infinity", "infinity", NumberStatus::Syntax, 0.0f},
    {"nan", "nan", NumberStatus::Syntax, 0.0f},
    {"trailing letters", "0.5abc", NumberStatus::Syntax, 0.0f},
    {"decimal comma", "0,5", NumberStatus::Syntax, 0.0f},
    {"thousands separator", "1,000", NumberStatus::Syntax, 0.0f},
    {"exponent without digits", "1e", NumberStatus::Syntax, 0.0f},
    {"sign alone", "-", NumberStatus::Syntax, 0.0f},
    {"point alone", ".", NumberStatus::Syntax, 0.0f},
    {"two signs", "+-1", NumberStatus::Syntax, 0.0f},
    {"hexadecimal", "0x10", NumberStatus::Syntax, 0.0f},
    {"blank inside", "1 2", NumberStatus::Syntax, 0.0f},
};

void ExpectCases() {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    const FloatReading reading = ReadFloat(c.field);
    EXPECT_EQ(reading.status, c.status);
    // The value is compared for Ok rows only; the 0.0f in the other rows is a filler and says
    // nothing about what a failed reading holds.
    if (c.status == NumberStatus::Ok) {
      EXPECT_FLOAT_EQ(reading.value, c.value);
    }
  }
}

TEST(NumberReader, ReadsTheStrictFormOnly) { ExpectCases(); }

TEST(NumberReader, GivesTheSameResultsWhateverTheLocale) {
  // With a null name setlocale only reports the current locale. The text is copied because a later
  // setlocale call may overwrite the buffer it points to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // The first two write a decimal comma, so a reader that followed the locale would stop at the
  // point in "0.5" or accept "0,5".
  for (const char* locale : {"pt_BR.UTF-8", "de_DE.UTF-8", "C.UTF-8"}) {
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;  // not installed here
    SCOPED_TRACE(locale);
    ExpectCases();
  }
  // The locale belongs to the whole process and would otherwise carry over into later tests.
  std::setlocale(LC_ALL, previous.c_str());
}

TEST(NumberReader, KeepsTheSignOfATinyNegativeNumber) {
  const FloatReading reading = ReadFloat("-1e-50");
  ASSERT_EQ(reading.status, NumberStatus::Ok);
  EXPECT_EQ(reading.value, 0.0f);
  // Negative zero compares equal to zero, so the check above cannot see the sign; signbit can.
  EXPECT_TRUE(std::signbit(reading.value));
}

TEST(NumberReader, ErrorsNameTheField) {
  EXPECT_EQ(ParseFloat("0,5").GetError().message, "\"0,5\" is not a number");
  EXPECT_EQ(ParseFloat("1e39").GetError().message, "\"1e39\" is too large for a number");
}

}  // namespace
}  // namespace quarvel
